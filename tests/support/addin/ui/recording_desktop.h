// SPDX-License-Identifier: Apache-2.0
#pragma once
// An AddinDesktop double: the addresses the windows would have opened.
#include <QUrl>

#include <vector>

#include "addin/ui/addin_desktop.h"

namespace korvel::testing {

class RecordingDesktop final : public addin::ui::AddinDesktop {
 public:
  bool OpenUrl(const QUrl& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<QUrl> opened;
};

}  // namespace korvel::testing
