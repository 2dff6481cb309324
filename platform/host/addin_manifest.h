// SPDX-License-Identifier: Apache-2.0
#pragma once
// The registration of an add-in module: one manifest file per add-in, written by the module's
// DllRegisterServer / DllInstall and read by KorvelHost, which loads the add-ins whose
// LoadBehavior is 3.
//
// Where: for the user in $XDG_DATA_HOME/KorvelHost/addins/ (else ~/.local/share/...), for the
// machine in /usr/share/KorvelHost/addins/ ($KORVEL_HOST_MACHINE_ADDINS names another folder,
// for packaging and tests). The file is "<ProgID>.addin". A user's manifest hides the machine's
// of the same ProgID.
//
// Format: lines "[Section]" and "Key=Value" (keys in any letter case, blanks around both
// trimmed, lines starting with '#' or ';' ignored), UTF-8:
//
//   [AddIn]    ProgID, FriendlyName, Description, LoadBehavior, CommandLineSafe
//   [Class]    CLSID, Name, ProgID, VersionIndependentProgID, CurVer, Programmable,
//              InprocServer32 (the module's absolute path), ThreadingModel, TypeLib
//   [AppID]    AppID, Name, Module (the module's file name)
//   [TypeLib]  TypeLib, Name, Version, HelpString
//
// Files are written whole (temporary file, rename); a value holding a line break is refused.
// Reading refuses anything but a regular file (without waiting on a pipe or device), files over
// 64 KiB, unknown sections or keys, and manifests without ProgID, CLSID or InprocServer32, with
// a text that names the line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_result.h"

namespace korvel::platform::host {

enum class RegistrationScope { kUser, kMachine };

// Load at start-up (the only behaviour the host acts on).
inline constexpr int kLoadAtStartup = 3;

struct AddinManifest {
  // [AddIn]
  std::string progId;
  std::string friendlyName;
  std::string description;
  int loadBehavior = 0;
  int commandLineSafe = 0;
  // [Class]
  std::string classId;
  std::string className;
  std::string versionedProgId;
  bool programmable = false;
  std::string modulePath;
  std::string threadingModel;
  std::string typeLibId;
  // [AppID]
  std::string appId;
  std::string appName;
  std::string moduleName;
  // [TypeLib]
  std::string typeLibName;
  std::string typeLibVersion;
  std::string typeLibHelp;

  bool operator==(const AddinManifest&) const = default;
};

std::string ManifestFolder(RegistrationScope scope);
// Empty when the ProgID cannot name a file (empty, starting with '.', or holding anything but
// letters, digits, '.', '_' and '-').
std::string ManifestPath(RegistrationScope scope, std::string_view progId);

std::string FormatManifest(const AddinManifest& manifest);
// The manifest, or nothing with the reason in error.
std::optional<AddinManifest> ParseManifest(std::string_view text, std::string& error);

// kOk, or kErrCannotRegister with the reason in error (the folder is made when missing).
HResult WriteManifest(RegistrationScope scope, const AddinManifest& manifest, std::string& error);
// kOk also when there was none; kErrCannotRegister when it stays.
HResult RemoveManifest(RegistrationScope scope, std::string_view progId, std::string& error);

struct FoundManifest {
  RegistrationScope scope = RegistrationScope::kUser;
  std::string path;
  std::optional<AddinManifest> manifest;  // nothing when the file could not be read
  std::string error;                      // why not (the path is in path)
};

// Every manifest of the user's folder, then those of the machine's that the user's do not
// hide; each folder's files in name order.
std::vector<FoundManifest> FindManifests();

}  // namespace korvel::platform::host
