// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/configuration_apply.h"

#include <cstdlib>

#include "common/admin_data/db_connect.h"
#include "common/admin_data/support_contact.h"
#include "common/paths.h"
#include "common/schema/cdb.h"
#include "common/schema/schema_tables.h"
#include "common/settings/server_ini_file.h"

namespace korvel::console {

namespace {

using common::ui::MessageAnswer;

// Carries out the chosen database setup: settles which database to use, then stores the settings.
// Run calls PrepareSqlite or PreparePostgres, which decide the database name and the create flag,
// and calls WriteSettings last, so a refusal or failure before it writes no settings. An existing
// database goes through AdoptExisting, which accepts it, has it upgraded or tells the caller to
// make room for a new one. A step that returns false stops the run, and Fail keeps the reason. The
// create flag is not acted on here but stored with the settings.
constexpr char kUpgradableVersion[] = "1.0";
constexpr char kDefaultPostgresName[] = "Korvel_001";
// Bounds the search for a free database name.
constexpr int kMostNameTries = 1000;

const char kExistingNote[] =
    "\n\nNote: This will use the original settings saved in database and the choice of Saving Method for "
    "KorvelHost Data will be disregarded.";

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString SchemaVersion() { return QString::fromUtf8(common::kSchemaVersion.data(), common::kSchemaVersion.size()); }

}  // namespace

ConfigurationApply::ConfigurationApply(const ConfigurationChoices& choices, DialogMessages& messages,
                                       StatusLine status)
    : choices_(choices), messages_(messages), status_(std::move(status)) {}

// The result is false in every case, so a step can record its reason and stop in one statement. An
// empty text stands for a No from the person, where there is no error to report.
bool ConfigurationApply::Fail(const QString& text) {
  error_ = text;
  return false;
}

bool ConfigurationApply::Run() {
  error_.clear();
  bool create = true;
  std::string database;
  if (choices_.databaseType == platform::db::kDatabaseTypeSqlite) {
    // The parts are simply concatenated, so the default path relies on GetDataFolder ending in a
    // separator.
    database = choices_.sqlitePath.empty() ? common::GetDataFolder() + "Korvel.db" : choices_.sqlitePath;
    if (!PrepareSqlite(database, create)) return false;
  } else {
    common::ServerIniFile().GetSqlDatabaseName(database);
    // A name already in the settings is tried first; the default serves only when there is none.
    if (database.empty()) database = kDefaultPostgresName;
    // PreparePostgres takes the name by reference and may replace it; the new name must reach
    // WriteSettings.
    if (!PreparePostgres(database, create)) return false;
  }
  status_(QObject::tr("Applying user settings..."));
  if (!WriteSettings(database, create)) return false;
  // Set only after the settings were written, so a failed run leaves the earlier value in place.
  database_ = database;
  return true;
}

// Uses a connection of its own and disconnects before returning, so it does not stay open while
// the caller upgrades or moves the database. A failed connection and an unreadable version both
// give nullopt.
std::optional<std::string> ConfigurationApply::ReadVersion(const std::string& database) const {
  common::CDBConnect probe;
  if (probe.Connect(choices_.databaseType, database, choices_.loginMode, choices_.source, choices_.user,
                    choices_.password) != common::kDbSuccess) {
    return std::nullopt;
  }
  std::string version;
  const int read = probe.GetServerVersion(version);
  probe.DisConnect();
  if (read != common::kDbSuccess) return std::nullopt;
  return version;
}

// False ends the whole run. True with create false means the database is used, as it is or
// upgraded; true with chooseAnother set means the caller must make room for a new one. For a
// database of version "1.0", Yes leads to UpgradeInPlace, while No stops the run without reaching
// the replacement question.
bool ConfigurationApply::AdoptExisting(const std::string& database, bool& create, bool& chooseAnother) {
  status_(QObject::tr("Opening existing database..."));
  create = false;
  chooseAnother = false;
  const std::optional<std::string> version = ReadVersion(database);
  // The current version is tested first, so a database that already fits is taken without a
  // further question.
  if (version && *version == common::kSchemaVersion) return true;
  if (version && *version == kUpgradableVersion) {
    const bool upgrade = messages_.AskYesNo(
        QStringLiteral("upgradeDatabaseQuestion"),
        QObject::tr("The existing Korvel database is of version %1. Korvel Administrator can upgrade it to version "
                    "%2 in place, keeping all its users, groups, folders and items.\n\nWould you like to upgrade "
                    "it?")
            .arg(QString::fromLatin1(kUpgradableVersion), SchemaVersion()),
        MessageAnswer::Yes);
    return upgrade ? UpgradeInPlace(database) : Fail(QString());
  }
  // Another version (or none that can be read): only a new database under its name helps.
  const QString engine = choices_.databaseType == platform::db::kDatabaseTypeSqlite ? QStringLiteral("SQLite")
                                                                                   : QStringLiteral("PostgreSQL");
  if (!messages_.AskYesNo(QStringLiteral("versionMismatchQuestion"),
                          QObject::tr("The expect version of Korvel database doesn't match the existing one on\n%1. "
                                      "Korvel Administrator can back up the existing database\nand create a new "
                                      "database automatically. Would you like to continue?")
                              .arg(engine),
                          MessageAnswer::No)) {
    return Fail(QString());
  }
  create = true;
  chooseAnother = true;
  return true;
}

// ModifyDBTable returns 0 on success. A failure stops the run instead of falling back to a new
// database.
bool ConfigurationApply::UpgradeInPlace(const std::string& database) {
  common::CDB upgrade;
  if (upgrade.ModifyDBTable(choices_.databaseType, database, choices_.loginMode, choices_.source, choices_.user,
                            choices_.password) == 0) {
    return true;
  }
  // The reason is appended after arg() has run, so a percent sign in it cannot be taken for a
  // placeholder.
  const QString text = QObject::tr("Upgrade database from version %1 to %2 failed, please contact us for help: %3.")
                           .arg(QString::fromLatin1(kUpgradableVersion), SchemaVersion(),
                                Text(common::GetSupportAddress())) +
                       QStringLiteral("\n\n") + Text(upgrade.TakeLastErrorText());
  messages_.Warning(QStringLiteral("upgradeFailedMessage"), text);
  return Fail(text);
}

// No to the first question does not cancel: the existing file is moved aside and a new database is
// to take its path. The run stops only if AdoptExisting returns false or the move fails.
bool ConfigurationApply::PrepareSqlite(const std::string& path, bool& create) {
  create = true;
  if (!common::PathExists(path)) return true;
  const bool use = messages_.AskYesNo(
      QStringLiteral("useExistingDatabaseQuestion"),
      QObject::tr("You are choosing an existing Korvel database file, would you like to use it?   ") +
          QObject::tr(kExistingNote),
      MessageAnswer::No);
  if (use) {
    bool chooseAnother = false;
    if (!AdoptExisting(path, create, chooseAnother)) return false;
    if (!chooseAnother) return true;
  }
  // The file is kept under a backup name, and a new database is made under its own.
  common::CDB mover;
  // Stopping here keeps the settings from asking for a new database at a path that is still
  // occupied.
  if (mover.ModifyDB(path) != 0) {
    const QString text =
        QObject::tr("You are trying to open a new version of Korvel database which the current\nversion of Korvel "
                    "Administrator doesn't support. Please update the Korvel Administrator first.") +
        QStringLiteral("\n\n") + Text(mover.TakeLastErrorText());
    messages_.Warning(QStringLiteral("cannotMoveDatabaseMessage"), text);
    return Fail(text);
  }
  create = true;
  return true;
}

// The name is both input and output. Unlike the SQLite file, an existing database is not moved;
// the new one gets another name and the old one keeps its own.
bool ConfigurationApply::PreparePostgres(std::string& name, bool& create) {
  create = true;
  common::CDB probe;
  const int exists = probe.IsExist(choices_.loginMode, choices_.source, name, choices_.user, choices_.password);
  if (exists == 0) return true;
  // IsExist gives 0 for a free name and 1 for a taken one; other values are errors, explained by
  // the probe's text.
  if (exists != 1) {
    const QString text = QObject::tr(
                             "Korvel Administrator failed to initialize the database on PostgreSQL.\nThis will "
                             "prevent this computer running Korvel Service. If this problem\nstill presists, you may "
                             "need to re-install the Korvel Server.\n\nPlease contact us about this situation after "
                             "reviewing the following\nerror message: %1")
                             .arg(Text(probe.TakeLastErrorText()));
    messages_.Warning(QStringLiteral("initializeFailedMessage"), text);
    return Fail(text);
  }
  const bool use = messages_.AskYesNo(
      QStringLiteral("useExistingDatabaseQuestion"),
      QObject::tr("The Korvel database %1 already exists on the PostgreSQL server: %2, would you like to use it?   ")
              .arg(Text(name), Text(choices_.source)) +
          QObject::tr(kExistingNote),
      MessageAnswer::No);
  if (use) {
    bool chooseAnother = false;
    if (!AdoptExisting(name, create, chooseAnother)) return false;
    if (!chooseAnother) return true;
  }
  create = true;
  return NextFreeName(name);
}

// Counts up from the number after the first underscore and asks the server about each candidate
// until one is free. The name passed in is not tried again: "Korvel_001" reads as 1, so the first
// candidate is "Korvel_002". A name without an underscore counts as 0 and leads to "Korvel_001".
bool ConfigurationApply::NextFreeName(std::string& name) {
  for (int tries = 0; tries < kMostNameTries; ++tries) {
    const std::size_t underscore = name.find('_');
    const int number = underscore == std::string::npos ? 0 : std::atoi(name.c_str() + underscore + 1);
    // The two zeros are fixed text, not padding: "Korvel_009" is followed by "Korvel_0010", which
    // reads back as 10 on the next pass.
    name = "Korvel_00" + std::to_string(number + 1);
    common::CDB probe;
    const int exists = probe.IsExist(choices_.loginMode, choices_.source, name, choices_.user, choices_.password);
    if (exists == 0) return true;
    if (exists != 1) {
      const QString text = QObject::tr("The PostgreSQL server cannot be asked for its databases: %1")
                               .arg(Text(probe.TakeLastErrorText()));
      messages_.Warning(QStringLiteral("initializeFailedMessage"), text);
      return Fail(text);
    }
  }
  return Fail(QObject::tr("No free database name was found."));
}

bool ConfigurationApply::WriteSettings(const std::string& database, bool create) {
  const bool sqlite = choices_.databaseType == platform::db::kDatabaseTypeSqlite;
  const std::string dataFolder = choices_.dataFolder.empty() ? common::GetDataFolder() : choices_.dataFolder;
  common::ServerIniFile ini;
  // For SQLite the login mode is written as 0 and the source, user and password as empty, whatever
  // the choices still hold from the PostgreSQL side.
  const int written =
      ini.WriteDatabaseSettings(choices_.databaseType, create ? 1 : 0, choices_.itemsInDatabase ? 1 : 0, dataFolder,
                                database, sqlite ? 0 : choices_.loginMode, sqlite ? std::string() : choices_.source,
                                sqlite ? std::string() : choices_.user, sqlite ? std::string() : choices_.password);
  if (written == 0) return true;
  // The reason is taken before Delete runs on the same object, so the message reports the failed
  // write.
  const QString reason = Text(ini.TakeErrorText());
  ini.Delete();
  const QString tail = QObject::tr(
      "This will prevent this computer running Korvel Service. If this problem\nstill presists, you may need to "
      "re-install the Korvel Server.\n\nPlease contact us about this situation after reviewing the following\n"
      "error message: ");
  const QString text =
      sqlite ? QObject::tr("Korvel Administrator failed to initialize the database: %1 \n\n").arg(Text(database)) +
                   tail + reason
             : QObject::tr("Korvel Administrator failed to initialize the database on PostgreSQL.\n") + tail + reason;
  messages_.Warning(QStringLiteral("initializeFailedMessage"), text);
  return Fail(text);
}

}  // namespace korvel::console
