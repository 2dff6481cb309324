// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/folder_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "common/admin_data/db_result.h"
#include "common/names.h"
#include "common/sql_text.h"
#include "console/dialogs/console_icons.h"
#include "console/dialogs/console_texts.h"
#include "console/dialogs/folder_rights.h"
#include "console/dialogs/level_box.h"

namespace korvel::console {
namespace {

// Edits one folder together with the rights users and groups have on it. Load fills the fields and
// keeps what it read as baselines; the handlers then move holders between the candidate box and
// the rights list, and IsModified compares the fields and rows with the baselines to enable OK. A
// row's image number carries both the holder's kind and whether the right is inherited. Save
// writes the folder first, because the rights need its id, then the rights, and tells the tree
// after both.
constexpr int kNameLimit = 255;
// Serves as the id of the "[Select type...]" entry and as the answer of ChosenType when no entry
// is current, so one test in Save refuses both.
constexpr std::int32_t kNoType = -1;
constexpr std::int32_t kUserKind = 0;
constexpr std::int32_t kGroupKind = 1;

// The folder types, by the value written to the database; each text has a leading blank.
constexpr std::array<const char*, 6> kFolderTypes{" Mail", " Calendar", " Contact", " Task", " Journal", " Note"};

// The folder reads of GetFolderFromID.
constexpr int kChildrenOf = 1;
constexpr int kTopOfOwner = 3;
constexpr int kTopPublic = 4;

// Every image other than the two group images counts as a user.
std::int32_t KindOfImage(int image) {
  return image == CNewPublicFolder::kGroupImage || image == CNewPublicFolder::kInheritedGroupImage ? kGroupKind
                                                                                                   : kUserKind;
}
bool IsInheritedImage(int image) {
  return image == CNewPublicFolder::kInheritedUserImage || image == CNewPublicFolder::kInheritedGroupImage;
}
std::int32_t KindOfEntry(const common::FolderAccessEntry& entry) { return entry.ScrType == 0 ? kUserKind : kGroupKind; }

// The parent picker draws the folder image (0) and the six type images (1 to 6).
int ParentImage(std::int32_t folderType) { return folderType >= 0 && folderType < 6 ? folderType + 1 : 0; }

}  // namespace

// Any negative owner becomes -1, so later comparisons and database calls see one value for a
// public folder.
CNewPublicFolder::CNewPublicFolder(ConsoleContext& context, std::int32_t ownerUserId, std::int32_t folderId,
                                   QWidget* parent)
    : ConsoleDialog(context, parent), owner_(ownerUserId < 0 ? -1 : ownerUserId), folderId_(folderId) {
  setObjectName(QStringLiteral("321"));
  setWindowIcon(ConsoleIcon(ConsoleImage::Folders));
  // The order here fixes the image numbers: user 0, group 1, folder 2, the six types 3 to 8,
  // inherited user 9 and inherited group 10. The image constants of the class have to agree with
  // it, so a new image belongs at the end.
  images_ = {ConsoleIcon(ConsoleImage::User), ConsoleIcon(ConsoleImage::Group), ConsoleIcon(ConsoleImage::Folders)};
  parentImages_ = {ConsoleIcon(ConsoleImage::Folders)};
  for (std::int32_t type = 0; type < 6; ++type) {
    images_.push_back(ConsoleIcon(FolderTypeImage(type)));
    parentImages_.push_back(ConsoleIcon(FolderTypeImage(type)));
  }
  images_.push_back(ConsoleIcon(ConsoleImage::InheritedUserRight));
  images_.push_back(ConsoleIcon(ConsoleImage::InheritedGroupRight));

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto addRow = [&](int row, const QString& label, QWidget* field, const QString& star) {
    auto* text = new QLabel(label, this);
    text->setBuddy(field);
    grid->addWidget(text, row, 0);
    grid->addWidget(field, row, 1);
    if (!star.isEmpty()) grid->addWidget(MakeRequiredMark(this, star), row, 2);
  };
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("1000"));
  name_->setMaxLength(kNameLimit);
  RefuseNameCharacters(name_);
  type_ = new CMyComboBox(this);
  type_->setObjectName(QStringLiteral("1016"));
  type_->SetImageList(&images_);
  parent_ = new CMyComboBoxTree(this);
  parent_->setObjectName(QStringLiteral("1017"));
  parent_->SetImageList(&parentImages_);
  addRow(0, tr("&Name:"), name_, QStringLiteral("1004"));
  addRow(1, tr("&Type:"), type_, QStringLiteral("1005"));
  addRow(2, tr("&Parent:"), parent_, QString());
  inherit_ = new QCheckBox(tr("&Inherit access from parent"), this);
  inherit_->setObjectName(QStringLiteral("1021"));
  grid->addWidget(inherit_, 3, 1);
  layout->addLayout(grid);

