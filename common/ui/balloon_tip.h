// SPDX-License-Identifier: Apache-2.0
#pragma once
// The balloon tip: a small window pointing at a control that tells the person what is wrong
// with it, with a title, an icon and a text. One balloon exists in the process at a time; a new
// one replaces the one shown. It goes away as soon as the person does anything: a key press (as
// BalloonKeyActionFor says), a mouse press or wheel turn anywhere in the program, a context or
// other menu opening, the control's window gaining or losing activation, being moved, resized,
// hidden or closed, the focus going to another window, the control going away, or the
// optional time-out.
//
// Windows reach it through MessageBoxes (QtMessageBoxes::balloon), never directly, so that their
// tests can record it instead.
//
// Thread rule: UI thread only.

#include <QWidget>

#include "common/ui/message_boxes.h"

namespace korvel::common::ui {

// What a key press does while a balloon is shown.
enum class BalloonKeyAction {
  kHideAndSwallow,  // the balloon goes and the key reaches no widget: Enter presses no default
                    // button, Escape closes no dialog, Tab moves no focus
  kKeep,            // a modifier on its own: the balloon stays, the key goes on
  kHideAndPass,     // the balloon goes and the key still reaches its widget: a letter types
};

// The action for a Qt key code (Qt::Key).
BalloonKeyAction BalloonKeyActionFor(int qtKey);

// The longest texts a balloon shows; longer ones are cut.
inline constexpr int kBalloonTextLimit = 3998;
inline constexpr int kBalloonTitleLimit = 498;

// Shows the balloon of request, after removing one shown. Without a control nothing happens (a
// balloon shown stays); with an empty text the balloon shown goes and none is shown. The balloon is a child window of the control's window and points at
// the middle of the control's bottom edge (its top edge when there is no room below).
void ShowBalloon(const BalloonRequest& request);

// Removes the balloon shown, if there is one.
void HideBalloon();

// The balloon window shown now, or null. Its labels are named "BalloonTitle", "BalloonText"
// and "BalloonIcon" (the icon label exists only for a request with an icon).
QWidget* ShownBalloon();

}  // namespace korvel::common::ui
