// SPDX-License-Identifier: Apache-2.0
#pragma once
// A TrayIcon double: a notification area that is there or not (the offscreen platform has
// none), the picture it shows, and the person's double click and menu choices on demand.
#include "addin/ui/tray_icon.h"

namespace korvel::testing {

class FakeTrayIcon final : public addin::ui::TrayIcon {
 public:
  explicit FakeTrayIcon(bool available = true) : available_(available) {}

  bool IsAvailable() const override { return available_; }
  void Show(Picture picture, const QString& toolTip) override {
    shown_ = true;
    picture_ = picture;
    toolTip_ = toolTip;
    ++shows_;
  }
  void Remove() override { shown_ = false; }
  bool IsShown() const override { return shown_; }

  void SetAvailable(bool available) { available_ = available; }
  Picture picture() const { return picture_; }
  const QString& toolTip() const { return toolTip_; }
  int shows() const { return shows_; }

  // What the person does with the icon.
  void DoubleClick() { emit doubleClicked(); }
  void ChooseShowProgress() { emit showProgressChosen(); }
  void ChooseCancel() { emit cancelChosen(); }

 private:
  bool available_;
  bool shown_ = false;
  Picture picture_ = Picture::Busy1;
  QString toolTip_;
  int shows_ = 0;
};

}  // namespace korvel::testing
