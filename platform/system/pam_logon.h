// SPDX-License-Identifier: Apache-2.0
#pragma once
// The operating system's check of a local account's password, through PAM.
#include <string>
#include <string_view>

namespace korvel::platform::sys {

inline constexpr std::string_view kDefaultPamService = "korvel";

// The PAM service that PamLogon uses ("korvel" unless changed).
std::string PamServiceName();
// Changes the service for later calls; an empty name restores the default.
void SetPamServiceName(std::string_view service);

// Authenticates the account with the password and checks that the account may be used now
// (pam_authenticate, then pam_acct_mgmt). An empty password is never accepted by the stack's
// own rules for empty tokens. Thread-safe; blocks for as long as the PAM stack takes. On failure
// the PAM message is put into error when given (it never contains the password).
bool PamLogon(std::string_view user, std::string_view password, std::string* error = nullptr);

// What decides whether this process can check operating-system passwords.
struct OsLogonFacts {
  std::string service;      // the PAM service
  std::string serviceFile;  // its file (in /etc/pam.d, or the PAM test double's folder)
  bool serviceFileExists = false;
  std::string account;      // the account this process runs as
  bool privileged = false;  // root: pam_unix reads the shadow file itself
  bool shadowReadable = false;
  bool shadowNeeded = true;  // false under the PAM test double, which keeps no shadow file
};
OsLogonFacts GatherOsLogonFacts();
// Empty when operating-system logins can be checked; otherwise a sentence that says why not
// and what fixes it.
std::string DescribeOsLogonProblem(const OsLogonFacts& facts);

}  // namespace korvel::platform::sys