  LevelPickerNames names{QStringLiteral("1018"), QStringLiteral("1014"), QStringLiteral("1020"),
                         QStringLiteral("1015")};
  names.nameWidth = 120;
  names.selection = QAbstractItemView::SingleSelection;
  names.listLabel = tr("Rights of us&ers and groups:");
  const LevelPicker picker = MakeLevelPicker(this, layout, images_, names);
  holders_ = picker.holders;
  level_ = picker.level;
  add_ = picker.add;
  list_ = picker.list;
  remove_ = picker.remove;
  AddButtonRow(layout);

  connect(name_, &QLineEdit::textChanged, this, &CNewPublicFolder::UpdateOk);
  connect(type_, &QComboBox::currentIndexChanged, this, &CNewPublicFolder::UpdateOk);
  connect(parent_, &QComboBox::currentIndexChanged, this, &CNewPublicFolder::OnParentChanged);
  // clicked comes from the person and not from setChecked(), so Load can set the box without
  // moving any rows.
  connect(inherit_, &QCheckBox::clicked, this, &CNewPublicFolder::OnInheritClicked);
  connect(add_, &QPushButton::clicked, this, &CNewPublicFolder::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CNewPublicFolder::OnRemove);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CNewPublicFolder::OnSelectionChanged);
  // activated is likewise sent only for a choice by the person. Showing a selected row's level in
  // the box therefore does not write that level back to the row.
  connect(level_, &QComboBox::activated, this, &CNewPublicFolder::OnLevelChanged);
}

