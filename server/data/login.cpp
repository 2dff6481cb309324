// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <ctime>
#include <thread>

#include "common/password.h"
#include "common/sql_text.h"
#include "platform/base/clock.h"
#include "platform/base/name_compare.h"
#include "platform/system/pam_logon.h"
#include "server/data/db_connect.h"
#include "server/session/server_lock.h"

namespace korvel::server {
namespace {

constexpr const char* kLogin = "CDBConnect::Login";
constexpr std::string_view kNoPasswordMarker = "NULL";
// FindLoginUser's answer when the operating system has to check the password.
constexpr int kNeedsOsLogon = -1;

// "YYYY-MM-DD HH:MM:SS" of the current UTC time: the form both engines read as a date and time.
std::string UtcDateTimeColumnText() {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(platform::base::Now());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

bool IsNoPassword(const std::string& stored) {
  return stored.empty() || platform::base::NamesEqual(stored, std::string_view("NULL\x01", 5));
}

struct UserRow {
  std::int32_t id = 0;
  std::string name;         // unescaped, as stored
  std::string password;     // strPassword through VariantToText
  std::string rawPassword;  // strPassword as stored
};

}  // namespace

std::chrono::milliseconds CDBConnect::FailedLoginDelay(int failures) {
  if (failures <= 0) return std::chrono::milliseconds(0);
  const int shift = std::min(failures - 1, 4);
  return std::chrono::milliseconds(250 << shift);  // 0.25 s, 0.5 s, 1 s, 2 s, then 4 s
}

int CDBConnect::SetUserLastSync(std::int32_t userId) {
  const bool hadPending = errorFlag_;
  if (!Exec("CDBConnect::SetUserLastSync", "update Users set LastLogon=? where ID=?",
            {UtcDateTimeColumnText(), userId})) {
    errorFlag_ = hadPending;  // the text is kept; the login itself still succeeds
    return kStatusOperationFailed;
  }
  return kStatusSuccess;
}

int CDBConnect::CountOsAccounts(std::int64_t& count) {
  platform::db::Result rows;
  if (!Query("CDBConnect::CountOsAccounts", "select count(*) from Users where strPassword=?",
             {std::string(common::kOsAccountPassword)}, rows)) {
    return kStatusOperationFailed;
  }
  count = rows.empty() ? 0 : rows.at(0, 0).asInt64();
  return kStatusSuccess;
}

bool CDBConnect::OsLogonOutsideLock(const std::string& user, const std::string& password) {
  if (osLogon_) return osLogon_(user, password);
  return platform::sys::PamLogon(user, password);
}

int CDBConnect::FindLoginUser(const std::string& name, const std::string& password, std::int32_t& userId,
                            std::string& osUser) {
  const std::string escapedName = common::EscapedSqlText(name);
  platform::db::Result rows;
  // Names match without regard to case, by the rule the console uses as well, through the
  // index on the folded name; the first matching row by ID decides, on both engines alike.
  if (!Query(kLogin, "select ID,UserName,strPassword from Users where korvel_fold(UserName)=? order by ID",
             {platform::base::FoldName(escapedName)}, rows)) {
    return kStatusOperationFailed;
  }
  std::vector<UserRow> matches;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) {
    const auto& storedName = rows.at(i, "UserName");
    const auto& stored = rows.at(i, "strPassword");
    matches.push_back({VariantToLong(rows.at(i, "ID")), VariantToText(storedName), VariantToText(stored),
                       stored.isNull() ? std::string() : stored.asText()});
  }
  if (matches.empty()) return kStatusNoSuchUser;

  const UserRow& first = matches.front();
  if (password == kNoPasswordMarker) {
    if (!IsNoPassword(first.password)) return kStatusWrongPassword;  // never an OS account without a password
    userId = first.id;
    return kStatusSuccess;
  }
  // A password that the digest would cut short cannot match a stored digest.
  if (common::DigestCoversPassword(password)) {
    const std::string digest = common::HashPassword(password);
    for (const UserRow& row : matches) {
      if (row.rawPassword == digest) {
        userId = row.id;
        return kStatusSuccess;
      }
    }
  }
  if (first.password == common::kOsAccountPassword && !password.empty()) {
    // The operating system checks the row's own name, never the name as received.
    userId = first.id;
    osUser = first.name;
    return kNeedsOsLogon;
  }
  return kStatusWrongPassword;
}

int CDBConnect::Login(const std::string& name, const std::string& password, std::int32_t& userId) {
  auto fail = [&](int status) {
    ++failedLogins_;
    const auto pause = FailedLoginDelay(failedLogins_);
    if (sleeper_) {
      sleeper_(pause);
    } else {
      std::this_thread::sleep_for(pause);
    }
    return status;
  };
  // After a few failures this connection gets no further answers worth guessing for.
  if (failedLogins_ >= kMaxFailedLogins) return fail(kStatusWrongPassword);

  std::int32_t matched = -1;
  std::string osUser;
  int status = kStatusOperationFailed;
  // A read on the session's own connection, without ServerLock; only the stamp below writes.
  status = FindLoginUser(name, password, matched, osUser);
  if (status == kNeedsOsLogon) {
    status = OsLogonOutsideLock(osUser, password) ? kStatusSuccess : kStatusWrongPassword;
  }
  if (status == kStatusWrongPassword || status == kStatusNoSuchUser) return fail(status);
  if (status != kStatusSuccess) return status;
  failedLogins_ = 0;
  userId = matched;
  ServerLockGuard lock(ServerLock());
  SetUserLastSync(matched);
  return kStatusSuccess;
}

}  // namespace korvel::server
