// SPDX-License-Identifier: Apache-2.0
#include "host/host_options.h"

namespace korvel::host {

// Turns the command line into HostOptions in one pass, then checks the combinations that only the
// whole line can settle. The arguments must not include the program's name, as the first element
// is already read as an option. Options with a value may be written "--store=x" or "--store x";
// the local helper handles both and moves the index past a separate value. Nullopt comes with the
// reason in error, which must be empty on entry because text already there counts as a failure.
// HostUsage supplies the help text that describes these options.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& arguments, std::string& error) {
  HostOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Nullopt means either that this is another option or that its value is missing; only the
    // second sets error. The chain then tries the remaining names and ends in the last branch.
    auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // "--store=a=b" gives "a=b".
      if (argument.rfind(prefix, 0) == 0) return argument.substr(prefix.size());
      if (argument != name) return std::nullopt;
      if (i + 1 >= arguments.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return arguments[++i];
    };
    if (argument == "--help" || argument == "-h") {
      // Parsing goes on after help, so a wrong argument later in the line still fails.
      options.help = true;
    } else if (auto store = value("--store")) {
      // Catches "--store=" as well as a separate empty argument; a missing one was already
      // reported by the helper.
      if (store->empty()) {
        error = "--store needs a file";
        return std::nullopt;
      }
      // When the option is repeated, the last value wins.
      options.storePath = *store;
    } else if (auto version = value("--host-version")) {
      options.hostVersion = *version;
    } else if (auto module = value("--register")) {
      options.registerModule = *module;
    } else if (auto gone = value("--unregister")) {
      options.unregisterModule = *gone;
    } else if (argument == "--machine") {
      // Only noted here, because --machine may stand before the option it belongs to; the check
      // follows the loop.
      options.machine = true;
    } else {
      // Keeps the more exact reason: a final "--store" arrives here with "--store needs a value"
      // already set, and must not be called unknown.
      if (error.empty()) error = "unknown argument \"" + argument + "\"";
      return std::nullopt;
    }
  }
  if (!error.empty()) return std::nullopt;
  if (!options.registerModule.empty() && !options.unregisterModule.empty()) {
    error = "--register and --unregister cannot be given together";
    return std::nullopt;
  }
  if (options.machine && options.registerModule.empty() && options.unregisterModule.empty()) {
    error = "--machine goes with --register or --unregister";
    return std::nullopt;
  }
  return options;
}

// Starting from a std::string makes each + join text, as two C string literals cannot be added.
// The default version is taken from its constant, so the help follows when that changes.
std::string HostUsage() {
  return std::string(
             "Usage: KorvelHost [--store FILE] [--host-version TEXT]\n"
             "       KorvelHost --register MODULE [--machine]\n"
             "       KorvelHost --unregister MODULE [--machine]\n"
             "\n"
             "A small personal-information shell: it opens a personal store, loads the add-ins\n"
             "registered for it and shows the store's folders and items.\n"
             "\n"
             "  --store FILE          the personal store to open (made when it does not exist);\n"
             "                        default $XDG_DATA_HOME/korvel/store.db\n"
             "  --host-version TEXT   the version the host reports to its add-ins; default ") +
         kDefaultHostVersion +
         ".\n"
         "                        A major version (the number before the first '.') of 14 or\n"
         "                        higher gives add-ins the ribbon, a lower one or a text\n"
         "                        without '.' the tool bar and the Tools menu.\n"
         "  --register MODULE     registers the add-in module (a .so) for this user, or with\n"
         "                        --machine for every user, and exits\n"
         "  --unregister MODULE   removes that registration and exits\n"
         "  --help                this text\n"
         "\n"
         "Add-ins: every manifest (*.addin) in $XDG_DATA_HOME/KorvelHost/addins/ and in\n"
         "/usr/share/KorvelHost/addins/ whose LoadBehavior is 3 is loaded at start (a user's\n"
         "manifest hides the machine's of the same name). --register writes one through the\n"
         "module's own registration.\n"
         "\n"
         "In the window: the folder tree, the items of the selected folder (subject, type,\n"
         "modification time), and on the File and Folder menus: import a file as an item\n"
         "(.ics appointments, .vcf contacts, .eml mail, any other file as a note; also by\n"
         "dropping files on the list or a folder), export or open an item, delete items (to\n"
         "Deleted Items), create, rename and delete folders. Tools > Add-ins lists the add-ins\n"
         "and why one did not load.\n";
}

}  // namespace korvel::host
