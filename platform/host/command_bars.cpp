// SPDX-License-Identifier: Apache-2.0
#include "platform/host/command_bars.h"

#include <algorithm>

#include "platform/base/name_compare.h"

namespace korvel::platform::host {

// What every node of one CommandBars shares: the change handler.
struct CommandBarsState {
  // One slot reached by every bar and control through a shared pointer, so nodes that outlive
  // their CommandBars still have a valid state to call. Empty means nobody is told.
  std::function<void()> changed;
  void Changed() const {
    if (changed) changed();
  }
};

// --- CommandBarControl ----------------------------------------------------------------------

CommandBarControl::CommandBarControl(ControlType type, int id, bool temporary, std::shared_ptr<CommandBarsState> state)
    : type_(type), id_(id), temporary_(temporary), state_(std::move(state)) {}

CommandBarControl::~CommandBarControl() = default;

// Silent once the control has no owner: setters on a deleted control still store the new value,
// but no redraw is asked for.
void CommandBarControl::Changed() const {
  if (owner_) state_->Changed();
}

void CommandBarControl::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

void CommandBarControl::SetTooltipText(std::string text) {
  tooltip_ = std::move(text);
  Changed();
}

void CommandBarControl::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void CommandBarControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed();
}

void CommandBarControl::SetBeginGroup(bool begin) {
  beginGroup_ = begin;
  Changed();
}

// Searched afresh on each call, since inserting or removing a sibling shifts the positions.
int CommandBarControl::Index() const {
  if (!owner_) return 0;
  const auto& all = owner_->controls_;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].get() == this) return static_cast<int>(i) + 1;
  }
  return 0;
}

HResult CommandBarControl::Delete() {
  if (!owner_) return kErrUnexpected;
  owner_->Remove(*this);
  state_->Changed();
  return kOk;
}

// The cast relies on type_ matching the class: CommandBarButton and CommandBarPopup each pass
// their own fixed type to the protected base constructor, and nothing changes it afterwards.
CommandBarButton* CommandBarControl::AsButton() {
  return type_ == ControlType::kButton ? static_cast<CommandBarButton*>(this) : nullptr;
}

CommandBarPopup* CommandBarControl::AsPopup() {
  return type_ == ControlType::kPopup ? static_cast<CommandBarPopup*>(this) : nullptr;
}

// --- CommandBarControls ---------------------------------------------------------------------

CommandBarControls::~CommandBarControls() { DetachAll(); }

std::shared_ptr<CommandBarControl> CommandBarControls::Item(int index) const {
  if (index < 1 || index > Count()) return nullptr;
  return controls_[static_cast<std::size_t>(index - 1)];
}

HResult CommandBarControls::Add(ControlType type, int id, std::string parameter, std::optional<int> before,
                                bool temporary, std::shared_ptr<CommandBarControl>& control) {
  // Cleared first, so every refusal below leaves the caller with null rather than an older
  // control.
  control.reset();
  if (detached_) return kErrUnexpected;
  if (type != ControlType::kButton && type != ControlType::kPopup) return kErrInvalidArg;
  // Count()+1 is allowed and means the end: with three controls, 4 appends and 5 is refused.
  if (before && (*before < 1 || *before > Count() + 1)) return kErrInvalidArg;
  std::shared_ptr<CommandBarControl> made;
  if (type == ControlType::kButton) {
    made = std::make_shared<CommandBarButton>(id, temporary, state_);
  } else {
    made = std::make_shared<CommandBarPopup>(id, temporary, state_);
  }
  made->parameter_ = std::move(parameter);
  // Set before the change handler runs, so a handler that walks the bars finds the new control
  // complete, with its owner and parameter.
  made->owner_ = this;
  // Turns the position from 1 into an iterator: before = 2 among A, B gives begin() + 1, so the
  // new control lands between them.
  const auto at = before ? controls_.begin() + (*before - 1) : controls_.end();
  controls_.insert(at, made);
  control = std::move(made);
  state_->Changed();
  return kOk;
}

// Looks through this whole level before entering any pop-up. With a pop-up first that holds id 5
// and a button of id 5 after it, the button is found. A pop-up's own id counts at its own level.
std::shared_ptr<CommandBarControl> CommandBarControls::FindControl(int id, bool recursive) const {
  for (const auto& control : controls_) {
    if (control->Id() == id) return control;
  }
  if (!recursive) return nullptr;
  for (const auto& control : controls_) {
    if (auto* popup = control->AsPopup()) {
      if (auto found = popup->Controls().FindControl(id, true)) return found;
    }
  }
  return nullptr;
}

void CommandBarControls::Remove(CommandBarControl& control) {
  auto it = std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c.get() == &control; });
  if (it == controls_.end()) return;
  std::shared_ptr<CommandBarControl> gone = *it;  // keeps it alive while it is detached
  controls_.erase(it);
  gone->owner_ = nullptr;
  // Entries of a removed pop-up go too, so a pointer kept to one of them reports Deleted() and the
  // pop-up's Add refuses new ones.
  if (auto* popup = gone->AsPopup()) popup->controls_.DetachAll();
}

// Final: detached_ is not reset, so Add fails from here on. The raw owner_ pointers must be
// cleared because callers may hold controls longer than this object lives. Both removal and the
// destructor come here; a second run finds an empty list.
void CommandBarControls::DetachAll() {
  detached_ = true;
  for (const auto& control : controls_) {
    control->owner_ = nullptr;
    if (auto* popup = control->AsPopup()) popup->controls_.DetachAll();
  }
  controls_.clear();
}

