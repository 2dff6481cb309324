// SPDX-License-Identifier: Apache-2.0
#include "platform/host/ribbon.h"

#include <expat.h>

#include <functional>
#include <set>

namespace korvel::platform::host {
namespace {

// Element names come as "<namespace>\n<local name>" (or the local name alone without one).
constexpr char kNamespaceSeparator = '\n';

// One attribute an element may carry. take writes straight into a field of the element being
// filled, so a rule list is built for a single TakeAttributes call and must not outlive it.
struct AttributeRule {
  const char* name;
  // Stores the value; false when it is not acceptable.
  std::function<bool(std::string_view)> take;
};

// Accepts exactly four spellings; "True" or an empty value is refused and leaves out at its
// earlier value.
bool ParseBool(std::string_view text, bool& out) {
  if (text == "true" || text == "1") out = true;
  else if (text == "false" || text == "0") out = false;
  else return false;
  return true;
}

// Builds the Ribbon while expat calls Start, Text and End in document order. stack_ holds the
// local names of the open elements, so its top is the parent of the next one. The first error
// freezes the reader: later callbacks return at once, and the partly filled ribbon is not handed
// out.
class RibbonReader {
 public:
  explicit RibbonReader(XML_Parser parser) : parser_(parser) {}

  void Start(const char* qualified, const char** attributes) {
    if (failed()) return;
    std::string_view name(qualified);
    std::string_view space;
    if (auto cut = name.find(kNamespaceSeparator); cut != std::string_view::npos) {
      space = name.substr(0, cut);
      name = name.substr(cut + 1);
    }
    // Copied before the push, which changes back() and may move the strings. An empty parent marks
    // the root element.
    const std::string parent = stack_.empty() ? std::string() : stack_.back();
    stack_.emplace_back(name);
    if (space != kRibbonNamespace) {
      return Fail("the element <" + std::string(name) + "> is not in the namespace " + std::string(kRibbonNamespace));
    }
    if (parent.empty()) {
      if (name != "customUI") return Fail("the document must begin with <customUI>, not <" + std::string(name) + ">");
      // With an empty rule list, one attribute is enough for a refusal. Expat does not report
      // xmlns declarations as attributes here, so the root can still declare its namespace.
      return TakeAttributes(name, attributes, {});
    }
    if (parent == "customUI" && name == "ribbon") {
      if (sawRibbon_) return Fail("<customUI> holds more than one <ribbon>");
      sawRibbon_ = true;
      return TakeAttributes(name, attributes, {});
    }
    if (parent == "ribbon" && name == "tabs") {
      if (sawTabs_) return Fail("<ribbon> holds more than one <tabs>");
      sawTabs_ = true;
      return TakeAttributes(name, attributes, {});
    }
    if (parent == "tabs" && name == "tab") {
      // The rules refer to fields of this new entry. That holds because the vector grows only in a
      // later Start; nested elements reach their tab through back() instead of a kept pointer.
      RibbonTab& tab = ribbon_.tabs.emplace_back();
      return TakeAttributes(name, attributes,
                            {{"id", Text(tab.id)}, {"label", Text(tab.label)}, {"visible", Flag(tab.visible)}}, &tab.id);
    }
    if (parent == "tab" && name == "group") {
      RibbonGroup& group = ribbon_.tabs.back().groups.emplace_back();
      return TakeAttributes(
          name, attributes, {{"id", Text(group.id)}, {"label", Text(group.label)}, {"visible", Flag(group.visible)}},
          &group.id);
    }
    if (parent == "group" && name == "button") {
      RibbonButton& button = ribbon_.tabs.back().groups.back().buttons.emplace_back();
      TakeAttributes(name, attributes,
                     {{"id", Text(button.id)},
                      {"label", Text(button.label)},
                      {"screentip", Text(button.screentip)},
                      {"supertip", Text(button.supertip)},
                      {"imageMso", Text(button.imageMso)},
                      {"size", [&button](std::string_view v) {
                         // Returning false makes TakeAttributes report the value; without a size
                         // attribute, large keeps its default of false.
                         if (v != "normal" && v != "large") return false;
                         button.large = v == "large";
                         return true;
                       }},
                      {"onAction", Text(button.onAction)},
                      {"tag", Text(button.tag)},
                      {"enabled", Flag(button.enabled)},
                      {"visible", Flag(button.visible)}},
                     &button.id);
      // Runs after the attributes are taken, so the id is known to be non-empty in the message.
      // onAction="" counts as missing too.
      if (!failed() && button.onAction.empty()) Fail("the <button> \"" + button.id + "\" has no onAction");
      return;
    }
    // Also reached by known elements in the wrong place: a button directly in a tab gives
    // "<button> is not allowed inside <tab>".
    Fail("<" + std::string(name) + "> is not allowed " +
         (parent.empty() ? std::string("here") : "inside <" + parent + ">"));
  }

  void End() {
    if (!failed() && !stack_.empty()) stack_.pop_back();
  }

  // Expat may deliver one text in several pieces. Judging each alone is enough, since indentation
  // is blank in every piece and other text has a non-blank character in at least one.
  void Text(std::string_view text) {
    if (failed()) return;
    if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) Fail("text is not allowed inside elements");
  }

