// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/group_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/admin_data/db_result.h"
#include "common/names.h"
#include "common/sql_text.h"
#include "console/dialogs/console_icons.h"
#include "console/dialogs/console_texts.h"

namespace korvel::console {
namespace {

// Edits one group: its name, its description and the users in it. Load reads these and keeps them
// as the loaded values; IsModified compares the fields with them, and that decides whether OK is
// enabled. Save checks the name, writes the group row, then has SaveMembers write the differences
// in membership. The loaded values move forward with each successful write, so after a failure the
// next save continues from what is already stored.
constexpr int kTextLimit = 255;

// Keeps a multi-line field to limit characters, as a line edit's maximum length does.
void LimitLength(QPlainTextEdit* edit, int limit) {
  // setPlainText emits textChanged again, so this runs a second time and returns at the length
  // check. It also puts the cursor at the start, hence the move to the end.
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
    const QString text = edit->toPlainText();
    if (text.size() <= limit) return;
    edit->setPlainText(text.left(limit));
    edit->moveCursor(QTextCursor::End);
  });
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

CNewGroup::CNewGroup(ConsoleContext& context, std::int32_t groupId, QWidget* parent)
    : ConsoleDialog(context, parent), groupId_(groupId) {
  setObjectName(QStringLiteral("317"));
  setWindowTitle(IsNewGroup() ? tr("New Group") : tr("Edit Group"));
  setWindowIcon(ConsoleIcon(ConsoleImage::Group));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("1000"));
  name_->setMaxLength(kTextLimit);
  RefuseNameCharacters(name_);
  auto* nameLabel = new QLabel(tr("&Name:"), this);
  nameLabel->setBuddy(name_);
  description_ = new QPlainTextEdit(this);
  description_->setObjectName(QStringLiteral("1001"));
  description_->setTabChangesFocus(true);
  description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 4);
  LimitLength(description_, kTextLimit);
  auto* descriptionLabel = new QLabel(tr("&Description:"), this);
  descriptionLabel->setBuddy(description_);
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(MakeRequiredMark(this, QStringLiteral("1004")), 0, 2);
  grid->addWidget(descriptionLabel, 1, 0, Qt::AlignTop);
  grid->addWidget(description_, 1, 1);
  layout->addLayout(grid);
  members_ = new UserListEditor({tr("&Users:"), tr("Member &list:"), tr("User Name"), QStringLiteral("1014"),
                                 QStringLiteral("1015"), QStringLiteral("1016")},
                                this);
  layout->addWidget(members_, 1);
  AddButtonRow(layout);

  connect(name_, &QLineEdit::textChanged, this, &CNewGroup::UpdateOk);
  connect(description_, &QPlainTextEdit::textChanged, this, &CNewGroup::UpdateOk);
  connect(members_, &UserListEditor::changed, this, &CNewGroup::UpdateOk);
}

// The database is read into locals first, so a failed read leaves the fields and the loaded values
// untouched. A new group skips the group reads and starts with empty texts and no members.
bool CNewGroup::Load() {
  auto& db = Db();
  common::IdNameMap members;
  common::IdNameMap users;
  std::string name;
  std::string description;
  if (!IsNewGroup()) {
    const int read = db.GetGroupFromID(groupId_, name, description);
    if (read == common::kDbNoRows) {
      messages().Warning(QStringLiteral("groupGoneMessage"), tr("This group no longer exists."));
      return false;
    }
    // The members are read once the group itself was found. For them just kDbFailure counts as an
    // error; any other result, kDbNoRows included, is accepted.
    if (read != common::kDbSuccess || db.GetUserFromGroup(groupId_, members) == common::kDbFailure) {
      messages().CannotConnect();
      return false;
    }
  }
  if (db.GetUsers(users) == common::kDbFailure) {
    messages().CannotConnect();
    return false;
  }
  {
    // Without the blockers, filling the fields would run UpdateOk while the loaded values are not
    // yet set; the call below does it once they are.
    const QSignalBlocker quietName(name_);
    const QSignalBlocker quietDescription(description_);
    name_->setText(QString::fromStdString(name));
    description_->setPlainText(QString::fromStdString(description));
  }
  loadedName_ = name;
  loadedDescription_ = description;
  members_->Fill(members, users);
  for (const auto& [id, member] : members) loadedMembers_.insert(id);
  UpdateOk();
  name_->setFocus();
  return true;
}

