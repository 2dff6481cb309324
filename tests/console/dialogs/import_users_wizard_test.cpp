// SPDX-License-Identifier: Apache-2.0
// The user import wizard on both engines, over a fixed list of local accounts: the choice, the
// authentication (blank passwords confirmed first), the import with its progress, and the users
// read back.
#include "console/dialogs/import_users_wizard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <memory>

#include "console/dialogs/account_pages.h"
#include "console/dialogs/user_importer.h"
#include "tests/console/dialogs/dialog_fixture.h"

namespace korvel::console::testing {
namespace {

using common::ui::MessageAnswer;

// Tests the account import at two depths: the importer alone on a connection that was never
// opened, and the whole wizard driven by mouse and keys. The wizard gets its accounts from a
// callback that the test fills, so the rows are known in advance. Each wizard test opens it
// through the fixture, checks rows by name, moves on with Next and then reads the Users table or
// the log. WaitForImport has to stand between the click that starts the import and any look at the
// result, because the import page finishes while the event loop runs.
TEST(UserImporterProgress, StaysWithinItsRange) {
  common::CDBConnect unconnected;  // every import fails (and is logged); the count still moves
  UserImporter importer(unconnected, {"a", "", "b", "c"}, "");
  EXPECT_EQ(importer.total(), 3u);  // the empty name is skipped
  EXPECT_EQ(importer.Progress(500, 1000), 500);
  std::vector<int> seen;
  while (!importer.Done()) {
    importer.ImportNext();
    seen.push_back(importer.Progress(500, 1000));
  }
  // Three names share the 500 steps between the bounds: 500 + 500 * 1 / 3 = 666, 500 + 500 * 2 / 3
  // = 833, then exactly 1000. The fractions are dropped, so the last step must reach the bound
  // without a rounding gap.
  EXPECT_EQ(seen, (std::vector<int>{666, 833, 1000}));
  importer.ImportNext();  // nothing more
  EXPECT_EQ(importer.Progress(500, 1000), 1000);
  EXPECT_EQ(importer.imported(), 0);
  // With no names the total is zero, so progress is the upper bound at once instead of a share of
  // nothing.
  EXPECT_EQ(UserImporter(unconnected, {}, "").Progress(0, 1000), 1000);
}

class ImportWizard : public DialogTest {
 protected:
  CImportSheet& OpenWizard(std::vector<std::string> names, bool listReadsWhole = true) {
    // The lambda holds its own copy of names, so the wizard can call it after this function has
    // returned. Its result tells the wizard whether the list was read to the end.
    wizard_ = std::make_unique<CImportSheet>(context_, nullptr, [names, listReadsWhole](std::vector<std::string>& out) {
      out.insert(out.end(), names.begin(), names.end());
      return listReadsWhole;
    });
    Open(*wizard_);
    return *wizard_;
  }
  QAbstractButton* Button(QWizard::WizardButton which) { return wizard_->button(which); }
  QTreeWidget* List() { return wizard_->accountsPage()->list(); }
  // Sets the state on the row itself, without a click. A failed ASSERT leaves only this helper, so
  // the calling test runs on.
  void Check(const QString& name) {
    QTreeWidgetItem* row = List()->findItems(name, Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr) << name.toStdString();
    row->setCheckState(0, Qt::Checked);
  }
  // Aims 6 pixels from the left edge at half height, where the indicator is drawn; the middle of a
  // wide button can miss it.
  void Tick(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); }
  // Runs the import page to its end (bounded).
  void WaitForImport() {
    ASSERT_EQ(wizard_->currentId(), CImportSheet::kImportPage);
    EXPECT_FALSE(Button(QWizard::CancelButton)->isEnabled());
    // qWaitFor keeps the event loop turning, which lets the import go on, and gives up after 30
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard_->importPage()->isComplete(); }, 30000));
  }
  std::string Password(const std::string& name) {
    // Turns NULL into a visible text, so that an account without a password can be told from one
    // with an empty string.
    return Text("select coalesce(strPassword,'(null)') from Users where UserName=?", {name});
  }

  // As a member of the derived fixture it is destroyed before the base's context_, on which it was
  // built.
  std::unique_ptr<CImportSheet> wizard_;
};

