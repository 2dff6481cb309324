// SPDX-License-Identifier: Apache-2.0
#pragma once
// The pictures of the add-in's windows, drawn in code: the tray's three busy frames and its
// failure picture, the step states of the progress list, and the folder kinds of the folder
// page.
//
// Thread rule: UI thread only (QPixmap).
#include <QIcon>

#include <cstdint>

#include "addin/ui_port.h"

namespace korvel::addin::ui {

// The busy frames, 0 to 2: an arc turning a third further in each.
QIcon BusyIcon(int frame);
// A run failed: a red disc with a white cross.
QIcon FailureIcon();
// A row of the progress list: running, succeeded, failed.
QIcon StepIcon(StepStatus status);
// A folder that holds items of the type (0 mail, 1 calendar, 2 contacts, 3 tasks, 4 journal,
// 5 notes, 6 mail, 7 contacts; any other type mail).
QIcon FolderTypeIcon(std::int32_t folderType);

}  // namespace korvel::addin::ui
