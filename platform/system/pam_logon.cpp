// SPDX-License-Identifier: Apache-2.0
#include "platform/system/pam_logon.h"

#include <fcntl.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace korvel::platform::sys {
namespace {

// Checks a password through PAM and gathers the facts that tell whether this process can do so.
// PamLogon copies the credentials and hands PAM a pointer to them; the stack calls Converse back
// for its prompts while pam_authenticate or pam_acct_mgmt runs. The service name is the state
// shared between threads, read and changed under one mutex. GatherOsLogonFacts looks at the
// system, while DescribeOsLogonProblem decides from the gathered facts alone.
std::mutex& ServiceMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the shared string, so callers hold ServiceMutex for as long as they use
// it.
std::string& ServiceName() {
  static std::string name(kDefaultPamService);
  return name;
}

struct Credentials {
  std::string user;
  std::string password;
};

// Wipes each reply before freeing it, since it may hold the password. count covers the slots to
// inspect, not the size of the array, which is freed whole.
void FreeReplies(pam_response* replies, int count) {
  for (int i = 0; i < count; ++i) {
    if (replies[i].resp != nullptr) {
      explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
      std::free(replies[i].resp);
    }
  }
  std::free(replies);
}

// Answers the stack's prompts: hidden prompts get the password, visible ones the user name,
// messages are acknowledged. Replies are allocated with malloc because PAM frees them.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0 || messages == nullptr || responses == nullptr || data == nullptr) return PAM_CONV_ERR;
  const auto* credentials = static_cast<const Credentials*>(data);
  // Zeroed slots matter: a message without an answer keeps a null resp, which FreeReplies skips.
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* answer = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF: answer = credentials->password.c_str(); break;
      case PAM_PROMPT_ECHO_ON: answer = credentials->user.c_str(); break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO: break;
      default:
        // Slots before i are the ones that can hold replies. *responses is still unset here, so
        // the array remains ours to free.
        FreeReplies(replies, i);
        return PAM_CONV_ERR;
    }
    if (answer != nullptr) {
      replies[i].resp = strdup(answer);
      if (replies[i].resp == nullptr) {
        FreeReplies(replies, i);
        return PAM_BUF_ERR;
      }
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

}  // namespace

std::string PamServiceName() {
  std::lock_guard lock(ServiceMutex());
  return ServiceName();
}

void SetPamServiceName(std::string_view service) {
  std::lock_guard lock(ServiceMutex());
  ServiceName() = service.empty() ? std::string(kDefaultPamService) : std::string(service);
}

bool PamLogon(std::string_view user, std::string_view password, std::string* error) {
  // A name or password with an embedded NUL cannot be handed to PAM whole.
  if (user.empty() || user.find('\0') != std::string_view::npos || password.find('\0') != std::string_view::npos) {
    if (error != nullptr) *error = "invalid user name or password";
    return false;
  }
  // PAM keeps the address of this object through the conversation, so it must outlive pam_end.
  Credentials credentials{std::string(user), std::string(password)};
  const pam_conv conversation{&Converse, &credentials};
  pam_handle_t* handle = nullptr;
  // A copy taken under the lock: a service change during this login affects later calls only.
  const std::string service = PamServiceName();
  int rc = pam_start(service.c_str(), credentials.user.c_str(), &conversation, &handle);
  // Each step runs only if the one before succeeded, so rc ends as the first failure or
  // PAM_SUCCESS.
  if (rc == PAM_SUCCESS) rc = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK | PAM_SILENT);
  if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK | PAM_SILENT);
  if (rc != PAM_SUCCESS && error != nullptr) {
    // The text is copied before pam_end, while the handle is still valid.
    const char* text = pam_strerror(handle, rc);
    *error = text != nullptr ? text : "PAM error";
  }
  if (handle != nullptr) pam_end(handle, rc);
  // explicit_bzero is used because a plain memset of a dying buffer may be optimized away. It
  // clears this copy, not the caller's.
  explicit_bzero(credentials.password.data(), credentials.password.size());
  return rc == PAM_SUCCESS;
}

OsLogonFacts GatherOsLogonFacts() {
  OsLogonFacts facts;
  facts.service = PamServiceName();
  const char* wrapperFolder = std::getenv("PAM_WRAPPER_SERVICE_DIR");
  // Both variables must be set; with only one, the facts describe /etc/pam.d and the real shadow
  // file.
  const bool wrapped = std::getenv("PAM_WRAPPER") != nullptr && wrapperFolder != nullptr;
  facts.serviceFile = (wrapped ? std::string(wrapperFolder) : std::string("/etc/pam.d")) + "/" + facts.service;
  facts.serviceFileExists = ::access(facts.serviceFile.c_str(), F_OK) == 0;
  const uid_t uid = ::geteuid();
  const passwd* account = ::getpwuid(uid);
  // An id without a password entry is shown as its number, such as "998".
  facts.account = account != nullptr && account->pw_name != nullptr ? account->pw_name : std::to_string(uid);
  facts.privileged = uid == 0;
  facts.shadowNeeded = !wrapped;
  // A real open tests the access of the effective user and groups, and the descriptor is closed
  // unread.
  const int shadow = ::open("/etc/shadow", O_RDONLY | O_CLOEXEC);
  facts.shadowReadable = shadow >= 0;
  if (shadow >= 0) ::close(shadow);
  return facts;
}

std::string DescribeOsLogonProblem(const OsLogonFacts& facts) {
  if (!facts.serviceFileExists) {
    return "Operating-system logins (password -1) cannot be checked: the PAM service file " + facts.serviceFile +
           " is missing; install it (packaging/korvel.pam) or name another service in [ServerLogon] PamService.";
  }
  // Reported only after the service file is found. Root passes even when shadowReadable is false.
  if (facts.shadowNeeded && !facts.privileged && !facts.shadowReadable) {
    return "Operating-system logins (password -1) cannot be checked: the account " + facts.account +
           " cannot read /etc/shadow; add it to the group shadow (the unit's SupplementaryGroups=shadow, or "
           "adduser " + facts.account + " shadow) and restart the server.";
  }
  return {};
}

}  // namespace korvel::platform::sys