TEST_P(ImportWizard, ImportsTheCheckedAccountsWithBlankPasswordsOnceConfirmed) {
  // bob exists before the import, so three checked accounts give two imported users and one
  // refusal; dora stays unchecked to show that only checked rows are taken.
  AddUser("bob");
  CImportSheet& wizard = OpenWizard({"ann", "bob", "carl", "dora"});
  EXPECT_EQ(wizard.windowTitle(), "User Import Wizard");
  ASSERT_EQ(List()->topLevelItemCount(), 4);
  EXPECT_FALSE(Button(QWizard::NextButton)->isEnabled());  // nothing checked yet
  Click(wizard.accountsPage()->selectAll());
  EXPECT_TRUE(Button(QWizard::NextButton)->isEnabled());
  Click(wizard.accountsPage()->unselectAll());
  EXPECT_FALSE(Button(QWizard::NextButton)->isEnabled());
  Check("ann");
  Check("bob");
  Check("carl");
  Click(Button(QWizard::NextButton));
  ASSERT_EQ(wizard.currentId(), CImportSheet::kPasswordsPage);
  Tick(wizard.passwordsPage()->blank());
  // The answers are used in order: the first Next gets No and stays on the page, the second gets
  // Yes and goes on to the import.
  boxes_.Answer({MessageAnswer::No, MessageAnswer::Yes});
  Click(Button(QWizard::NextButton));
  EXPECT_EQ(wizard.currentId(), CImportSheet::kPasswordsPage) << "No keeps the page";
  EXPECT_EQ(BoxNames(), std::vector<QString>{"blankPasswordsQuestion"});
  Click(Button(QWizard::NextButton));
  WaitForImport();

  CImportPage3& page = *wizard.importPage();
  EXPECT_EQ(page.status()->text(), "2 users have been imported...");
  EXPECT_EQ(page.heading()->text(), "Importing Local User to Korvel Server.... ");
  EXPECT_EQ(page.bar()->value(), 1000);
  EXPECT_FALSE(Button(QWizard::CancelButton)->isEnabled());
  // Escape would normally reject a QDialog, hence the check that the finished wizard ignores it.
  QTest::keyClick(&wizard, Qt::Key_Escape);
  EXPECT_TRUE(wizard.isVisible()) << "only Finish closes the last page";
  Click(Button(QWizard::FinishButton));
  EXPECT_EQ(wizard.Outcome(), DialogResult::Finish);

  EXPECT_EQ(Password("ann"), "(null)");
  EXPECT_EQ(Password("carl"), "(null)");
  EXPECT_EQ(Scalar("select count(*) from Users where UserName='dora'"), 0);
  EXPECT_EQ(Scalar("select count(*) from Users where UserName='bob'"), 1);
  EXPECT_EQ(Text("select FullName from Users where UserName='ann'"), "ann");
  const std::string log = ReadLog();
  std::size_t used = 0;
  // Each search starts one past the last match, so every refusal in the log is counted; only bob's
  // is expected.
  for (std::size_t at = log.find("already in use"); at != std::string::npos; at = log.find("already in use", at + 1)) {
    ++used;
  }
  EXPECT_EQ(used, 1u);
}

TEST_P(ImportWizard, LocalAccountAuthenticationLetsTheSystemCheckThePasswords) {
  CImportSheet& wizard = OpenWizard({"ann"});
  Check("ann");
  Click(Button(QWizard::NextButton));
  EXPECT_TRUE(wizard.passwordsPage()->checkedBySystem()->isChecked());
  Click(Button(QWizard::NextButton));
  WaitForImport();
  EXPECT_EQ(wizard.importPage()->status()->text(), "1 user has been imported...");
  EXPECT_TRUE(BoxNames().empty());
  // For accounts checked by the system the password column holds this marker, unlike the NULL of a
  // blank password.
  EXPECT_EQ(Password("ann"), "-1");
}

TEST_P(ImportWizard, AListThatCannotBeReadWholeShowsWhatWasReadAndIsLogged) {
  OpenWizard({"ann", "bob"}, false);
  EXPECT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_NE(ReadLog().find("GetListUser error"), std::string::npos);
}

TEST_P(ImportWizard, CancelBeforeTheImportImportsNothing) {
  CImportSheet& wizard = OpenWizard({"ann"});
  Check("ann");
  Click(Button(QWizard::NextButton));
  // Next has only reached the password page here, so nothing has been written yet.
  Click(Button(QWizard::CancelButton));
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(wizard.Outcome(), DialogResult::Cancel);
  EXPECT_EQ(Scalar("select count(*) from Users where UserName='ann'"), 0);
}

TEST_P(ImportWizard, HelpOpensTheWizardsPage) {
  OpenWizard({"ann"});
  ASSERT_TRUE(Button(QWizard::HelpButton)->isVisible());
  Click(Button(QWizard::HelpButton));
  ASSERT_EQ(desktop_.urls.size(), 1u) << "no help page " << CImportSheet::kHelpTopic;
  EXPECT_TRUE(desktop_.urls[0].toLocalFile().endsWith(QString::fromLatin1(CImportSheet::kHelpTopic)));
  EXPECT_TRUE(HelpPageExists(QString::fromLatin1(CImportSheet::kHelpTopic)));
}

KORVEL_INSTANTIATE_ENGINES(ImportWizard);

}  // namespace
}  // namespace korvel::console::testing