// The order matters: the rights are shown before the candidates are filled, since a holder with a
// row is left out there, and the row baseline is taken once the list is complete. False means that
// a message was shown and the dialog is not ready for use.
bool CNewPublicFolder::Load() {
  auto& db = Db();
  std::int32_t parentToSelect = 0;
  if (IsNewFolder()) {
    setWindowTitle(IsPublic() ? tr("New Public Folder") : tr("New Personal Folder"));
    type_->AddEntry(QStringLiteral(" [Select type...]"), {.image = kFolderImage, .id = kNoType});
    for (std::int32_t type = 0; type < 6; ++type) {
      type_->AddEntry(QString::fromLatin1(kFolderTypes[static_cast<std::size_t>(type)]),
                      {.image = kFirstTypeImage + type, .id = type});
    }
    type_->setCurrentIndex(0);
    // A new folder starts under the folder selected in the console. FillParents falls back to the
    // top level when the picker does not hold that folder.
    if (context().state.SelectedFolderId > 0) parentToSelect = context().state.SelectedFolderId;
  } else {
    setWindowTitle(IsPublic() ? tr("Edit Public Folder") : tr("Edit Personal Folder"));
    std::int32_t system = 0;
    std::int32_t parent = 0;
    std::string name;
    std::int32_t type = 0;
    std::int32_t inherit = 0;
    const int read = db.GetFolderFromFolderID(name, type, inherit, folderId_);
    // A missing folder is told apart from a failed read first, so that the person does not get the
    // connection message for it.
    if (read == common::kDbNoRows) {
      messages().Warning(QStringLiteral("folderGoneMessage"), tr("This folder no longer exists."));
      return false;
    }
    if (read != common::kDbSuccess || db.CheckSystemFolder(folderId_, system) == common::kDbFailure ||
        db.GetFolderParentID(folderId_, parent) == common::kDbFailure) {
      messages().CannotConnect();
      return false;
    }
    // A system folder keeps its name and place, while its rights can still be changed.
    name_->setReadOnly(system != 0);
    parent_->setEnabled(system == 0);
    parentAtOpening_ = parent > 0 ? parent : -1;
    parentToSelect = parentAtOpening_;
    const QSignalBlocker quiet(name_);
    name_->setText(QString::fromStdString(name));
    // IsModified compares trimmed text, so blanks around a stored name must not count as a change.
    loadedName_ = common::TrimWhiteSpace(name);
    loadedType_ = type;
    const bool knownType = type >= 0 && type < 6;
    // A type outside 0 to 5 is shown without text but keeps its number, so ChosenType still equals
    // loadedType_.
    type_->AddEntry(knownType ? QString::fromLatin1(kFolderTypes[static_cast<std::size_t>(type)]) : QString(),
                    {.image = knownType ? kFirstTypeImage + type : kFolderImage, .id = type});
    type_->setEnabled(false);
    loadedInherit_ = inherit != 0;
    inherit_->setChecked(loadedInherit_);
    if (!LoadRights()) return false;
  }
  if (!FillCandidates() || !FillParents(parentToSelect)) {
    messages().CannotConnect();
    return false;
  }
  // The parent chosen in advance is the baseline of a new folder; leaving it as it is does not
  // count as a change.
  if (IsNewFolder()) parentAtOpening_ = ChosenParent() > 0 ? ChosenParent() : -1;
  // FillParents blocks the picker's signals, so the inherit box has to be brought in line with the
  // parent by hand.
  OnParentChanged();
  loadedRows_ = RowStates();
  UpdateButtons();
  UpdateOk();
  name_->setFocus();
  return true;
}

// Gives the entries new keys of holder id and kind, the form in which the other methods look them
// up. A group whose id happens to equal the owner's is kept, since only the owner's user entry is
// dropped.
common::FolderAccessMap CNewPublicFolder::Listed(const common::FolderAccessMap& read) const {
  common::FolderAccessMap listed;
  for (const auto& [key, entry] : read) {
    // The owner's own right is not the dialog's to show or change.
    if (entry.ScrID == owner_ && KindOfEntry(entry) == kUserKind) continue;
    listed.emplace(common::FolderAccessKey{entry.ScrID, KindOfEntry(entry)}, entry);
  }
  return listed;
}

// The map of the caller is replaced only after a successful read.
bool CNewPublicFolder::ReadRights(common::FolderAccessMap& rights) {
  common::FolderAccessMap read;
  if (Db().GetFolderMapFromFolderID(folderId_, read) == common::kDbFailure) return false;
  rights = Listed(read);
  return true;
}

bool CNewPublicFolder::LoadRights() {
  if (!ReadRights(loaded_)) {
    messages().CannotConnect();
    return false;
  }
  // An entry with OwnRow 0 is shown as inherited, every other one as the folder's own right.
  for (const auto& [key, entry] : loaded_) ShowRight(entry, entry.OwnRow == 0);
  return true;
}

void CNewPublicFolder::ShowRight(const common::FolderAccessEntry& entry, bool inherited) {
  const std::int32_t kind = KindOfEntry(entry);
  const int image = kind == kUserKind ? (inherited ? kInheritedUserImage : kUserImage)
                                      : (inherited ? kInheritedGroupImage : kGroupImage);
  QTreeWidgetItem* row = AddHolderRow(*list_, images_, {entry.ScrID, image, QString::fromStdString(entry.HolderName)},
                                      kind == kUserKind);
  SetRowLevel(*row, entry.AccessLevel);
}

