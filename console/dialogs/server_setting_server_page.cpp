// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/server_setting_server_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSysInfo>

#include "common/settings/server_ini_file.h"
#include "console/dialogs/up_down_edit.h"
#include "platform/base/local_address.h"

namespace korvel::console {

namespace {

// What the server uses when the settings file holds no usable backlog.
constexpr int kServerDefaultBacklog = 5;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Choice gathers the controls into one value for both Check and Store, so what was checked is what
// gets stored. The address, the SSL mode and the ports go to the Settings row; the address list
// and the backlog go to the settings file in AfterColumns.
CServerSettingServer::CServerSettingServer(ConsoleContext& context, DialogMessages& messages, QWidget* parent)
    : ServerSettingPage(context, messages, QStringLiteral("324"), parent) {
  interface_ = new QComboBox(this);
  interface_->setObjectName(QStringLiteral("1013"));
  interface_->setEditable(true);
  // Keeps Enter from adding typed text to the list; Addresses puts the typed text in front by
  // itself.
  interface_->setInsertPolicy(QComboBox::NoInsert);
  listenOn_ = new QComboBox(this);
  listenOn_->setObjectName(QStringLiteral("1014"));
  // The order is the stored code: the index is saved as UseSSL, and ListenOnChanged tests the same
  // numbers.
  listenOn_->addItems({tr("Standard Port Only"), tr("Secure(SSL) Port Only"), tr("Both Secure and Standard Ports")});
  port_ = new UpDownEdit(QStringLiteral("1000"), static_cast<int>(kMinPort), static_cast<int>(kMaxPort), this);
  sslPort_ = new UpDownEdit(QStringLiteral("1002"), static_cast<int>(kMinPort), static_cast<int>(kMaxPort), this);
  backlog_ = new UpDownEdit(QStringLiteral("1001"), static_cast<int>(kMinBacklog), static_cast<int>(kMaxBacklog), this);
  auto* note = new QLabel(tr("* Changes will take effect the next time you startup the server"), this);
  note->setObjectName(QStringLiteral("1063"));
  note->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));

  auto* grid = new QGridLayout(this);
  const auto row = [&](int at, const QString& label, QWidget* field) {
    auto* caption = new QLabel(label, this);
    caption->setBuddy(field);
    grid->addWidget(caption, at, 0);
    grid->addWidget(field, at, 1);
  };
  row(0, tr("&Interface:"), interface_);
  row(1, tr("Listen &on:"), listenOn_);
  row(2, tr("Standard &Port:"), port_);
  row(3, tr("Secure(SSL) P&ort:"), sslPort_);
  row(4, tr("Listen &Backlog:"), backlog_);
  grid->addWidget(note, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);

  connect(interface_, qOverload<int>(&QComboBox::activated), this, [this] { MarkModified(); });
  connect(interface_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text.toStdString() != stored_.IP) MarkModified();
  });
  // Only sets the flag, never clears it: with 80 stored, a step to 81 marks the page and going
  // back to 80 leaves it marked.
  connect(port_, &QSpinBox::valueChanged, this, [this](int value) {
    if (value != stored_.Port) MarkModified();
  });
  connect(sslPort_, &QSpinBox::valueChanged, this, [this](int value) {
    if (value != stored_.SSLPort) MarkModified();
  });
  // The backlog is not compared with stored_, because its value comes from the settings file and
  // not from the row.
  connect(backlog_, &QSpinBox::valueChanged, this, [this] { MarkModified(); });
  connect(listenOn_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    ListenOnChanged();
    MarkModified();
  });
}

void CServerSettingServer::Fill(const common::SettingsRecord& record) {
  stored_ = record;
  common::ServerIniFile ini;
  const int backlog = ini.GetListenBacklog();
  // An unusable value is replaced on screen only. The page is not marked for it, so the file keeps
  // its value until the page is saved for another reason.
  backlog_->setValue(backlog >= kMinBacklog && backlog <= kMaxBacklog ? backlog : kServerDefaultBacklog);

  interface_->clear();
  interface_->addItem(QString::fromLatin1(kAllInterfaces));
  std::vector<std::string> offered;
  ini.GetServerIPs(offered);
  for (const std::string& address : offered) {
    // The all-interfaces entry already stands at the top, so the file's own one would be a
    // duplicate.
    if (!IsAllInterfaces(address)) interface_->addItem(Text(address));
  }
  if (record.IP.empty()) {
    interface_->setEditText(QString::fromLatin1(kAllInterfaces));
    // The box now shows something other than the row holds, so the page counts as changed and OK
    // stores the shown value. MarkModified would do nothing during Fill.
    MarkModifiedWhileFilling();
  } else {
    interface_->setEditText(Text(record.IP));
  }
  port_->setValue(record.Port);
  sslPort_->setValue(record.SSLPort);
  // A value other than 0 or 1 shows as both ports; a stored 3 would be saved as 2.
  listenOn_->setCurrentIndex(record.UseSSL == 0 || record.UseSSL == 1 ? record.UseSSL : 2);
  // Needed because setCurrentIndex sends no signal when the index stays the same.
  ListenOnChanged();
}

