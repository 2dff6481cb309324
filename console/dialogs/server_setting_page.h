// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the five pages of the server settings sheet share: each shows some columns of the
// Settings row (and some keys of KorvelServer.ini), keeps a modified flag that the person's own
// changes set, checks its fields and saves itself.
//
// Thread rule: UI thread only.
#include <QString>
#include <QWidget>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/console_context.h"
#include "console/dialogs/dialog_messages.h"

namespace korvel::console {

class ServerSettingPage : public QWidget {
 public:
  bool IsModified() const { return modified_; }

  // Shows the record's values; the modified flag is cleared (unless the page changes a value
  // it cannot show as stored, and says so).
  void Load(const common::SettingsRecord& record);
  // True when every field holds a value the page can save; otherwise a balloon names the first
  // field that does not (the page must be on screen).
  virtual bool Check() { return true; }
  // Puts the page's values into record and writes them (and its settings-file keys). False
  // after a failure, which the page has shown; the flag is cleared after a save.
  bool Save(common::SettingsRecord& record);
  virtual QString HelpTopic() const = 0;

 protected:
  ServerSettingPage(ConsoleContext& context, DialogMessages& messages, const QString& objectName, QWidget* parent);

  virtual void Fill(const common::SettingsRecord& record) = 0;
  virtual void Store(common::SettingsRecord& record) const = 0;
  // The UpdateSetting page number of the page's columns.
  virtual int Columns() const = 0;
  // What the page writes after its columns; false after a failure it has shown.
  virtual bool AfterColumns(const common::SettingsRecord& /*record*/) { return true; }

  // Sets the flag for a change the person made (not while the page is being filled).
  void MarkModified() {
    if (!filling_) modified_ = true;
  }
  void MarkModifiedWhileFilling() { modified_ = true; }
  // A warning about a settings file that could not be written.
  void FileWriteFailed(const std::string& path, const std::string& reason);

  ConsoleContext& context_;
  DialogMessages& messages_;

 private:
  bool modified_ = false;
  bool filling_ = false;
};

}  // namespace korvel::console