// Needs the rights list filled first: a holder with a row, own or inherited, is left out, so that
// nobody is offered twice. The images passed to FindRow keep a user and a group with the same id
// apart.
bool CNewPublicFolder::FillCandidates() {
  common::IdNameMap users;
  common::IdNameMap groups;
  if (Db().GetUsers(users) == common::kDbFailure || Db().GetGroups(groups) == common::kDbFailure) return false;
  for (const auto& [id, name] : users) {
    if (id == owner_ || FindRow(*list_, id, {kUserImage, kInheritedUserImage})) continue;
    AddCandidate(*holders_, {id, kUserImage, QString::fromStdString(name)}, false);
  }
  for (const auto& [id, name] : groups) {
    if (FindRow(*list_, id, {kGroupImage, kInheritedGroupImage})) continue;
    AddCandidate(*holders_, {id, kGroupImage, QString::fromStdString(name)}, false);
  }
  holders_->setCurrentIndex(holders_->count() > 0 ? 0 : -1);
  return true;
}

bool CNewPublicFolder::FillParents(std::int32_t parentToSelect) {
  const QSignalBlocker quiet(parent_);
  // The top level entry has folder id 0, which ChosenParent turns into -1.
  const int top = parent_->AddItem(-1, 0, tr("[Top Level...]"), 0);
  std::vector<common::FolderRow> roots;
  const int read = IsPublic() ? Db().GetFolderFromID(kTopPublic, 0, roots) : Db().GetFolderFromID(kTopOfOwner, owner_, roots);
  if (read == common::kDbFailure) return false;
  // One set serves all the roots, so a folder that can be reached in two ways is added once, at
  // the place found first.
  std::set<std::int32_t> visited;
  for (const common::FolderRow& root : roots) {
    // The folder itself and everything below it cannot become its parent.
    if (root.ID == folderId_ || !visited.insert(root.ID).second) continue;
    const int key = parent_->AddItem(top, ParentImage(root.FolderType), QString::fromStdString(root.FolderName), root.ID);
    if (!AddChildren(key, root.ID, 1, visited)) return false;
  }
  const int chosen = parentToSelect > 0 ? parent_->FindFolder(parentToSelect) : -1;
  // Entry 0 is the top level. It is chosen when no parent is asked for or the one asked for is not
  // in the tree.
  parent_->setCurrentIndex(chosen > 0 ? chosen : 0);
  return true;
}

// Goes depth first with one database read for each folder added, and adds a parent before its
// children because they need its key. Leaving out the edited folder also leaves out its subtree,
// whose children are not read from there. A failed read at any depth ends the whole filling, and
// Load then refuses to go on with part of a tree.
bool CNewPublicFolder::AddChildren(int parentKey, std::int32_t folderId, int depth, std::set<std::int32_t>& visited) {
  std::vector<common::FolderRow> children;
  if (Db().GetFolderFromID(kChildrenOf, folderId, children) == common::kDbFailure) return false;
  for (const common::FolderRow& child : children) {
    // visited ends a Parent chain that loops.
    if (child.ID == folderId_ || !visited.insert(child.ID).second) continue;
    const int key = parent_->AddItem(parentKey, ParentImage(child.FolderType), QString::fromStdString(child.FolderName),
                                     child.ID);
    if (!AddChildren(key, child.ID, depth + 1, visited)) return false;
  }
  return true;
}

// Turns the top level's 0 into -1, the form parentAtOpening_ has, so that the two can be compared
// directly.
std::int32_t CNewPublicFolder::ChosenParent() const {
  const std::int32_t id = parent_->FolderIdAt(parent_->currentIndex());
  return id > 0 ? id : -1;
}

std::int32_t CNewPublicFolder::ChosenType() const {
  const auto entry = type_->GetEntryData(type_->currentIndex());
  return entry ? entry->id : kNoType;
}

