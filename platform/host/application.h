// SPDX-License-Identifier: Apache-2.0
#pragma once
// The host application as an add-in sees it: its version text, its main window (the active
// explorer) with the command bars, the store it shows, and the extensibility interface through
// which the host connects and disconnects an add-in.
//
// Threads: the host's UI thread. Pointers the host hands to an add-in (application, explorer,
// command bars) stay valid until the add-in's OnDisconnection has returned.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/command_bars.h"
#include "platform/host/host_result.h"
#include "platform/host/object_model.h"

namespace korvel::platform::host {

// The host's main window.
class Explorer {
 public:
  // The command bars of the window; kOk with bars set, or a failure.
  virtual HResult GetCommandBars(CommandBars*& bars) = 0;

 protected:
  virtual ~Explorer() = default;
};

class Application {
 public:
  // "14.0.0.4760": the major version before the first '.'.
  virtual std::string Version() const = 0;
  // The main window; null while the host shows none.
  virtual Explorer* ActiveExplorer() = 0;
  // The personal store file the host shows: the add-in's session logs on to this one.
  virtual std::string StorePath() const = 0;

 protected:
  virtual ~Application() = default;
};

// How an add-in was connected and is disconnected.
enum class ConnectMode : int { kAfterStartup = 0, kStartup = 1, kExternal = 2, kCommandLine = 3 };
enum class DisconnectMode : int { kHostShutdown = 0, kUserClosed = 1 };

// What the host knows of a loaded add-in (from its manifest).
struct AddInInstance {
  std::string progId;
  std::string description;
};

// An add-in: the host calls OnConnection once after creating it, and OnDisconnection once
// before releasing it when OnConnection succeeded. A failed OnConnection means the add-in is not
// loaded: the host reports it, releases the object and goes on without it.
class AddInExtensibility : public virtual Unknown {
 public:
  static constexpr std::string_view kInterfaceId = "KorvelHost.AddInExtensibility";

  virtual HResult OnConnection(Application* application, ConnectMode mode, const AddInInstance& instance,
                               std::vector<std::string>& custom) = 0;
  virtual HResult OnDisconnection(DisconnectMode mode, std::vector<std::string>& custom) = 0;
  virtual HResult OnAddInsUpdate(std::vector<std::string>& custom) = 0;
  virtual HResult OnStartupComplete(std::vector<std::string>& custom) = 0;
  virtual HResult OnBeginShutdown(std::vector<std::string>& custom) = 0;
};

// The major version of a version text: the decimal number before the first '.'; nothing for a
// text without '.', an empty part or one that is not a number.
std::optional<int> MajorVersion(std::string_view version);

}  // namespace korvel::platform::host
