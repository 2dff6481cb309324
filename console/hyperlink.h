// SPDX-License-Identifier: Apache-2.0
#pragma once
// A text that looks like a link, shows its address as a tooltip and opens it on a click: with
// the desktop's default program, else with the program $BROWSER names (an argument list, never
// a shell line). When neither works it beeps and tells why, by the open-error table.
#include <QColor>
#include <QLabel>

#include <array>
#include <string_view>

#include "common/ui/message_boxes.h"
#include "console/dialogs/desktop_opener.h"

namespace korvel::console {

// Result codes of an open: above 32 success; the table's codes say why it failed.
inline constexpr int kOpenSucceeded = 33;

struct OpenErrorText {
  int code;
  std::string_view text;
};

inline constexpr std::array<OpenErrorText, 13> kOpenErrorTexts{{
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
}};

// "Unable to open hyperlink:\n\n" and the table's text for the code ("Unknown Error (<code>)
// occurred." for a code the table lacks).
QString OpenErrorMessage(int code);

// Opens an address: the desktop's default program, else $BROWSER (browser given as a list of
// programs separated by ":"; a "%s" argument is replaced by the address, else the address is
// added at the end). kOpenSucceeded, or the code of the last way that failed.
int OpenLink(DesktopOpener& opener, const QString& address, const QString& browser);

class HyperLink final : public QLabel {
  Q_OBJECT

 public:
  // An empty address opens the text; an empty text shows the address.
  HyperLink(const QString& text, const QString& address, DesktopOpener& opener, common::ui::MessageBoxes& messages,
            QWidget* parent = nullptr);

  const QString& address() const { return address_; }
  bool visited() const { return visited_; }
  // What a click does (the mouse handler calls it).
  void Open();

  // The text colour before and after the address was opened.
  static QColor LinkColour() { return QColor(0, 0, 238); }
  static QColor VisitedColour() { return QColor(85, 26, 139); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Paint();

  QString address_;
  bool visited_ = false;
  DesktopOpener& opener_;
  common::ui::MessageBoxes& messages_;
};

}  // namespace korvel::console