// Sorted, so the order of the rows does not matter: a holder removed and added again with the same
// level compares as unchanged. The image is part of the state, so an inherited right that becomes
// an own right of the same level is a change.
std::vector<CNewPublicFolder::RowState> CNewPublicFolder::RowStates() const {
  std::vector<RowState> rows;
  for (const QTreeWidgetItem* row : Rows(*list_)) {
    const Holder holder = RowHolder(*row);
    rows.emplace_back(holder.id, holder.image, RowLevel(*row));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CNewPublicFolder::IsModified() const {
  const std::string name = common::TrimWhiteSpace(name_->text().toStdString());
  // rightsPending_ keeps OK enabled after a failed write of the rights, when the fields and rows
  // may all equal their baselines.
  return name != loadedName_ || ChosenType() != loadedType_ || ChosenParent() != parentAtOpening_ ||
         inherit_->isChecked() != loadedInherit_ || rightsPending_ || RowStates() != loadedRows_;
}

void CNewPublicFolder::UpdateOk() { okButton()->setEnabled(IsModified()); }

void CNewPublicFolder::UpdateButtons() {
  const bool candidates = holders_->count() > 0;
  holders_->setEnabled(candidates);
  add_->setEnabled(candidates);
  const QTreeWidgetItem* row = list_->currentItem();
  // The current row can be one that is no longer selected, so both are tested. An inherited right
  // comes from the parent and cannot be removed here.
  remove_->setEnabled(row != nullptr && row->isSelected() && !IsInheritedImage(RowHolder(*row).image));
}

void CNewPublicFolder::OnParentChanged() {
  // At the top level there is nothing to inherit. The box is disabled but keeps its check mark,
  // which is why Save tests the parent as well.
  inherit_->setEnabled(ChosenParent() > 0);
  UpdateOk();
}

void CNewPublicFolder::OnAdd() {
  MoveChosenCandidate(*holders_, *list_, images_, kUserImage, AccessChoiceLevel(level_->currentIndex()));
  UpdateButtons();
  UpdateOk();
}

// A folder at the top level inherits nothing: that is a success with the map left empty. After a
// failed read the map is left as it was too.
bool CNewPublicFolder::ReadInherited(common::FolderAccessMap& inherited) {
  const std::int32_t parent = ChosenParent();
  if (parent <= 0) return true;
  common::FolderAccessMap read;
  if (Db().GetFolderMapFromParent(parent, read) == common::kDbFailure) return false;
  inherited = Listed(read);
  return true;
}

void CNewPublicFolder::OnRemove() {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr || IsInheritedImage(RowHolder(*row).image)) return;
  // Copied before the row is handed over, since the holder is still needed below.
  const Holder holder = RowHolder(*row);
  ReturnRowsToCandidates({row}, *holders_, kUserImage);
  // With inheritance on, what the parent gives that holder shows again.
  common::FolderAccessMap inherited;
  // A failed read is reported but does not undo the removal: the map stays empty, so no inherited
  // right is shown.
  if (inherit_->isChecked() && !ReadInherited(inherited)) messages().DatabaseError();
  const auto given = inherited.find({holder.id, KindOfImage(holder.image)});
  if (given != inherited.end()) {
    ShowRight(given->second, true);
    // ReturnRowsToCandidates has just offered this holder again. Now that it has an inherited row,
    // the offer is withdrawn, so that it stands in one place only.
    holders_->removeItem(holders_->FindEntry(holder.id, holder.image));
  }
  holders_->setCurrentIndex(holders_->count() > 0 ? 0 : -1);
  list_->clearSelection();
  UpdateButtons();
  UpdateOk();
}

// Checking the box gives an inherited row to each holder the parent names who is still a
// candidate. Clearing it sends such rows back to the candidates. The folder's own rows stay in
// both cases.
void CNewPublicFolder::OnInheritClicked(bool checked) {
  common::FolderAccessMap inherited;
  if (!ReadInherited(inherited)) {
    messages().DatabaseError();
  } else if (checked) {
    for (const auto& [key, entry] : inherited) {
      const int image = key.second == kUserKind ? kUserImage : kGroupImage;
      const int candidate = holders_->FindEntry(entry.ScrID, image);
      // A holder that is not a candidate usually has a row already, and its own right takes
      // precedence over the parent's.
      if (candidate < 0) continue;
      ShowRight(entry, true);
      holders_->removeItem(candidate);
    }
  } else {
    for (QTreeWidgetItem* row : Rows(*list_)) {
      const Holder holder = RowHolder(*row);
      // A row goes only when it is inherited and the chosen parent gives that holder a right.
      if (!IsInheritedImage(holder.image) || !inherited.contains({holder.id, KindOfImage(holder.image)})) continue;
      const int image = KindOfImage(holder.image) == kUserKind ? kUserImage : kGroupImage;
      AddCandidate(*holders_, {holder.id, image, holder.name}, image == kUserImage);
      // Deleting a QTreeWidgetItem also takes it out of its list; what is needed from it was
      // copied before.
      delete row;
    }
  }
  holders_->setCurrentIndex(holders_->count() > 0 ? 0 : -1);
  UpdateButtons();
  UpdateOk();
}

void CNewPublicFolder::OnSelectionChanged() {
  const QTreeWidgetItem* row = list_->currentItem();
  // The level box serves two purposes: it shows the level of the selected row, and it holds the
  // level for the next holder added.
  if (row != nullptr && row->isSelected()) ShowRowLevel(*level_, *row);
  UpdateButtons();
}

// Without a selected row the choice only counts for the next Add. The level of an inherited row
// can be changed too; its image stays the inherited one, and SaveRights passes both on to
// PlanRightWrites.
void CNewPublicFolder::OnLevelChanged(int index) {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr || !row->isSelected() || index < 0) return;
  SetRowLevel(*row, AccessChoiceLevel(index));
  UpdateOk();
}

