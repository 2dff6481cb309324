// SPDX-License-Identifier: Apache-2.0
#pragma once
// Step messages of long operations: a receiver (MyLogSink), a step that reports its start and
// its end (CProgressStep), and an operation run as one step (RunProgressStep). Two receivers
// are given here: PortStepSink puts the steps on the progress window through the UI port,
// and MyMsgBoxSink shows a failed step's text in a message box (the wizard's pages).
//
// Threads: a sink is called on the thread of the operation that reports; the receivers here
// pass the call to the port, whose own rule applies (ui_port.h).
#include <functional>
#include <string>

#include "addin/ui_port.h"

namespace korvel::addin {

class MyLogSink {
 public:
  virtual ~MyLogSink() = default;
  // Started: returns the cookie that Succeeded and Failed of the same step give back.
  // Succeeded, Failed: the step of the cookie ended; text is its text at that moment.
  virtual int Send(StepStatus status, int cookie, const std::string& text) = 0;
};

// Steps as rows of the progress window.
class PortStepSink final : public MyLogSink {
 public:
  explicit PortStepSink(AddinUiPort& port) : port_(port) {}
  int Send(StepStatus status, int cookie, const std::string& text) override;

 private:
  AddinUiPort& port_;
};

// A failed step's text in an error box over the active window; started and succeeded steps
// show nothing.
class MyMsgBoxSink final : public MyLogSink {
 public:
  explicit MyMsgBoxSink(AddinUiPort& port) : port_(port) {}
  int Send(StepStatus status, int cookie, const std::string& text) override;

 private:
  AddinUiPort& port_;
};

// Announces the step when built; ends it when destroyed, as succeeded once MarkSucceeded was
// called, else as failed, with the text it holds then. A null sink reports nothing.
class CProgressStep {
 public:
  CProgressStep(std::string text, MyLogSink* sink);
  ~CProgressStep();
  CProgressStep(const CProgressStep&) = delete;
  CProgressStep& operator=(const CProgressStep&) = delete;

  void MarkSucceeded() { succeeded_ = true; }
  bool succeeded() const { return succeeded_; }
  void SetText(std::string text) { text_ = std::move(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  MyLogSink* sink_;
  int cookie_ = -1;
  bool succeeded_ = false;
};

// The run's progress bar: keeps the position it last set (the folder synchronisation reads it
// back) and the share of the bar one folder may use (the step value, only stored), and puts
// range and position on the port. A null port only keeps the numbers. Used by one run at a
// time, on its thread.
class CProgressBar {
 public:
  explicit CProgressBar(AddinUiPort* port) : port_(port) {}
  // Position 0 of a bar from 0 to range.
  void Reset(int range);
  void SetPosition(int position);
  int GetPosition() const { return position_; }
  int range() const { return range_; }
  void SetStepValue(int value) { stepValue_ = value; }
  int GetStepValue() const { return stepValue_; }

 private:
  AddinUiPort* port_;
  int range_ = 0;
  int position_ = 0;
  int stepValue_ = 0;
};

// Runs the operation as one step: succeeded when it returns 0, failed otherwise. Returns the
// operation's result.
int RunProgressStep(const std::function<int()>& operation, const std::string& text, MyLogSink* sink);

}  // namespace korvel::addin
