// SPDX-License-Identifier: Apache-2.0
#pragma once
// The subcommands of korvel-store. Each takes the opened store and its words and options, and
// returns the exit status (0 done), or raises ToolError.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "addin/ui_port.h"
#include "tools/korvel-store/store_tool.h"

namespace korvel::tools {

struct CommandLine {
  std::vector<std::string> words;               // after the subcommand
  std::map<std::string, std::string> options;   // "--port" -> "8088"
  bool Has(const std::string& option) const { return options.count(option) != 0; }
  std::string Get(const std::string& option, const std::string& fallback = {}) const {
    auto it = options.find(option);
    return it == options.end() ? fallback : it->second;
  }
  // Connect to the server's address as written, loopback included.
  bool exactAddress = false;
  // The answer to the sync prompt (for the whole run); none: Cancel.
  std::optional<addin::SyncPromptAnswer::Button> answer;
};

int RunList(StoreTool& tool, const CommandLine& line);
int RunMakeFolder(StoreTool& tool, const CommandLine& line);
int RunMove(StoreTool& tool, const CommandLine& line);
int RunRemoveFolder(StoreTool& tool, const CommandLine& line);
int RunPut(StoreTool& tool, const CommandLine& line);
int RunCat(StoreTool& tool, const CommandLine& line);
int RunEdit(StoreTool& tool, const CommandLine& line);
int RunRemove(StoreTool& tool, const CommandLine& line);
int RunShare(StoreTool& tool, const CommandLine& line);
int RunUnshare(StoreTool& tool, const CommandLine& line);
int RunDump(StoreTool& tool, const CommandLine& line);
int RunConfigure(StoreTool& tool, const CommandLine& line);
int RunAccess(StoreTool& tool, const CommandLine& line);
int RunSync(StoreTool& tool, const CommandLine& line);

// The whole file, or a ToolError naming it.
std::string ReadFileBytes(const std::string& path);

}  // namespace korvel::tools