  // Keeps the first reason only. The line prefix makes error_ non-empty, which is what failed()
  // tests. Expat may still deliver a few callbacks after the stop, hence the failed() checks in
  // the handlers.
  void Fail(std::string why) {
    if (failed()) return;
    error_ = "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  Ribbon& ribbon() { return ribbon_; }
  // An empty <tabs/> is enough, giving a ribbon without tabs.
  bool complete() const { return sawRibbon_ && sawTabs_; }

 private:
  // Chosen over the character-data Text when the argument is a std::string variable, because
  // binding to std::string& beats converting to a string_view.
  static std::function<bool(std::string_view)> Text(std::string& out) {
    return [&out](std::string_view v) {
      out.assign(v);
      return true;
    };
  }
  static std::function<bool(std::string_view)> Flag(bool& out) {
    return [&out](std::string_view v) { return ParseBool(v, out); };
  }

  // Takes the attributes by the rules; an element with an id rule needs one, unique in the
  // document.
  void TakeAttributes(std::string_view element, const char** attributes, const std::vector<AttributeRule>& rules,
                      const std::string* id = nullptr) {
    // Expat passes name, value, name, value and a closing null, hence the step of two. It rejects
    // a repeated attribute itself.
    for (const char** a = attributes; *a; a += 2) {
      const std::string_view name(a[0]);
      const AttributeRule* rule = nullptr;
      for (const AttributeRule& r : rules) {
        if (name == r.name) rule = &r;
      }
      if (!rule) return Fail("<" + std::string(element) + "> has no attribute \"" + std::string(name) + "\"");
      if (!rule->take(a[1])) {
        return Fail("the value \"" + std::string(a[1]) + "\" of " + std::string(name) + " on <" +
                    std::string(element) + "> is not allowed");
      }
    }
    if (!id) return;
    // id points at the field the loop above fills, so this test must follow it.
    if (id->empty()) return Fail("<" + std::string(element) + "> has no id");
    // One set serves tabs, groups and buttons: a button may not reuse the id of its tab.
    if (!ids_.insert(*id).second) return Fail("the id \"" + *id + "\" is used twice");
  }

  XML_Parser parser_;
  std::vector<std::string> stack_;
  std::set<std::string> ids_;
  bool sawRibbon_ = false;
  bool sawTabs_ = false;
  Ribbon ribbon_;
  std::string error_;
};

}  // namespace

// Returns the first match in document order; the pointer is into this Ribbon and ends with it or
// with a change to its vectors.
const RibbonButton* Ribbon::FindButton(std::string_view id) const {
  for (const RibbonTab& tab : tabs) {
    for (const RibbonGroup& group : tab.groups) {
      for (const RibbonButton& button : group.buttons) {
        if (button.id == id) return &button;
      }
    }
  }
  return nullptr;
}

RibbonParseResult ParseRibbonXml(std::string_view xml) {
  RibbonParseResult result;
  // Exactly 1048576 bytes still pass. The limit also keeps the size within int for XML_Parse
  // below.
  if (xml.size() > kMaxRibbonXmlBytes) {
    result.error = "the ribbon description is larger than " + std::to_string(kMaxRibbonXmlBytes) + " bytes";
    return result;
  }
  // Naming the encoding here overrides one given in the XML declaration.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", kNamespaceSeparator);
  if (!parser) {
    result.error = "out of memory";
    return result;
  }
  RibbonReader reader(parser);
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        static_cast<RibbonReader*>(data)->Start(name, attributes);
      },
      [](void* data, const XML_Char*) { static_cast<RibbonReader*>(data)->End(); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    static_cast<RibbonReader*>(data)->Text(std::string_view(text, static_cast<std::size_t>(length)));
  });
  // No document type: nothing can define entities or pull in other files.
  XML_SetStartDoctypeDeclHandler(parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<RibbonReader*>(data)->Fail("a document type declaration is not allowed");
  });
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  // The whole text goes in as the final piece, so a cut-off or empty document is an error rather
  // than a wait for more.
  const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  // A stop made by Fail also yields an error status; testing failed() first keeps expat's generic
  // message out of it.
  if (!reader.failed() && status != XML_STATUS_OK) {
    reader.Fail(std::string("the XML is not well formed: ") + XML_ErrorString(XML_GetErrorCode(parser)));
  }
  if (!reader.failed() && !reader.complete()) reader.Fail("the document has no <ribbon> with <tabs>");
  if (reader.failed()) {
    result.error = reader.error();
  } else {
    result.ribbon = std::move(reader.ribbon());
  }
  // Freed last, because Fail and the error text above still ask the parser for its line and error
  // code.
  XML_ParserFree(parser);
  return result;
}

// An unknown id is a failure, while a disabled or hidden button gives kFalse, which Succeeded
// counts as success. The callback gets copies of the id and tag.
HResult PressRibbonButton(const Ribbon& ribbon, std::string_view buttonId, RibbonDispatch& target) {
  const RibbonButton* button = ribbon.FindButton(buttonId);
  if (!button) return kErrInvalidArg;
  if (!button->enabled || !button->visible) return kFalse;
  return target.InvokeAction(button->onAction, RibbonControl{button->id, button->tag});
}

}  // namespace korvel::platform::host
