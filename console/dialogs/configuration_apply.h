// SPDX-License-Identifier: Apache-2.0
#pragma once
// The database step of the configuration wizard's last page, run after a server has been
// stopped: an existing database is used (after a question), upgraded in place from "1.0" (after
// a question; nothing is copied or lost), or, for a version this console does not know, moved
// aside to a backup before a new one is made under its name (after a question); otherwise a new
// database is made. Then KorvelServer.ini is written; when that fails it is removed again, so that
// the next start runs the wizard again.
//
// Thread rule: UI thread only; questions and failures go through the dialog's messages.
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "console/dialogs/configuration_choices.h"
#include "console/dialogs/dialog_messages.h"

namespace korvel::console {

class ConfigurationApply {
 public:
  using StatusLine = std::function<void(const QString&)>;

  ConfigurationApply(const ConfigurationChoices& choices, DialogMessages& messages, StatusLine status);

  // True when the settings file now names a database of the current version. After a failure
  // ErrorText says why (empty when the person chose to stop).
  bool Run();
  const QString& ErrorText() const { return error_; }
  // The SQLite file or PostgreSQL database the settings file names after a successful Run.
  const std::string& Database() const { return database_; }

 private:
  // The file's or database's schema version; nothing when it cannot be opened or read.
  std::optional<std::string> ReadVersion(const std::string& database) const;
  // Asks about an existing database of the current, the upgradable or another version.
  // create: whether a new database is to be made; proceed false: stop without making one.
  bool AdoptExisting(const std::string& database, bool& create, bool& chooseAnother);
  bool UpgradeInPlace(const std::string& database);
  bool PrepareSqlite(const std::string& path, bool& create);
  bool PreparePostgres(std::string& name, bool& create);
  bool NextFreeName(std::string& name);
  bool WriteSettings(const std::string& database, bool create);
  bool Fail(const QString& text);

  const ConfigurationChoices& choices_;
  DialogMessages& messages_;
  StatusLine status_;
  QString error_;
  std::string database_;
};

}  // namespace korvel::console
