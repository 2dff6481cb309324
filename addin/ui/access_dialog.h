// SPDX-License-Identifier: Apache-2.0
#pragma once
// CAccess ("Access"): the owner of a shared folder grants other users access to it. It lists
// the users who have access with their levels, offers the others in a drop-down, and on OK
// sends one SetFolderAccess per user whose level changed, on a connection the caller opened and
// logged in.
//
// Three lists of (user name, level text): initial (every other user as the server had him when
// the dialog opened), granted (the list view) and available (the drop-down). Remove puts a user
// back into available as he was at the start when the start gave him nothing (so removing a
// user that had "None" or no right sends nothing and never widens access), and as "NotDefine"
// when he was granted at the start (which removes his right). A SetFolderAccess that fails is
// reported in a box; the dialog stays open with what succeeded taken as the new start, so OK
// tries again only what failed.
//
// Thread rule: UI thread only; the connection is used only while the dialog is open. Open it
// through AddinLauncher::FolderAccess.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "addin/server_connection.h"
#include "addin/server_records.h"
#include "addin/ui/addin_ui_context.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace korvel::addin::ui {

struct AccessPair {
  std::string name;
  std::string level;  // the level's text
};

class CAccess final : public QDialog {
 public:
  CAccess(AddinUiContext& context, CServerConnection& connection, std::int32_t folderId, QWidget* parent = nullptr);

  // Reads the users and their levels from the server and fills the lists: 0, or the status of
  // a failed user list (the dialog should not be shown then).
  int Load();

  const std::vector<AccessPair>& initial() const { return initial_; }
  const std::vector<AccessPair>& granted() const { return granted_; }
  const std::vector<AccessPair>& available() const { return available_; }

 protected:
  void accept() override;

 private:
  void OnAdd();
  void OnRemove();
  void OnLevelChosen();
  void RefreshUserBox();
  void RefreshRemove();
  const AccessPair* Initial(const std::string& name) const;

  AddinUiContext& context_;
  CServerConnection& connection_;
  std::int32_t folderId_;
  std::vector<UserListEntry> users_;
  std::vector<AccessPair> initial_;
  std::vector<AccessPair> granted_;
  std::vector<AccessPair> available_;
  QComboBox* user_ = nullptr;
  QComboBox* level_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
};

}  // namespace korvel::addin::ui
