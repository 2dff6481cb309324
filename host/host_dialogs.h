// SPDX-License-Identifier: Apache-2.0
#pragma once
// The questions the main window asks a person that are not message boxes (file choosers, the
// folder name dialogs, the list of add-ins) and the one thing it asks the desktop (open a file
// with its program). The window holds a HostDialogs& so that a test answers from a script and
// no modal loop runs on a tested path; QtHostDialogs asks for real.
//
// Thread rule: UI thread only.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

#include "host/addin_loader.h"

namespace korvel::host {

struct NewFolderChoice {
  QString name;
  QString containerClass;  // "IPF.Note", "IPF.Appointment", ...
};

class HostDialogs {
 public:
  virtual ~HostDialogs() = default;
  // Files to import; empty when cancelled.
  virtual QStringList ChooseImportFiles(QWidget* parent) = 0;
  // Where to export an item; empty when cancelled.
  virtual QString ChooseExportPath(QWidget* parent, const QString& suggestedName) = 0;
  virtual std::optional<NewFolderChoice> AskNewFolder(QWidget* parent) = 0;
  virtual std::optional<QString> AskFolderName(QWidget* parent, const QString& current) = 0;
  virtual void ShowAddins(QWidget* parent, const std::vector<AddinStatus>& statuses) = 0;
  // Opens a file with the desktop's program for it; false when that failed.
  virtual bool OpenFile(const QString& path) = 0;
};

class QtHostDialogs final : public HostDialogs {
 public:
  QStringList ChooseImportFiles(QWidget* parent) override;
  QString ChooseExportPath(QWidget* parent, const QString& suggestedName) override;
  std::optional<NewFolderChoice> AskNewFolder(QWidget* parent) override;
  std::optional<QString> AskFolderName(QWidget* parent, const QString& current) override;
  void ShowAddins(QWidget* parent, const std::vector<AddinStatus>& statuses) override;
  bool OpenFile(const QString& path) override;
};

// The kinds of folder a person can make, as the new-folder dialog offers them.
struct FolderKind {
  const char* label;
  const char* containerClass;
};
extern const FolderKind kFolderKinds[6];

// What the add-ins list shows for one add-in: its state and why.
QString AddinStateText(const AddinStatus& status);

}  // namespace korvel::host
