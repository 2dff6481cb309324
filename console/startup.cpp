// SPDX-License-Identifier: Apache-2.0
#include "console/startup.h"

#include "common/admin_data/db_connect.h"
#include "common/admin_data/support_contact.h"
#include "common/schema/cdb.h"
#include "common/shared_access.h"
#include "common/settings/server_ini_file.h"
#include "console/console_messages.h"

namespace korvel::console {

namespace {

using common::ui::MessageAnswer;
using common::ui::MessageButtons;
using common::ui::MessageIcon;

constexpr char kCurrentVersion[] = "1.1";
constexpr char kOldVersion[] = "1.0";
constexpr int kMostWizardRuns = 10;
constexpr char kReconfigure[] = "Click OK button if you would like to re-configure the database connection.";

MessageAnswer Show(common::ui::MessageBoxes& messages, const char* objectName, const QString& text, MessageIcon icon,
                   MessageButtons buttons = MessageButtons::Ok, MessageAnswer defaultAnswer = MessageAnswer::Ok) {
  return ShowConsoleMessage(messages, nullptr, objectName, text, icon, buttons, defaultAnswer);
}

enum class Pass { Connected, Again, Wizard, End };

void ShowUpgradeFailed(const StartupParts& parts, const std::string& version) {
  Show(parts.messages, "upgradeFailedMessage",
       QStringLiteral("Upgrade database from version %1 to %2 failed, please contact us for help: %3.")
           .arg(QString::fromStdString(version), QString::fromLatin1(kCurrentVersion),
                QString::fromStdString(common::GetSupportAddress())),
       MessageIcon::Error);
}

// Stops a running server, upgrades the schema, and starts the server again when it ran.
bool Upgrade(const StartupParts& parts, const common::DatabaseSettings& settings, const std::string& version) {
  const bool wasRunning = parts.server.IsRunning();
  std::string error;
  if (wasRunning && !parts.server.StopAndWait(parts.stopTries, parts.stopInterval, error)) {
    // The server still has the database open: change nothing.
    Show(parts.messages, "serverStopFailedMessage", QStringLiteral("Unable to Stop the Korvel Service!"),
         MessageIcon::Warning);
    return false;
  }
  common::CDB cdb;
  const int result = cdb.ModifyDBTable(settings.databaseType, settings.database, settings.loginMode, settings.source,
                                       settings.user, settings.password);
  // The server goes on with the upgraded database; when it cannot, the person is told why.
  if (wasRunning && !parts.server.RequestStart(error)) {
    Show(parts.messages, "serverControlFailedMessage", ServerControlFailureText(true, error), MessageIcon::Warning);
  }
  if (result != 0) {
    ShowUpgradeFailed(parts, version);
    return false;
  }
  return true;
}

// Says what this account cannot do with the shared files, one box each, before anything reads
// the settings; true when there was something to say.
bool ShowSharedAccessProblems(const StartupParts& parts) {
  if (!parts.sharedAccessProblems) return false;
  common::DatabaseSettings settings;
  const bool read = common::ServerIniFile().ReadDatabaseSettings(settings) != 0;
  const std::vector<std::string> problems =
      parts.sharedAccessProblems(read ? settings.databaseType : -1, read ? settings.database : std::string());
  for (const std::string& problem : problems) {
    Show(parts.messages, "sharedAccessMessage", QString::fromStdString(problem), MessageIcon::Warning);
  }
  return !problems.empty();
}

// accessProblems: a settings file that cannot be read is this login's problem, not a missing
// configuration, so the wizard does not run in its place.
Pass ConnectOnce(const StartupParts& parts, bool& upgraded, bool accessProblems) {
  common::ServerIniFile ini;
  common::DatabaseSettings settings;
  if (ini.ReadDatabaseSettings(settings) == 0) return accessProblems ? Pass::End : Pass::Wizard;
  auto connection = std::make_unique<common::CDBConnect>();
  const int result = connection->Connect(settings.databaseType, settings.database, settings.loginMode, settings.source,
                                         settings.user, settings.password);
  if (result == common::kDbSuccess) {
    std::string version;
    if (connection->GetServerVersion(version) != common::kDbSuccess) return Pass::Wizard;
    if (version == kCurrentVersion) {
      parts.state.DbConnection = std::move(connection);
      return Pass::Connected;
    }
    if (version != kOldVersion) return Pass::Wizard;
    connection.reset();
    // A second "1.0" after an upgrade that reported success would loop for ever.
    if (upgraded) {
      ShowUpgradeFailed(parts, version);
      return Pass::End;
    }
    if (!Upgrade(parts, settings, version)) return Pass::End;
    upgraded = true;
    return Pass::Again;
  }
  if (result == common::kDbUnknownType || result == common::kDbNoSettings) return Pass::Wizard;
  std::string where;
  if (ini.GetDatabaseType() == 1) ini.GetAccessPath(where);
  else ini.GetSqlSource(where);
  const QString text = ConnectionFailureText(ini.GetDatabaseType(), where) + QLatin1Char('\n') +
                       QString::fromLatin1(kReconfigure);
  const MessageAnswer answer = Show(parts.messages, "connectionFailedQuestion", text, MessageIcon::Warning,
                                    MessageButtons::OkCancel, MessageAnswer::Cancel);
  return answer == MessageAnswer::Ok ? Pass::Wizard : Pass::End;
}

}  // namespace

QString ConnectionFailureText(int databaseType, const std::string& where) {
  const QString name = QString::fromStdString(where);
  if (databaseType == 1) {
    return QStringLiteral("Unable to connect to database. The SQLite database engine cannot open the file: %1.\n")
        .arg(name);
  }
  return QStringLiteral(
             "Unable to connect to PostgreSQL: %1,\nPlease check whether the PostgreSQL instance is running and "
             "allows remote connections.")
      .arg(name);
}

std::vector<std::string> ConsoleSharedAccessProblems(int databaseType, const std::string& databaseFile) {
  return common::SharedAccessProblems(platform::sys::SharingSide::kConsole, databaseType, databaseFile);
}

bool ConnectAtStartup(const StartupParts& parts) {
  const bool accessProblems = ShowSharedAccessProblems(parts);
  if (!common::ServerIniFile().Exists()) {
    // A settings file in a folder this login cannot enter looks missing; the wizard would stop
    // the server and then fail to write its configuration.
    if (accessProblems || parts.launcher.ConfigurationWizard() != DialogResult::Finish) return false;
  }
  bool upgraded = false;
  for (int pass = 1;; ++pass) {
    switch (ConnectOnce(parts, upgraded, accessProblems)) {
      case Pass::Connected: return true;
      case Pass::End: return false;
      case Pass::Again: continue;
      case Pass::Wizard: break;
    }
    if (parts.launcher.ConfigurationWizard() == DialogResult::Cancel) return false;
    if (pass >= kMostWizardRuns) {
      Show(parts.messages, "configurationGivenUpMessage", QString::fromLatin1(kReconfigure), MessageIcon::Error);
      return false;
    }
  }
}

}  // namespace korvel::console
