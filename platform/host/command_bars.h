// SPDX-License-Identifier: Apache-2.0
#pragma once
// The host's command bars as the add-in sees them: the tool bars and the menu bar of the main
// window, their controls (buttons and pop-up menus), each control's caption, tool tip, tag,
// face, style, visible, enabled and begin-group flags, and the click events of buttons. This is
// the model; the program (host/) draws it and calls CommandBarButton::Execute when a person
// clicks a button.
//
// Ownership: CommandBars owns its bars, a bar its controls, a pop-up its controls. The add-in
// keeps shared pointers; a deleted control or bar stays a valid object that belongs to nothing
// (its Delete and Add give kErrUnexpected, its setters change nothing the window shows).
//
// Events: a sink advised on a button is called for each click until it is unadvised; the one
// who advises keeps the sink alive until then. Sinks are called in the order they were advised;
// a sink may unadvise itself or others during the click.
//
// Changes: every change of structure or of a shown property calls the change handler of the
// CommandBars (the window draws the bars again).
//
// Threads: UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_result.h"

namespace korvel::platform::host {

enum class ControlType : int { kButton = 1, kPopup = 10 };

enum class BarPosition : int { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3, kFloating = 4, kPopup = 5, kMenuBar = 6 };

enum class ButtonStyle : int { kAutomatic = 0, kIcon = 1, kCaption = 2, kIconAndCaption = 3 };

// The id of a control of one's own; any other id names a control of the host.
inline constexpr int kCustomControlId = 1;
// The id of the host's Tools menu.
inline constexpr int kToolsMenuId = 30007;

// A button's picture: the bytes of an image file (PNG, BMP, ICO, ...), drawn as the window's
// image reader reads them.
struct FaceImage {
  std::vector<std::uint8_t> bytes;
  bool operator==(const FaceImage&) const = default;
};

class CommandBar;
class CommandBars;
class CommandBarButton;
class CommandBarControls;
class CommandBarPopup;
struct CommandBarsState;

// The click events of a button.
class CommandBarButtonEvents {
 public:
  // cancelDefault: set it to keep the host from running the button's own action, if any.
  virtual void Click(CommandBarButton& control, bool& cancelDefault) = 0;

 protected:
  virtual ~CommandBarButtonEvents() = default;
};

class CommandBarControl {
 public:
  virtual ~CommandBarControl();
  CommandBarControl(const CommandBarControl&) = delete;
  CommandBarControl& operator=(const CommandBarControl&) = delete;

  ControlType Type() const { return type_; }
  int Id() const { return id_; }
  bool Temporary() const { return temporary_; }
  const std::string& Parameter() const { return parameter_; }
  void SetParameter(std::string parameter) { parameter_ = std::move(parameter); }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  const std::string& TooltipText() const { return tooltip_; }
  void SetTooltipText(std::string text);
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool BeginGroup() const { return beginGroup_; }
  void SetBeginGroup(bool begin);

  // The position among its siblings, from 1; 0 once deleted.
  int Index() const;
  // Removes the control (with everything below a pop-up) from its bar or menu.
  HResult Delete();
  bool Deleted() const { return owner_ == nullptr; }

  CommandBarButton* AsButton();
  CommandBarPopup* AsPopup();

 protected:
  CommandBarControl(ControlType type, int id, bool temporary, std::shared_ptr<CommandBarsState> state);
  void Changed() const;
  const std::shared_ptr<CommandBarsState>& state() const { return state_; }

 private:
  friend class CommandBarControls;
  ControlType type_;
  int id_;
  bool temporary_;
  std::shared_ptr<CommandBarsState> state_;
  CommandBarControls* owner_ = nullptr;
  std::string parameter_;
  std::string caption_;
  std::string tooltip_;
  std::string tag_;
  bool visible_ = true;
  bool enabled_ = true;
  bool beginGroup_ = false;
};

class CommandBarControls {
 public:
  explicit CommandBarControls(std::shared_ptr<CommandBarsState> state) : state_(std::move(state)) {}
  CommandBarControls(const CommandBarControls&) = delete;
  CommandBarControls& operator=(const CommandBarControls&) = delete;
  ~CommandBarControls();

  int Count() const { return static_cast<int>(controls_.size()); }
  // The control at a position from 1; null outside 1..Count().
  std::shared_ptr<CommandBarControl> Item(int index) const;
  // A new button or pop-up before the control at position before (from 1; none: at the end).
  // A type other than a button or pop-up, or a position outside 1..Count()+1, gives
  // kErrInvalidArg; controls of a deleted bar or pop-up give kErrUnexpected.
  HResult Add(ControlType type, int id, std::string parameter, std::optional<int> before, bool temporary,
              std::shared_ptr<CommandBarControl>& control);
  // The first control with that id here or (recursive) in any pop-up below.
  std::shared_ptr<CommandBarControl> FindControl(int id, bool recursive) const;

