// SPDX-License-Identifier: Apache-2.0
#pragma once
// An AddinLauncher double: records which dialog was asked for, over which owner, and answers
// from a script (with an effect that stands for what the dialog would have done); unscripted
// dialogs answer Cancel. No modal loop runs.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "addin/ui/addin_launcher.h"

namespace korvel::testing {

class RecordingAddinLauncher final : public addin::ui::AddinLauncher {
 public:
  struct Call {
    std::string dialog;  // "SyncPrompt", "ServerDetails", "LoginDetails", "Reconfig", "FolderAccess",
                         // "ConfigWizard", "SettingsSheet"
    QPointer<QWidget> owner;
    QString text;        // the prompt's folder text
    std::int32_t folderId = 0;
  };
  using Effect = std::function<void()>;

  // The next answers of one dialog, in order.
  void Answer(const std::string& dialog, bool ok, Effect effect = {}) { script_.push_back({dialog, ok, {}, effect}); }
  void AnswerPrompt(addin::SyncPromptAnswer answer, Effect effect = {}) {
    script_.push_back({"SyncPrompt", true, answer, effect});
  }

  addin::SyncPromptAnswer SyncPrompt(QWidget* owner, const QString& folderText) override {
    Record({"SyncPrompt", owner, folderText, 0});
    const Scripted next = Next("SyncPrompt");
    return next.ok ? next.prompt : addin::SyncPromptAnswer{};
  }
  bool ServerDetails(QWidget* owner) override { return Ok("ServerDetails", owner); }
  bool LoginDetails(QWidget* owner) override { return Ok("LoginDetails", owner); }
  bool Reconfig(QWidget* owner) override { return Ok("Reconfig", owner); }
  bool FolderAccess(QWidget* owner, addin::CServerConnection& connection, std::int32_t folderId) override {
    lastConnection = &connection;
    Record({"FolderAccess", owner, {}, folderId});
    return Next("FolderAccess").ok;
  }
  bool ConfigWizard(QWidget* owner) override { return Ok("ConfigWizard", owner); }
  void SettingsSheet(QWidget* owner) override { Ok("SettingsSheet", owner); }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<std::string> dialogs() const {
    std::vector<std::string> names;
    for (const Call& call : calls_) names.push_back(call.dialog);
    return names;
  }
  void Clear() { calls_.clear(); }
  // Runs in each call before it answers (e.g. to tear the port down while a dialog is "open").
  std::function<void(const Call&)> onCall;
  // The connection the folder access dialog was given (valid only during that call).
  addin::CServerConnection* lastConnection = nullptr;

 private:
  struct Scripted {
    std::string dialog;
    bool ok = false;
    addin::SyncPromptAnswer prompt;
    Effect effect;
  };
  void Record(Call call) {
    calls_.push_back(call);
    if (onCall) onCall(calls_.back());
  }
  Scripted Next(const std::string& dialog) {
    for (auto it = script_.begin(); it != script_.end(); ++it) {
      if (it->dialog != dialog) continue;
      Scripted next = *it;
      script_.erase(it);
      if (next.effect) next.effect();
      return next;
    }
    return {};
  }
  bool Ok(const std::string& dialog, QWidget* owner) {
    Record({dialog, owner, {}, 0});
    return Next(dialog).ok;
  }

  std::deque<Scripted> script_;
  std::vector<Call> calls_;
};

}  // namespace korvel::testing