// --- CommandBarButton -----------------------------------------------------------------------

void CommandBarButton::SetStyle(ButtonStyle style) {
  style_ = style;
  Changed();
}

void CommandBarButton::SetFace(const FaceImage& face) {
  face_ = face;
  Changed();
}

// Cookies count up, so one released by Unadvise is not handed to the next sink. A sink advised
// twice gets two cookies and two calls per click.
std::uint32_t CommandBarButton::Advise(CommandBarButtonEvents& sink) {
  const std::uint32_t cookie = nextCookie_++;
  sinks_.push_back({cookie, &sink});
  return cookie;
}

HResult CommandBarButton::Unadvise(std::uint32_t cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
  if (it == sinks_.end()) return kErrNoConnection;
  sinks_.erase(it);
  return kOk;
}

bool CommandBarButton::Execute() {
  if (Deleted() || !Enabled()) return false;
  // One flag is passed from sink to sink, so each sees what earlier ones left there. With no sinks
  // it stays false and the result is true.
  bool cancelDefault = false;
  // A sink may unadvise sinks while it runs: walk the cookies as they were, and call each
  // only while it is still advised.
  std::vector<std::uint32_t> cookies;
  for (const Sink& sink : sinks_) cookies.push_back(sink.cookie);
  for (std::uint32_t cookie : cookies) {
    // Looked up again each time because a sink may have changed the vector. With cookies 1, 2, 3,
    // if the first sink unadvises 2, only 3 follows; a sink advised during the click waits for the
    // next one.
    auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
    if (it != sinks_.end()) it->events->Click(*this, cancelDefault);
  }
  return !cancelDefault;
}

// --- CommandBarPopup ------------------------------------------------------------------------

CommandBarPopup::CommandBarPopup(int id, bool temporary, std::shared_ptr<CommandBarsState> state)
    : CommandBarControl(ControlType::kPopup, id, temporary, state), controls_(state) {}

// --- CommandBar -----------------------------------------------------------------------------

CommandBar::CommandBar(std::string name, BarPosition position, bool temporary, std::shared_ptr<CommandBarsState> state)
    : name_(std::move(name)), position_(position), temporary_(temporary), state_(state), controls_(state) {}

void CommandBar::SetVisible(bool visible) {
  visible_ = visible;
  if (!deleted_) state_->Changed();
}

// --- CommandBars ----------------------------------------------------------------------------

CommandBars::CommandBars() : state_(std::make_shared<CommandBarsState>()) {}

CommandBars::~CommandBars() {
  state_->changed = nullptr;
  // Callers may still hold bars after this object is gone; without clearing owner_, their Delete
  // would follow a dangling pointer.
  for (const auto& bar : bars_) {
    bar->deleted_ = true;
    bar->owner_ = nullptr;
    bar->controls_.DetachAll();
  }
}

HResult CommandBars::Add(std::string name, BarPosition position, bool menuBar, bool temporary,
                         std::shared_ptr<CommandBar>& bar) {
  bar.reset();
  if (name.empty() || Item(name)) return kErrInvalidArg;
  // A menu bar ignores the position asked for and takes kMenuBar.
  auto made = std::make_shared<CommandBar>(std::move(name), menuBar ? BarPosition::kMenuBar : position, temporary,
                                           state_);
  made->owner_ = this;
  bars_.push_back(made);
  // Held weakly, so this link does not keep a bar alive. A later menu bar replaces it as the
  // active one, while the earlier bar stays in bars_.
  if (menuBar) menuBar_ = made;
  bar = std::move(made);
  state_->Changed();
  return kOk;
}

std::shared_ptr<CommandBar> CommandBars::Item(int index) const {
  if (index < 1 || index > Count()) return nullptr;
  return bars_[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<CommandBar> CommandBars::Item(std::string_view name) const {
  for (const auto& bar : bars_) {
    if (base::NamesEqual(bar->Name(), name)) return bar;
  }
  return nullptr;
}

std::shared_ptr<CommandBar> CommandBars::ActiveMenuBar() const { return menuBar_.lock(); }

std::shared_ptr<CommandBarControl> CommandBars::FindControl(int id) const {
  if (auto menu = ActiveMenuBar()) {
    if (auto found = menu->FindControl(id)) return found;
  }
  for (const auto& bar : bars_) {
    if (auto found = bar->FindControl(id)) return found;
  }
  return nullptr;
}

// Replaces the previous handler; an empty function turns the notices off.
void CommandBars::SetChangeHandler(std::function<void()> handler) { state_->changed = std::move(handler); }

void CommandBars::Remove(CommandBar& bar) {
  auto it = std::find_if(bars_.begin(), bars_.end(), [&](const auto& b) { return b.get() == &bar; });
  if (it == bars_.end()) return;
  // Keeps the bar alive after the erase, which may drop the last other reference, while its fields
  // are still being written.
  std::shared_ptr<CommandBar> gone = *it;
  bars_.erase(it);
  gone->deleted_ = true;
  gone->owner_ = nullptr;
  gone->controls_.DetachAll();
}

HResult CommandBar::Delete() {
  // owner_ is also null in a bar built directly through the public constructor, which no
  // CommandBars holds.
  if (deleted_ || !owner_) return kErrUnexpected;
  owner_->Remove(*this);
  state_->Changed();
  return kOk;
}

}  // namespace korvel::platform::host