  // Every control, in order.
  const std::vector<std::shared_ptr<CommandBarControl>>& All() const { return controls_; }

 private:
  friend class CommandBarControl;
  friend class CommandBar;
  friend class CommandBars;
  friend class CommandBarPopup;
  void Remove(CommandBarControl& control);
  // Detaches every control (the bar or pop-up they are in goes).
  void DetachAll();
  std::shared_ptr<CommandBarsState> state_;
  std::vector<std::shared_ptr<CommandBarControl>> controls_;
  bool detached_ = false;
};

class CommandBarButton final : public CommandBarControl {
 public:
  CommandBarButton(int id, bool temporary, std::shared_ptr<CommandBarsState> state)
      : CommandBarControl(ControlType::kButton, id, temporary, std::move(state)) {}

  ButtonStyle Style() const { return style_; }
  void SetStyle(ButtonStyle style);
  const FaceImage& Face() const { return face_; }
  // The picture drawn beside or instead of the caption; an empty image removes it. Bytes the
  // window cannot read as an image show no picture.
  void SetFace(const FaceImage& face);

  // Click events: a cookie for Unadvise (never 0).
  std::uint32_t Advise(CommandBarButtonEvents& sink);
  // kErrNoConnection for a cookie that names no sink of this button.
  HResult Unadvise(std::uint32_t cookie);
  std::size_t SinkCount() const { return sinks_.size(); }

  // A click: every sink in advise order (unless the button is disabled or deleted); true when
  // none cancelled the host's own action.
  bool Execute();

 private:
  struct Sink {
    std::uint32_t cookie;
    CommandBarButtonEvents* events;
  };
  ButtonStyle style_ = ButtonStyle::kAutomatic;
  FaceImage face_;
  std::vector<Sink> sinks_;
  std::uint32_t nextCookie_ = 1;
};

class CommandBarPopup final : public CommandBarControl {
 public:
  CommandBarPopup(int id, bool temporary, std::shared_ptr<CommandBarsState> state);
  CommandBarControls& Controls() { return controls_; }
  const CommandBarControls& Controls() const { return controls_; }

 private:
  friend class CommandBarControls;
  CommandBarControls controls_;
};

class CommandBar {
 public:
  CommandBar(std::string name, BarPosition position, bool temporary, std::shared_ptr<CommandBarsState> state);
  CommandBar(const CommandBar&) = delete;
  CommandBar& operator=(const CommandBar&) = delete;

  const std::string& Name() const { return name_; }
  BarPosition Position() const { return position_; }
  bool Temporary() const { return temporary_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  CommandBarControls& Controls() { return controls_; }
  const CommandBarControls& Controls() const { return controls_; }
  std::shared_ptr<CommandBarControl> FindControl(int id) const { return controls_.FindControl(id, true); }
  // Removes the bar with its controls.
  HResult Delete();
  bool Deleted() const { return deleted_; }

 private:
  friend class CommandBars;
  std::string name_;
  BarPosition position_;
  bool temporary_;
  bool visible_ = false;
  bool deleted_ = false;
  CommandBars* owner_ = nullptr;
  std::shared_ptr<CommandBarsState> state_;
  CommandBarControls controls_;
};

class CommandBars {
 public:
  CommandBars();
  ~CommandBars();
  CommandBars(const CommandBars&) = delete;
  CommandBars& operator=(const CommandBars&) = delete;

  // A new bar, hidden until made visible. menuBar: it becomes the active menu bar. A name
  // another bar has (in any letter case) or an empty one gives kErrInvalidArg.
  HResult Add(std::string name, BarPosition position, bool menuBar, bool temporary, std::shared_ptr<CommandBar>& bar);
  int Count() const { return static_cast<int>(bars_.size()); }
  // The bar at a position from 1, or of that name (any letter case); null when none.
  std::shared_ptr<CommandBar> Item(int index) const;
  std::shared_ptr<CommandBar> Item(std::string_view name) const;
  // The menu bar of the window; null before the host made one.
  std::shared_ptr<CommandBar> ActiveMenuBar() const;
  // The first control with that id in any bar (the menu bar first), pop-ups searched too.
  std::shared_ptr<CommandBarControl> FindControl(int id) const;

  // Every bar, in the order made (the menu bar among them).
  const std::vector<std::shared_ptr<CommandBar>>& All() const { return bars_; }

  // Called after every change of structure or of what the window shows.
  void SetChangeHandler(std::function<void()> handler);

 private:
  friend class CommandBar;
  void Remove(CommandBar& bar);
  std::shared_ptr<CommandBarsState> state_;
  std::vector<std::shared_ptr<CommandBar>> bars_;
  std::weak_ptr<CommandBar> menuBar_;
};

}  // namespace korvel::platform::host
