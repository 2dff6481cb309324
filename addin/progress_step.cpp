// SPDX-License-Identifier: Apache-2.0
#include "addin/progress_step.h"

#include <utility>

namespace korvel::addin {

// The start returns the port's cookie, which the sender passes back at the end so that the port
// can match the two.
int PortStepSink::Send(StepStatus status, int cookie, const std::string& text) {
  if (status == StepStatus::Started) return port_.StepStarted(text);
  port_.StepEnded(cookie, status, text);
  return cookie;
}

int MyMsgBoxSink::Send(StepStatus status, int cookie, const std::string& text) {
  // Starts and successes pass through silently and keep their cookie; only a failure shows a box,
  // and its answer is not used.
  if (status != StepStatus::Failed) return cookie;
  UiMessage message;
  message.id = "StepFailed";
  message.text = text;
  message.icon = UiIcon::Error;
  port_.Ask(message);
  return cookie;
}

CProgressStep::CProgressStep(std::string text, MyLogSink* sink) : text_(std::move(text)), sink_(sink) {
  // No cookie exists before the start, so -1 is sent.
  if (sink_ != nullptr) cookie_ = sink_->Send(StepStatus::Started, -1, text_);
}

CProgressStep::~CProgressStep() {
  if (sink_ == nullptr) return;
  // An exception leaving a destructor would end the process, so it is held here.
  try {
    sink_->Send(succeeded_ ? StepStatus::Succeeded : StepStatus::Failed, cookie_, text_);
  } catch (...) {
    // A receiver that fails cannot be told about it from here; the step's end is lost only.
  }
}

void CProgressBar::Reset(int range) {
  range_ = range;
  position_ = 0;
  // The values are kept even without a port.
  if (port_ != nullptr) port_->SetProgressRange(range);
}

void CProgressBar::SetPosition(int position) {
  position_ = position;
  if (port_ != nullptr) port_->SetProgressPosition(position);
}

int RunProgressStep(const std::function<int()>& operation, const std::string& text, MyLogSink* sink) {
  CProgressStep step(text, sink);
  const int result = operation();
  // Only 0 counts as success. If operation throws, the step still ends as the stack unwinds,
  // without having been marked.
  if (result == 0) step.MarkSucceeded();
  return result;
}

}  // namespace korvel::addin
