// SPDX-License-Identifier: Apache-2.0
#pragma once
// The host as its add-ins see it (platform/host/application.h): the version text, the main
// window with its command bars, and the store file it shows.
//
// Thread rule: UI thread only.
#include <string>

#include "platform/host/application.h"
#include "platform/host/command_bars.h"

namespace korvel::host {

class HostApplication final : public platform::host::Application, public platform::host::Explorer {
 public:
  HostApplication(std::string version, std::string storePath);

  std::string Version() const override { return version_; }
  platform::host::Explorer* ActiveExplorer() override { return explorerShown_ ? this : nullptr; }
  std::string StorePath() const override { return storePath_; }
  platform::host::HResult GetCommandBars(platform::host::CommandBars*& bars) override;

  // Whether the main window is there for add-ins (it is while it shows).
  void SetExplorerShown(bool shown) { explorerShown_ = shown; }
  platform::host::CommandBars& commandBars() { return bars_; }

 private:
  std::string version_;
  std::string storePath_;
  bool explorerShown_ = false;
  platform::host::CommandBars bars_;
};

}  // namespace korvel::host
