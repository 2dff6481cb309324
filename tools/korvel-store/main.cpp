// SPDX-License-Identifier: Apache-2.0
// korvel-store: the add-in's engine on the command line, for scripts and tests, over the same
// code that KorvelHost uses: the personal store, the add-in's settings, the folder tree and the
// synchronisation run.
//
//   korvel-store [--store FILE] [--exact-address] COMMAND [ARGUMENTS]
//
// Folders are named by their path from the store's root ("/Calendar"), items by their entry id.
// Exit status: 0 done; 1 the operation failed (the server, the synchronisation, the store
// refused it); 2 the command line or the store file is not usable.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/korvel-store/commands.h"

namespace {

using korvel::tools::CommandLine;
using korvel::tools::StoreTool;
using korvel::tools::ToolError;

// One row of the command table. Run checks the number of words against minWords and maxWords, both
// inclusive, before it calls run, so a subcommand can rely on the words it needs being there.
struct Command {
  const char* name;
  const char* usage;
  std::size_t minWords;
  std::size_t maxWords;
  // Options that take a value; any other "--name" is a flag.
  std::initializer_list<const char*> valueOptions;
  // Handed to the StoreTool constructor; in the table only configure sets it.
  bool createsStore;
  int (*run)(StoreTool&, const CommandLine&);
};

// An option that takes a value must stand in its row's valueOptions. Without "--class" there,
// "mkdir /A --class IPF.Note" would count /A and IPF.Note as two words and fail the limit of one.
const Command kCommands[] = {
    {"configure",
     "configure --server HOST [--port N] [--ssl-port N] [--tls [--ca-file FILE | --fingerprint SHA256]] --user NAME "
     "(--password-file FILE | --password-stdin)",
     0, 0, {"--server", "--port", "--ssl-port", "--ca-file", "--fingerprint", "--user", "--password-file"}, true,
     korvel::tools::RunConfigure},
    {"ls", "ls [FOLDER]", 0, 1, {}, false, korvel::tools::RunList},
    {"mkdir", "mkdir FOLDER [--class IPF.Note|IPF.Appointment|...]", 1, 1, {"--class"}, false,
     korvel::tools::RunMakeFolder},
    {"mv", "mv FOLDER|ITEM TARGET", 2, 2, {}, false, korvel::tools::RunMove},
    {"rmdir", "rmdir FOLDER", 1, 1, {}, false, korvel::tools::RunRemoveFolder},
    {"put", "put FOLDER FILE [--subject TEXT]", 2, 2, {"--subject"}, false, korvel::tools::RunPut},
    {"cat", "cat ITEM", 1, 1, {}, false, korvel::tools::RunCat},
    {"edit", "edit ITEM FILE", 2, 2, {}, false, korvel::tools::RunEdit},
    {"rm", "rm ITEM", 1, 1, {}, false, korvel::tools::RunRemove},
    {"share", "share FOLDER", 1, 1, {}, false, korvel::tools::RunShare},
    {"unshare", "unshare FOLDER", 1, 1, {}, false, korvel::tools::RunUnshare},
    {"access", "access FOLDER USER LEVEL", 3, 3, {}, false, korvel::tools::RunAccess},
    {"dump", "dump", 0, 0, {}, false, korvel::tools::RunDump},
    {"sync", "sync [--answer continue|ignore|cancel]", 0, 0, {"--answer"}, false, korvel::tools::RunSync},
};

void PrintUsage(std::FILE* out) {
  std::fputs("usage: korvel-store [--store FILE] [--exact-address] COMMAND [ARGUMENTS]\n\ncommands:\n", out);
  for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.usage);
}

bool TakesValue(const Command& command, const std::string& option) {
  for (const char* name : command.valueOptions)
    if (option == name) return true;
  return false;
}

// Runs before the store is opened, so a mistyped answer ends the program without touching the
// store file.
std::optional<korvel::addin::SyncPromptAnswer::Button> ParseAnswer(const std::string& text) {
  using Button = korvel::addin::SyncPromptAnswer::Button;
  if (text == "continue") return Button::Continue;
  if (text == "ignore") return Button::Ignore;
  if (text == "cancel") return Button::Cancel;
  throw ToolError("--answer takes continue, ignore or cancel, not \"" + text + "\".");
}

// Parses in two stages: the options before the command name belong to the program, everything
// after it to the command. A "--store" behind the name is therefore not the program's option but a
// flag of that command, and its file name counts as a word.
int Run(int argc, char** argv) {
  std::string storePath;
  bool exactAddress = false;
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    // A "--store" that is the last argument fails this test and ends as an unknown option below.
    if (option == "--store" && at + 1 < argc) {
      storePath = argv[++at];
    } else if (option == "--exact-address") {
      exactAddress = true;
    } else if (option == "--help") {
      PrintUsage(stdout);
      return 0;
    } else {
      throw ToolError("Unknown option " + option + ".");
    }
  }
  if (at >= argc) {
    PrintUsage(stderr);
    return korvel::tools::kExitBadInput;
  }
  const std::string name = argv[at++];
  const Command* command = nullptr;
  // The loop doesn't stop at a match, so the names in the table must stay unique; with two equal
  // names the later row would win.
  for (const Command& candidate : kCommands)
    if (name == candidate.name) command = &candidate;
  if (!command) throw ToolError("Unknown command \"" + name + "\" (korvel-store --help lists them).");

  CommandLine line;
  line.exactAddress = exactAddress;
  for (; at < argc; ++at) {
    const std::string word = argv[at];
    // Only a double dash followed by more text makes an option. A single dash stays a word, which
    // lets "access /A bob -1" pass -1 as the level.
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      if (TakesValue(*command, word)) {
        if (at + 1 >= argc) throw ToolError(word + " needs a value.");
        // The next argument is taken as the value whatever it looks like, even when it starts with
        // "--". An option given twice keeps its last value.
        line.options[word] = argv[++at];
      } else {
        // A flag is stored with an empty value: Has finds it, and Get returns the empty string
        // instead of the fallback.
        line.options[word] = "";
      }
    } else {
      line.words.push_back(word);
    }
  }
  if (line.words.size() < command->minWords || line.words.size() > command->maxWords)
    throw ToolError("usage: korvel-store " + std::string(command->usage));
  if (line.Has("--answer")) line.answer = ParseAnswer(line.Get("--answer"));
  // The store is opened last, after the checks of the command name, the word count and the answer,
  // so a mistake in those has no effect on the file.
  StoreTool tool(storePath, command->createsStore);
  return command->run(tool, line);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const ToolError& e) {
    // A ToolError brings its own exit status, which tells bad input from a failed operation; other
    // exceptions count as failed.
    std::fprintf(stderr, "korvel-store: %s\n", e.what());
    return e.exitStatus();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel-store: %s\n", e.what());
    return korvel::tools::kExitFailed;
  }
}