// The field checks come first and need no database. The folder and its rights are then written by
// separate calls, so false can also mean that the folder is saved and a right is not.
bool CNewPublicFolder::Save() {
  const std::string name = common::TrimWhiteSpace(name_->text().toStdString());
  const QString nameField = tr("Folder Name");
  if (name.empty()) {
    messages().FieldBalloon(name_, nameField, PleaseEnterText(nameField));
    return false;
  }
  if (ChosenType() == kNoType) {
    messages().FieldBalloon(type_, tr("Folder Type"),
                            QStringLiteral("Please choose the type of folder you wish to create.   "));
    return false;
  }
  if (!common::IsValidName(name)) {
    messages().FieldBalloon(name_, nameField, InvalidNameText(nameField));
    return false;
  }
  const std::int32_t parentId = ChosenParent();
  // The check mark counts only with a parent, since the disabled box keeps it at the top level.
  const bool inherit = parentId > 0 && inherit_->isChecked();
  auto& db = Db();
  auto& state = context().state;
  // Remembered here because folderId_ changes before the tree is told which of the two happened.
  const bool added = IsNewFolder();
  std::int32_t id = folderId_;
  // NewFolder puts the new folder's id into id; for an existing folder id stays folderId_. The
  // last argument of UpdateFolder says whether the trimmed name differs from the loaded one.
  const int result = added ? db.NewFolder(id, name, ChosenType(), parentId, owner_, inherit ? 1 : 0)
                           : db.UpdateFolder(folderId_, owner_, name, parentId, inherit ? 1 : 0, name != loadedName_);
  if (result == common::kDbNameUsed) {
    messages().FieldBalloon(name_, nameField, NameInUseText(nameField));
    return false;
  }
  if (result != common::kDbSuccess) {
    messages().DatabaseError();
    return false;
  }
  if (added) {
    state.FolderChangeKind = parentId > 0 ? folder_change::kAddedUnderParent : folder_change::kAddedAtTop;
  } else {
    // parentAtOpening_ must still hold the old parent here, so it is replaced only after
    // UpdateTree. With 12 at opening, choosing 12 again is a change in place, and choosing the top
    // level (-1) is a move.
    state.FolderChangeKind = parentId == parentAtOpening_ ? folder_change::kChangedSameParent : folder_change::kChangedMoved;
  }
  // The folder row holds what the dialog shows; from here on the dialog edits that folder.
  folderId_ = id;
  // Set before the rights are written: if that fails, the next OK updates this folder and does not
  // create a second one.
  loadedName_ = name;
  loadedType_ = ChosenType();
  const bool saved = SaveRights(inherit);

  // The tree shows the folder's page again: told once the rights are written, and also when
  // one failed, since the folder itself is written.
  state.FolderParentId = parentId;
  // The selection has to be complete before UpdateTree is called, so that the tree finds the saved
  // folder in it.
  state.SelectedFolderName = name;
  state.SelectedFolderId = id;
  state.SelectedFolderType = ChosenType();
  state.SelectedUserId = owner_;
  state.OwnerContext = owner_;
  context().shell.UpdateTree(added ? update::kFolderAdded : update::kFolderChanged);
  parentAtOpening_ = parentId;
  loadedInherit_ = inherit;
  // After a failed right write what was written is read back, so that the next OK starts from
  // the database.
  rightsPending_ = !saved;
  if (!saved && !ReadRights(loaded_)) loaded_.clear();
  // The rows as shown become the baseline even after a failure; then rightsPending_ alone keeps OK
  // enabled.
  loadedRows_ = RowStates();
  UpdateOk();
  return saved;
}

