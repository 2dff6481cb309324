// SPDX-License-Identifier: Apache-2.0
#pragma once
// The ribbon an add-in describes in its custom user-interface XML, and the dispatch of its
// buttons' actions to the add-in's callbacks by name.
//
// The XML: a customUI element in the host's namespace (kRibbonNamespace) holding ribbon / tabs
// / tab elements, each tab groups, each group buttons:
//
//   <customUI xmlns="urn:korvel:host:customui"><ribbon><tabs>
//     <tab id="Korvel" label="Korvel"><group id="KorvelTool" label="Korvel Tool">
//       <button id="Synchronize" label="Synchronize" supertip="..." imageMso="ListSynchronize"
//               size="large" onAction="SynchronizeClicked"/>
//     </group></tab>
//   </tabs></ribbon></customUI>
//
// Every element and attribute is checked: an unknown element, an attribute a tab, group or
// button does not have, a missing or repeated id, a size other than "normal" or "large", a
// button without onAction, text outside the attribute values, or XML that is not well formed
// is refused with a text saying what and where (line). Documents over kMaxRibbonXmlBytes are
// refused unread; no external entity or document type is read.
//
// Threads: parsing is pure; RibbonDispatch is called on the host's UI thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_result.h"
#include "platform/host/object_model.h"

namespace korvel::platform::host {

inline constexpr std::string_view kRibbonNamespace = "urn:korvel:host:customui";
inline constexpr std::size_t kMaxRibbonXmlBytes = 1024 * 1024;
// The ribbon id the host asks for its main window.
inline constexpr std::string_view kExplorerRibbonId = "KorvelHost.Explorer";

struct RibbonButton {
  std::string id;
  std::string label;
  std::string screentip;
  std::string supertip;
  // A picture of the host by name (the host draws its own for the names it knows).
  std::string imageMso;
  bool large = false;
  std::string onAction;
  std::string tag;
  bool enabled = true;
  bool visible = true;
};

struct RibbonGroup {
  std::string id;
  std::string label;
  bool visible = true;
  std::vector<RibbonButton> buttons;
};

struct RibbonTab {
  std::string id;
  std::string label;
  bool visible = true;
  std::vector<RibbonGroup> groups;
};

struct Ribbon {
  std::vector<RibbonTab> tabs;
  // The button of that id in any tab; null when none.
  const RibbonButton* FindButton(std::string_view id) const;
};

struct RibbonParseResult {
  std::optional<Ribbon> ribbon;  // set when the document was accepted
  std::string error;             // why not, with the line
};

RibbonParseResult ParseRibbonXml(std::string_view xml);

// What the callback of a ribbon button learns of it.
struct RibbonControl {
  std::string id;
  std::string tag;
};

// The add-in's callbacks of its ribbon, called by name (the onAction of a button).
class RibbonDispatch : public virtual Unknown {
 public:
  static constexpr std::string_view kInterfaceId = "KorvelHost.RibbonDispatch";
  // kErrUnknownName for a name without a callback; otherwise the callback's result.
  virtual HResult InvokeAction(std::string_view name, const RibbonControl& control) = 0;
};

// An add-in that gives the host a ribbon.
class RibbonExtensibility : public virtual Unknown {
 public:
  static constexpr std::string_view kInterfaceId = "KorvelHost.RibbonExtensibility";
  // The custom user-interface XML for the ribbon of that id; kErrPointer for a null xml; an
  // empty text (with kOk) when the add-in has none.
  virtual HResult GetCustomUI(std::string_view ribbonId, std::string* xml) = 0;
};

// A button press: the button's onAction on the target. kErrInvalidArg for an unknown button;
// a disabled button does nothing (kFalse).
HResult PressRibbonButton(const Ribbon& ribbon, std::string_view buttonId, RibbonDispatch& target);

}  // namespace korvel::platform::host
