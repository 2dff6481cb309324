// SPDX-License-Identifier: Apache-2.0
#include "addin/terminal_ui_port.h"

namespace korvel::addin {
namespace {

const char* IconWord(UiIcon icon) {
  switch (icon) {
    case UiIcon::Warning: return "warning: ";
    case UiIcon::Error: return "error: ";
    default: return "";
  }
}

// Line breaks of a box's text become blanks: one message, one line.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      // Adds a blank only after text that does not end in one, so leading breaks vanish and a run
      // of breaks gives one blank: "a\r\n\r\nb" becomes "a b".
      if (!line.empty() && line.back() != ' ') line += ' ';
      continue;
    }
    line += c;
  }
  return line;
}

}  // namespace

TerminalUiPort::TerminalUiPort(std::ostream& out, SyncPromptAnswer::Button promptAnswer)
    : out_(out), promptAnswer_(promptAnswer) {}

void TerminalUiPort::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_ << text << '\n';
  out_.flush();
}

UiAnswer TerminalUiPort::Ask(const UiMessage& message) {
  const UiAnswer answer = message.buttons == UiButtons::Ok ? UiAnswer::Ok : UiAnswer::Cancel;
  Line(std::string(IconWord(message.icon)) + OneLine(message.text) +
       (message.buttons == UiButtons::Ok ? "" : " [answered: cancel]"));
  return answer;
}

void TerminalUiPort::Post(const UiMessage& message) { Line(std::string(IconWord(message.icon)) + OneLine(message.text)); }

SyncPromptAnswer TerminalUiPort::AskSyncPrompt(const std::string& folderText) {
  // Indexed by the button's numeric value, so that value must lie in 0 to 7; the entries with a
  // word are 2, 6 and 7.
  static constexpr const char* kWords[] = {"", "", "cancel", "", "", "", "continue", "ignore"};
  Line("Item conflicts in " + folderText + ": answered " + kWords[static_cast<int>(promptAnswer_)]);
  // The answer holds for the whole run, as "Do this for all folders" would.
  return {promptAnswer_, true};
}

bool TerminalUiPort::ShowServerDetails() {
  Line("error: the server cannot be reached; check the server settings");
  return false;
}

bool TerminalUiPort::ShowLoginDetails() {
  Line("error: the login was refused; set the password again");
  return false;
}

int TerminalUiPort::StepStarted(const std::string& text) {
  int cookie = 0;
  {
    // The lock ends with this block because Line takes the same mutex, which is not recursive;
    // calling Line inside would deadlock.
    std::lock_guard lock(mutex_);
    // The cookie is the row's index. Rows are only appended, so a cookie stays valid for the
    // port's lifetime.
    cookie = static_cast<int>(steps_.size());
    steps_.push_back(text);
  }
  Line(text);
  return cookie;
}

void TerminalUiPort::StepEnded(int cookie, StepStatus status, const std::string& text) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    // An empty text keeps the row's earlier text. A cookie that matches no row stores nothing, and
    // the text passed in is printed instead.
    if (cookie >= 0 && static_cast<std::size_t>(cookie) < steps_.size() && !text.empty()) steps_[cookie] = text;
    line = cookie >= 0 && static_cast<std::size_t>(cookie) < steps_.size() ? steps_[cookie] : text;
  }
  Line(line + (status == StepStatus::Failed ? ": failed" : ": done"));
}

void TerminalUiPort::SetLastStepText(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (!steps_.empty()) steps_.back() = text;
  }
  Line(text);
}

void TerminalUiPort::SetProgressRange(int range) {
  std::lock_guard lock(mutex_);
  range_ = range;
  // -10 counts as ten number -1, so the first position of a new range prints even when it is 0%.
  percent_ = -10;
}

void TerminalUiPort::SetProgressPosition(int position) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    if (range_ <= 0) return;
    // Widened before multiplying so that position * 100 cannot overflow an int. With a range of
    // 10000, position 2599 gives 25, which is silent after 20; position 3400 gives 34 and prints
    // "34%".
    const int percent = static_cast<int>(static_cast<long long>(position) * 100 / range_);
    // Whole tens only, so that a long run does not print a line per item.
    if (percent / 10 == percent_ / 10) return;
    percent_ = percent;
    line = std::to_string(percent) + "%";
  }
  Line(line);
}

}  // namespace korvel::addin
