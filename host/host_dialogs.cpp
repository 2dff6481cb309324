// SPDX-License-Identifier: Apache-2.0
#include "host/host_dialogs.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace korvel::host {

// Puts the main window's questions to a person through modal Qt dialogs and hands back plain
// values, with cancelling turned into an empty list, an empty string or nullopt. The table fills
// the new-folder combo box: the label is shown, the container class travels as item data and comes
// back in the choice. The add-ins list takes its state column from AddinStateText. Dialogs built
// here live on the stack of the call and own their widgets, so nothing is kept between calls.
const FolderKind kFolderKinds[6] = {
    {"Mail and Post Items", "IPF.Note"}, {"Calendar Items", "IPF.Appointment"}, {"Contact Items", "IPF.Contact"},
    {"Task Items", "IPF.Task"},           {"Journal Items", "IPF.Journal"},     {"Note Items", "IPF.StickyNote"},
};

// The message is added in whatever state the add-in is, so a loaded one with a ribbon problem
// reads "Loaded - " and the reason. With load behaviour 2 and no message the text is "Not loaded
// (load behaviour 2)".
QString AddinStateText(const AddinStatus& status) {
  QString text;
  switch (status.state) {
    case AddinStatus::State::kLoaded: text = QObject::tr("Loaded"); break;
    case AddinStatus::State::kFailed: text = QObject::tr("Not loaded: an error occurred"); break;
    case AddinStatus::State::kNotLoaded:
      text = QObject::tr("Not loaded (load behaviour %1)").arg(status.loadBehavior);
      break;
  }
  if (!status.message.empty()) text += " - " + QString::fromStdString(status.message);
  return text;
}

QStringList QtHostDialogs::ChooseImportFiles(QWidget* parent) {
  return QFileDialog::getOpenFileNames(parent, QObject::tr("Import File"), QDir::homePath(),
                                       QObject::tr("All files (*);;Calendar (*.ics);;Contacts (*.vcf);;Mail (*.eml)"));
}

QString QtHostDialogs::ChooseExportPath(QWidget* parent, const QString& suggestedName) {
  // A relative suggestion is placed in the home directory; QDir::filePath returns an absolute one
  // unchanged.
  return QFileDialog::getSaveFileName(parent, QObject::tr("Export Item"), QDir::home().filePath(suggestedName));
}

std::optional<NewFolderChoice> QtHostDialogs::AskNewFolder(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("NewFolderDialog");
  dialog.setWindowTitle(QObject::tr("Create New Folder"));
  auto* form = new QFormLayout(&dialog);
  auto* name = new QLineEdit(&dialog);
  name->setObjectName("FolderName");
  auto* kind = new QComboBox(&dialog);
  kind->setObjectName("FolderKind");
  // Only the label is translated; the class is stored beside it and stays the same in every
  // language.
  for (const FolderKind& k : kFolderKinds) kind->addItem(QObject::tr(k.label), QString::fromLatin1(k.containerClass));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // Has to be switched off by hand, since textChanged does not fire for the empty text the field
  // starts with.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  QObject::connect(name, &QLineEdit::textChanged, [buttons](const QString& text) {
    // Tests the trimmed text because the trimmed name is what gets returned: three spaces keep OK
    // disabled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(QObject::tr("&Name:"), name);
  form->addRow(QObject::tr("Folder &contains:"), kind);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return NewFolderChoice{name->text().trimmed(), kind->currentData().toString()};
}

std::optional<QString> QtHostDialogs::AskFolderName(QWidget* parent, const QString& current) {
  bool ok = false;
  const QString name = QInputDialog::getText(parent, QObject::tr("Rename Folder"), QObject::tr("&New name:"),
                                             QLineEdit::Normal, current, &ok);
  // OK stays available for a blank name here, so blank counts as cancelled. An unchanged name is
  // returned like any other.
  if (!ok || name.trimmed().isEmpty()) return std::nullopt;
  return name.trimmed();
}

void QtHostDialogs::ShowAddins(QWidget* parent, const std::vector<AddinStatus>& statuses) {
  QDialog dialog(parent);
  dialog.setObjectName("AddinsDialog");
  dialog.setWindowTitle(QObject::tr("Add-ins"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName("AddinList");
  list->setHeaderLabels({QObject::tr("Add-in"), QObject::tr("State"), QObject::tr("Module")});
  list->setRootIsDecorated(false);
  for (const AddinStatus& status : statuses) {
    auto* row = new QTreeWidgetItem(list);
    // A status without a name is listed by its manifest path, so that its row can still be told
    // apart.
    row->setText(0, QString::fromStdString(status.name.empty() ? status.manifestPath : status.name));
    row->setText(1, AddinStateText(status));
    row->setText(2, QString::fromStdString(status.modulePath));
  }
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close has the reject role in a QDialogButtonBox, so rejected is the signal that ends this
  // dialog.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(720, 240);
  dialog.exec();
}

// fromLocalFile keeps characters such as '#' or '%' as part of the path; parsed as a URL they
// would change its meaning.
bool QtHostDialogs::OpenFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace korvel::host