bool CNewGroup::IsModified() const {
  // Blanks at the ends are never stored, so they change nothing.
  return common::TrimWhiteSpace(Utf8(name_->text())) != loadedName_ ||
         common::TrimWhiteSpace(Utf8(description_->toPlainText())) != loadedDescription_ ||
         members_->Listed() != loadedMembers_;
}

void CNewGroup::UpdateOk() { okButton()->setEnabled(IsModified()); }

bool CNewGroup::Save() {
  const std::string name = common::TrimWhiteSpace(Utf8(name_->text()));
  const std::string description = Utf8(description_->toPlainText());
  const QString field = tr("Group Name");
  // The name is trimmed before this check, so one made of blanks alone counts as missing.
  if (name.empty()) {
    messages().FieldBalloon(name_, field, PleaseEnterText(field));
    return false;
  }
  if (!common::IsValidName(name)) {
    messages().FieldBalloon(name_, field, InvalidNameText(field));
    return false;
  }
  auto& db = Db();
  // Read before groupId_ is overwritten, because the tree is told at the end whether the group was
  // added or changed.
  const bool added = IsNewGroup();
  std::int32_t id = groupId_;
  const int result = added ? db.NewGroup(id, name, description)
                           : db.UpdateGroup(groupId_, name, description, name != loadedName_);
  // Returning here leaves groupId_ and the loaded values alone, so the next OK tries the same add
  // or update with the corrected name.
  if (result == common::kDbNameUsed) {
    messages().FieldBalloon(name_, field, NameInUseText(field));
    return false;
  }
  if (result != common::kDbSuccess) {
    messages().DatabaseError();
    return false;
  }
  // The group row holds what the dialog shows; from here on the dialog edits that group.
  groupId_ = id;
  loadedName_ = name;
  // Trimmed because IsModified trims the field before comparing; otherwise blanks at the ends
  // would keep OK enabled.
  loadedDescription_ = common::TrimWhiteSpace(description);
  const bool saved = SaveMembers();
  // The tree shows the group's page again: told once the members are written, and also when
  // one failed, since the group itself exists now.
  context().state.SelectedGroupId = id;
  context().state.SelectedGroupName = name;
  context().shell.UpdateTree(added ? update::kGroupAdded : update::kGroupChanged);
  UpdateOk();
  return saved;
}

// Writes the difference between the loaded and the listed members, removals first, and records
// each success in loadedMembers_ at once. With 1, 2, 3 loaded and 2, 3, 4 listed, user 1 is
// deleted and 4 added; if adding 4 fails, the set holds 2 and 3, and the next save writes just the
// 4.
bool CNewGroup::SaveMembers() {
  auto& db = Db();
  const std::set<std::int32_t> listed = members_->Listed();
  for (auto member = loadedMembers_.begin(); member != loadedMembers_.end();) {
    if (listed.contains(*member)) {
      ++member;
      continue;
    }
    if (db.DeleteUserMapGroup(groupId_, *member) != common::kDbSuccess) {
      messages().DatabaseError();
      return false;
    }
    // erase returns the next iterator; the erased one must not be advanced.
    member = loadedMembers_.erase(member);
  }
  for (const std::int32_t userId : listed) {
    if (loadedMembers_.contains(userId)) continue;
    if (db.NewUserMapGroup(groupId_, userId) != common::kDbSuccess) {
      messages().DatabaseError();
      return false;
    }
    loadedMembers_.insert(userId);
  }
  return true;
}

QString CNewGroup::HelpTopic() const {
  return IsNewGroup() ? QStringLiteral("administrator/Groups/adding_group.html")
                      : QStringLiteral("administrator/Groups/group_details_view.html");
}

}  // namespace korvel::console