void CServerSettingServer::ListenOnChanged() {
  const int choice = listenOn_->currentIndex();
  // A disabled port keeps its number, which Choice still reads and Store still writes.
  port_->setEnabled(choice != 1);
  sslPort_->setEnabled(choice != 0);
}

ListenChoice CServerSettingServer::Choice() const {
  ListenChoice choice;
  const std::vector<std::string> addresses = Addresses();
  // With the box emptied, the front is the first list entry, which Fill made the all-interfaces
  // one.
  choice.ip = addresses.empty() ? std::string() : addresses.front();
  choice.useSsl = listenOn_->currentIndex();
  choice.port = port_->value();
  choice.sslPort = sslPort_->value();
  choice.backlog = backlog_->value();
  return choice;
}

// Puts the chosen address first and the other entries behind it in list order: with A, B, C in the
// list and C chosen, the result is C, A, B. A typed address that is not in the list goes in front
// of them all.
std::vector<std::string> CServerSettingServer::Addresses() const {
  std::vector<std::string> addresses;
  const QString chosen = interface_->currentText().trimmed();
  if (!chosen.isEmpty()) addresses.push_back(chosen.toStdString());
  for (int i = 0; i < interface_->count(); ++i) {
    if (interface_->itemText(i) != chosen) addresses.push_back(interface_->itemText(i).toStdString());
  }
  return addresses;
}

bool CServerSettingServer::Check() {
  const ListenChoice choice = Choice();
  const QString portTitle = tr("Listen Port");
  const QString portText = tr("The listen port must be between 1 to 65535 inclusive.");
  switch (CheckListen(choice)) {
    case ListenFault::kNone:
      return true;
    case ListenFault::kAddress:
      messages_.FieldBalloon(interface_, tr("Interface"), tr("Invalid IP address   "));
      return false;
    case ListenFault::kStandardPort:
      messages_.FieldBalloon(port_, portTitle, portText);
      return false;
    case ListenFault::kSecurePort:
      messages_.FieldBalloon(sslPort_, portTitle, portText);
      return false;
    case ListenFault::kSamePorts:
      messages_.FieldBalloon(sslPort_, portTitle, tr("The standard port and the secure port must be different."));
      return false;
    case ListenFault::kBacklog:
      messages_.FieldBalloon(backlog_, tr("Listen Backlog"), tr("The listen backlog must be between 1 to 200 inclusive."));
      return false;
  }
  // A value outside the cases above counts as a fault and holds the save back.
  return false;
}

void CServerSettingServer::Store(common::SettingsRecord& record) const {
  const ListenChoice choice = Choice();
  record.IP = choice.ip;
  record.UseSSL = choice.useSsl;
  record.Port = static_cast<std::int32_t>(choice.port);
  record.SSLPort = static_cast<std::int32_t>(choice.sslPort);
}

bool CServerSettingServer::AfterColumns(const common::SettingsRecord& record) {
  // The row is written by now, so later edits are compared with the new values even if the
  // settings file fails below.
  stored_ = record;
  const QString computer = QSysInfo::machineHostName();
  // The status pane gets this computer's address in place of the all-interfaces entry; the record
  // itself keeps the entry.
  const std::string address = IsAllInterfaces(record.IP) ? platform::base::GetLocalAddress() : record.IP;
  context_.shell.UpdateStatusPanes(computer.isEmpty() ? QStringLiteral("Error") : computer, Text(address),
                                   record.Port);
  common::ServerIniFile ini;
  // The backlog is read from its control because Store does not put it into the record.
  if (!ini.WriteListenSettings(Addresses(), backlog_->value())) {
    FileWriteFailed(ini.Path(), ini.TakeErrorText());
    return false;
  }
  return true;
}

}  // namespace korvel::console