// Turns the rows into a list of single writes and carries them out in order. It uses folderId_, so
// for a new folder it must run after Save has stored the new id there.
bool CNewPublicFolder::SaveRights(bool inherit) {
  common::FolderAccessMap inherited;
  // Without inheritance the map stays empty, and the plan is made as if the parent gave nothing.
  if (inherit && !ReadInherited(inherited)) {
    messages().DatabaseError();
    return false;
  }
  std::vector<ShownRight> shown;
  for (const QTreeWidgetItem* row : Rows(*list_)) {
    const Holder holder = RowHolder(*row);
    shown.push_back({holder.id, KindOfImage(holder.image), RowLevel(*row), IsInheritedImage(holder.image)});
  }
  auto& db = Db();
  for (const RightWrite& write : PlanRightWrites(shown, loaded_, inherited)) {
    // Starts as a failure, so a kind the switch does not handle would stop the saving and not pass
    // as written.
    int result = common::kDbFailure;
    switch (write.kind) {
      case RightWrite::Kind::New:
        result = db.NewFolderIDMapSrcID(write.holderId, write.holderKind, write.level, folderId_);
        break;
      // A stored right is addressed by its routingId. A new one has none yet and is described by
      // holder, kind, level and folder.
      case RightWrite::Kind::Update:
        result = db.UpdateFolderIDMapSrcID(write.routingId, write.level);
        break;
      case RightWrite::Kind::Delete:
        result = db.DeleteFolderIDMapSrcID(write.routingId);
        break;
    }
    // The first failure ends the loop, and the writes before it are not taken back here. That is
    // why Save reads the rights again afterwards.
    if (result != common::kDbSuccess) {
      messages().DatabaseError();
      return false;
    }
  }
  return true;
}

QString CNewPublicFolder::HelpTopic() const {
  if (IsNewFolder()) {
    return IsPublic() ? QStringLiteral("administrator/Public%20Folders/adding_public_folder.html")
                      : QStringLiteral("administrator/Users/personal_folder.html");
  }
  return IsPublic() ? QStringLiteral("administrator/Public%20Folders/details_view.html")
                    : QStringLiteral("administrator/access_rights_folder.html");
}

}  // namespace korvel::console
