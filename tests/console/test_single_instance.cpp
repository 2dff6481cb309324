// SPDX-License-Identifier: Apache-2.0
// One console per person: a second start asks the first to come forward and ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include "console/single_instance.h"
#include "tests/support/temp_folder.h"

namespace korvel::console {
namespace {

TEST(SingleInstanceLock, ASecondStartWakesTheFirstAndEnds) {
  testing::TempFolder folder;
  const QString where = QString::fromStdString(folder.path());
  SingleInstance first(QStringLiteral("console-test"), where);
  ASSERT_TRUE(first.Acquire());
  QSignalSpy woken(&first, &SingleInstance::activationRequested);
  SingleInstance second(QStringLiteral("console-test"), where);
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(woken.wait(10000) || woken.count() > 0);
  EXPECT_EQ(woken.count(), 1);
}

TEST(SingleInstanceLock, ALockLeftByAProcessThatDiedIsTakenOver) {
  testing::TempFolder folder;
  const QString where = QString::fromStdString(folder.path());
  {
    // A lock file of this machine naming a process that no longer exists.
    QFile stale(QDir(where).filePath(QStringLiteral("console-test-%1.lock").arg(::getuid())));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\nKorvelAdministrator\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  }
  SingleInstance first(QStringLiteral("console-test"), where);
  EXPECT_TRUE(first.Acquire());
}

TEST(SingleInstanceLock, DifferentKeysDoNotMeet) {
  testing::TempFolder folder;
  const QString where = QString::fromStdString(folder.path());
  SingleInstance one(QStringLiteral("one"), where);
  SingleInstance two(QStringLiteral("two"), where);
  EXPECT_TRUE(one.Acquire());
  EXPECT_TRUE(two.Acquire());
}

}  // namespace
}  // namespace korvel::console
