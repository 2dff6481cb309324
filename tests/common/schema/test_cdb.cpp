// SPDX-License-Identifier: Apache-2.0
// The shared database's schema on both engines: the tables as the engine's catalogue shows
// them, the first rows, creation that is all or nothing, moving a file aside, the upgrade.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/schema/cdb.h"
#include "common/sql_text.h"
#include "common/time_text.h"
#include "platform/base/clock.h"
#include "platform/base/name_compare.h"
#include "platform/database/connection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_databases.h"

namespace korvel::common {
namespace {

namespace db = platform::db;
using korvel::testing::EngineTest;
using platform::base::FixedClockScope;
using platform::base::MakeUtcTime;
using korvel::testing::ReadWholeFile;
using korvel::testing::TempFolder;
using korvel::testing::WriteWholeFile;

// Column kinds as the schema names them: T text(255), I int, B bit, D datetime, M image.
struct ExpectedTable {
  // Spelled as in the schema. CatalogueColumns puts it into lower case for PostgreSQL, which
  // stores unquoted names that way.
  const char* name;
  const char* columns;  // "Name:K Name:K ..." after ID; '!' after the kind marks NOT NULL
};

// The columns must stand in the order of creation, since the catalogue is read by column position.
// ID is left out because ExpectedColumns puts it in front of each table. The spelling of the
// names, odd ones included, is part of what is compared.
const ExpectedTable kExpected[] = {
    {"Folders",
     "FolderName:T Created:D Modified:D FolderType:I FolderTypeEx:I Description:T ShowItemCount:I SaveAsRivader:B "
     "Parent:I UserID:I SystemFolder:B InheritParentAccess:B LastItemUpdate:T"},
    {"Groups", "GroupName:T Description:T"},
    {"GroupUserMapping", "GroupID:I! UserID:I!"},
    {"Items", "UserID:I FolderID:I LastItemUpdate:T Data:M DataSize:I"},
    {"Routing", "ScrID:I ScrType:I TargetID:I TargetType:I AccessLevel:I"},
    {"Settings",
     "strGUID:T AdminPwd:T ContactName:T ContactAddress:T UseSSL:I IP:T Port:I TimeOut:I SSLPort:I "
     "ClientEditSyncFrequency:B SyncFrequency:I SyncPrivateItems:B SyncAttachments:I SyncMailAttachments:B LogComms:B "
     "Version:T SyncAppointments:I UserCanAdminFolderAcces:B ItemTypeForStore:B ItemPath:T Created:T"},
    {"Users",
     "UserName:T FullName:T Email:T strPassword:T LastSync:T Created:D Modified:D LastLogon:D ADAuth:B ADGUID:T "
     "ADName:T"},
    {"ExceptionList", "UserID:I Type:I"},
};

// The catalogue's type for a kind, as each engine reports it.
std::string CatalogueType(char kind, bool postgres) {
  switch (kind) {
    case 'T': return postgres ? "character varying(255)" : "TEXT";
    case 'I': return postgres ? "integer" : "INTEGER";
    case 'B': return postgres ? "smallint" : "INTEGER";
    case 'D': return postgres ? "timestamp(3) without time zone" : "DATETIME";
    case 'M': return postgres ? "bytea" : "BLOB";
  }
  // An unknown kind gives a type that no catalogue reports, so a mistyped entry in kExpected fails
  // the comparison.
  return "?";
}

std::string Lower(std::string s) {
  // Without the cast, a byte above 0x7F could reach std::tolower as a negative number, which is
  // undefined behaviour.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "ID:<type>! Name:<type> ..." of a table as the engine's catalogue describes it.
std::string CatalogueColumns(db::Connection& c, const std::string& table) {
  db::Result r;
  std::string out;
  // The two engines keep this in different catalogues and write it differently. Names are put into
  // lower case and types into upper case further down, so that one expected text fits both.
  if (c.engine() == db::Engine::Postgres) {
    // attnum > 0 leaves out PostgreSQL's system columns, and attisdropped those that were removed
    // but still have a catalogue row. format_type includes the length or precision, so
    // varchar(255) and timestamp(3) are checked too. A missing table makes the regclass cast fail,
    // and the query with it.
    EXPECT_TRUE(c.query("SELECT a.attname AS name, format_type(a.atttypid, a.atttypmod) AS type, a.attnotnull AS nn "
                        "FROM pg_attribute a WHERE a.attrelid = ?::regclass AND a.attnum > 0 AND NOT a.attisdropped "
                        "ORDER BY a.attnum",
                        {Lower(table)}, r))
        << c.lastError().text;
  } else {
    // notnull is a keyword in SQLite and has to be quoted. A missing table is no error here: it
    // gives no rows, and the empty text then differs from the expected one.
    EXPECT_TRUE(c.query("SELECT name, type, \"notnull\" AS nn FROM pragma_table_info(?) ORDER BY cid", {table}, r))
        << c.lastError().text;
  }
  for (std::size_t i = 0; i < r.rowCount(); ++i) {
    if (!out.empty()) out += ' ';
    out += Lower(r.at(i, "name").asText()) + ":" + Upper(r.at(i, "type").asText());
    if (r.at(i, "nn").asInt() != 0) out += '!';
  }
  return out;
}

// The indexes besides the primary keys, as the engine's catalogue describes them:
// "name:table(column,column)" in lower case, sorted by name.
std::vector<std::string> CatalogueIndexes(db::Connection& c) {
  db::Result r;
  if (c.engine() == db::Engine::Postgres) {
    // WITH ORDINALITY keeps the columns in index order, which matters for the indexes on two
    // columns. An index on an expression has column number 0, which matches no row of
    // pg_attribute, so its column list is empty.
    EXPECT_TRUE(c.query("SELECT i.relname AS name, t.relname AS tbl, x.indisunique AS uniq, "
                        "(SELECT string_agg(a.attname, ',' ORDER BY k.ord) FROM unnest(x.indkey::int2[]) "
                        "WITH ORDINALITY AS k(attnum, ord) JOIN pg_attribute a ON a.attrelid = t.oid AND "
                        "a.attnum = k.attnum) AS cols FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                        "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                        "WHERE n.nspname = 'public' AND NOT x.indisprimary ORDER BY 1",
                        r))
        << c.lastError().text;
  } else {
    EXPECT_TRUE(c.query("SELECT m.name AS name, m.tbl_name AS tbl, "
                        "(SELECT \"unique\" FROM pragma_index_list(m.tbl_name) l WHERE l.name = m.name) AS uniq, "
                        "(SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_index_info(m.name) "
                        "ORDER BY seqno)) AS cols FROM sqlite_master m WHERE m.type = 'index' AND "
                        "m.name NOT LIKE 'sqlite_%' ORDER BY lower(m.name)",
                        r))
        << c.lastError().text;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < r.rowCount(); ++i) {
    // The word "unique" is added only where it applies. No expected entry has it, so an index that
    // becomes unique fails the comparison.
    out.push_back(Lower(r.at(i, "name").asText()) + ":" + Lower(r.at(i, "tbl").asText()) + "(" +
                  Lower(r.at(i, "cols").asText()) + ")" + (r.at(i, "uniq").asInt() != 0 ? " unique" : ""));
  }
  return out;
}

// The look-up indexes every database has; none is unique (rows may repeat a value).
const std::vector<std::string> kExpectedIndexes = {
    "ix_folders_parent:folders(parent)",
    "ix_folders_userid:folders(userid)",
    "ix_groupusermapping_groupid:groupusermapping(groupid)",
    "ix_groupusermapping_userid:groupusermapping(userid)",
    "ix_items_folderid:items(folderid)",
    "ix_routing_scrid_scrtype:routing(scrid,scrtype)",
    "ix_routing_targetid_targettype:routing(targetid,targettype)",
    "ix_users_foldedname:users()",  // on the expression korvel_fold(UserName)
};

std::string ExpectedColumns(const ExpectedTable& table, bool postgres, bool itemsInDatabase) {
  // ID is expected as NOT NULL on both engines. SQLite reports that for a primary key only when
  // the column is declared so.
  std::string out = "id:" + Upper(CatalogueType('I', postgres)) + "!";
  std::string columns = table.columns;
  std::size_t start = 0;
  // Walks through the blank-separated items. For GroupUserMapping the result is "id:INTEGER!
  // groupid:INTEGER! userid:INTEGER!" on either engine.
  while (start < columns.size()) {
    std::size_t end = columns.find(' ', start);
    if (end == std::string::npos) end = columns.size();
    const std::string item = columns.substr(start, end - start);
    const std::size_t colon = item.find(':');
    char kind = item[colon + 1];
    // When items are kept outside the database, the Data column of Items is a text column and not
    // a binary one. This is the one difference that the storage choice makes to the expected
    // schema.
    if (kind == 'M' && !itemsInDatabase) kind = 'T';
    out += " " + Lower(item.substr(0, colon)) + ":" + Upper(CatalogueType(kind, postgres));
    if (item.back() == '!') out += '!';
    // For the last item end is the length of the text, so start moves past it and the loop ends.
    start = end + 1;
  }
  return out;
}

// The tests of this class run once per engine. Where the engines are meant to behave differently,
// a test branches on isPostgres().
class Schema : public EngineTest {
 protected:
  // Passes on the result of CreateDB, 0 for success and negative for failure. The reason stays in
  // the CDB object until TakeLastErrorText() fetches it, so the caller supplies the object.
  int Create(CDB& cdb, int itemsInDatabase = 1, const std::string& itemPath = {}) {
    const auto& s = database().settings();
    return cdb.CreateDB(s.databaseType, itemsInDatabase, itemPath, s.database, s.loginMode, s.server, s.user,
                        s.password);
  }
  // Which of the database's name and the name it was built under the test server has.
  std::vector<std::string> ServerDatabases(const std::string& buildName = "-") {
    db::PostgresSettings pg = db::ToPostgresSettings(database().settings());
    // The database under test may not exist, so the connection must not name it.
    pg.database.clear();
    auto c = db::OpenPostgres(pg);
    // ASSERT cannot be used in a function that returns a value. If the server is not reached, the
    // failure is recorded here, so the empty list returned does not pass for "nothing left
    // behind".
    EXPECT_TRUE(c);
    std::vector<std::string> names;
    db::Result r;
    if (c && c->query("SELECT datname FROM pg_database WHERE datname = ? OR datname = ?",
                      {database().database(), buildName}, r)) {
      for (std::size_t i = 0; i < r.rowCount(); ++i) names.push_back(r.at(i, 0).asText());
    }
    return names;
  }
  // Lists whatever is in the test's folder, so journals and half-built files show up as well. The
  // order of a directory listing is not defined; compare the result only when at most one entry is
  // expected.
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(database().folder().path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  korvel::testing::CommonAppDataScope scope_;
};

TEST_P(Schema, CatalogueShowsTheEightTablesColumnForColumn) {
  for (int itemsInDatabase : {1, 0}) {
    SCOPED_TRACE(itemsInDatabase);
    // Each storage choice needs a database of its own, because creating over an existing SQLite
    // file reports success and leaves the old tables as they are.
    korvel::testing::TestDatabase fresh(GetParam());
    CDB cdb;
    const auto& s = fresh.settings();
    ASSERT_EQ(cdb.CreateDB(s.databaseType, itemsInDatabase, "", s.database, s.loginMode, s.server, s.user, s.password),
              0)
        << cdb.TakeLastErrorText();
    auto c = fresh.Connect();
    ASSERT_TRUE(c);
    for (const ExpectedTable& table : kExpected) {
      EXPECT_EQ(CatalogueColumns(*c, table.name), ExpectedColumns(table, isPostgres(), itemsInDatabase != 0))
          << table.name;
    }
    db::Result r;
    // The loop above finds missing or different tables but not additional ones; the count does.
    ASSERT_TRUE(c->query(isPostgres() ? "SELECT COUNT(*) AS n FROM pg_tables WHERE schemaname = 'public'"
                                      : "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND "
                                        "name NOT LIKE 'sqlite_%'",
                         r));
    EXPECT_EQ(r.at(0, "n").asInt(), 8);
    EXPECT_EQ(CatalogueIndexes(*c), kExpectedIndexes);
  }
}

// The engines fold names by the rule the programs use, and the login's look-up by the folded
// name can use the index on it.
TEST_P(Schema, TheEnginesFoldNamesByTheSharedRuleThroughTheIndex) {
  CDB cdb;
  ASSERT_EQ(Create(cdb, 1, "/srv/items/"), 0) << cdb.TakeLastErrorText();
  auto c = database().Connect();
  ASSERT_TRUE(c);
  // The names cover UTF-8 sequences of two, three and four bytes and a control character, so a
  // fold that knows only ASCII would not pass. Some literals are split so that a following letter
  // is not read as part of the hex escape.
  const char* names[] = {"Ann", "J\xC3\x9CRGEN", "\xE1\xBA\x9E" "ach", "\xC4\xB0stanbul", "\xD4\xB1ram",
                         "\xF0\x90\x90\x80" "x", "O\x01" "Brien"};
  for (const char* name : names) {
    ASSERT_TRUE(c->exec("INSERT INTO Users (UserName) VALUES (?)", {std::string(name)})) << c->lastError().text;
  }
  const char* typed[] = {"aNN", "j\xC3\xBCrgen", "\xC3\x9F" "ACH", "\xC4\xB1stanbul", "istanbul", "\xD5\xA1RAM",
                         "\xF0\x90\x90\xA8" "X", "o\x01" "brien", "nobody"};
  for (const char* candidate : typed) {
    SCOPED_TRACE(candidate);
    db::Result r;
    // The candidate is folded by the program and the stored name by the engine's korvel_fold. The
    // row is found only if the two agree byte for byte.
    ASSERT_TRUE(c->query("SELECT UserName FROM Users WHERE korvel_fold(UserName) = ?",
                         {platform::base::FoldName(candidate)}, r))
        << c->lastError().text;
    // The expected count comes from NamesEqual and is not written down per name, so the test
    // checks that the database and the program agree, for matches and for misses alike. The
    // administrator's row is not in names, and no candidate is spelled like it.
    std::size_t expected = 0;
    for (const char* name : names) expected += platform::base::NamesEqual(name, candidate) ? 1 : 0;
    EXPECT_EQ(r.rowCount(), expected);
  }
  db::Result plan;
  if (isPostgres()) {
    // On a table this small the planner would prefer to read all rows. With that discouraged, the
    // index turns up in the plan if the expression in the query matches the one in the index.
    ASSERT_TRUE(c->exec("SET enable_seqscan = off"));
    ASSERT_TRUE(c->query("EXPLAIN SELECT ID FROM Users WHERE korvel_fold(UserName) = 'ann'", plan));
  } else {
    ASSERT_TRUE(c->query("EXPLAIN QUERY PLAN SELECT ID FROM Users WHERE korvel_fold(UserName) = 'ann'", plan));
  }
  std::string text;
  // The readable part of the plan is in the last column on both engines: PostgreSQL has only one,
  // and SQLite puts its detail text after the numbers.
  for (std::size_t i = 0; i < plan.rowCount(); ++i) text += plan.at(i, plan.columnCount() - 1).asText() + "\n";
  EXPECT_NE(Lower(text).find("ix_users_foldedname"), std::string::npos) << text;
}

TEST_P(Schema, FirstRowsAreTheSettingsRowAndTheAdministrator) {
  // Creation writes the current time into the rows. With the clock fixed, the values computed
  // below are the same ones, even around midnight.
  FixedClockScope clock(MakeUtcTime(2009, 3, 5, 7, 8, 9, 10));
  CDB cdb;
  ASSERT_EQ(Create(cdb, 1, "/srv/items/"), 0) << cdb.TakeLastErrorText();
  auto c = database().Connect();
  ASSERT_TRUE(c);
  db::Result r;
  ASSERT_TRUE(c->query("SELECT * FROM Settings", r));
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.at(0, "strGUID").asText().size(), 36u);
  // The values are compared as text, so number and text columns can share one loop.
  const std::map<std::string, std::string> settings = {
      {"UseSSL", "2"},         {"IP", "[All Interfaces]"}, {"Port", "8088"},
      {"SSLPort", "8090"},     {"TimeOut", "1000"},        {"SyncFrequency", "3"},
      {"Version", "1.1"},      {"ItemTypeForStore", "1"},  {"ItemPath", "/srv/items/"},
      {"SyncAppointments", "2"}, {"Created", GetLocalDateText(true)},
  };
  for (const auto& [column, value] : settings) EXPECT_EQ(r.at(0, column).asText(), value) << column;
  // These columns are left null at creation, not empty or 0, so code that reads a new database has
  // to cope with null here.
  for (const char* column : {"AdminPwd", "ContactName", "ContactAddress", "ClientEditSyncFrequency", "SyncPrivateItems",
                             "SyncAttachments", "SyncMailAttachments", "LogComms", "UserCanAdminFolderAcces"}) {
    EXPECT_TRUE(r.at(0, column).isNull()) << column;
  }
  ASSERT_TRUE(c->query("SELECT * FROM Users", r));
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.at(0, "ID").asInt(), 1);
  EXPECT_EQ(r.at(0, "UserName").asText(), "admin");
  EXPECT_EQ(r.at(0, "FullName").asText(), "administrator");
  // Created and Modified hold the local date at midnight, while LastSync is a 17-digit text in UTC
  // down to the millisecond: 2009 03 05 07 08 09 010.
  EXPECT_EQ(r.at(0, "Created").asText(), GetLocalDateText(false) + " 00:00:00");
  EXPECT_EQ(r.at(0, "Modified").asText(), GetLocalDateText(false) + " 00:00:00");
  EXPECT_EQ(r.at(0, "LastSync").asText(), "20090305070809010");
  EXPECT_TRUE(r.at(0, "strPassword").isNull());
  for (const char* table : {"Folders", "Groups", "GroupUserMapping", "Items", "Routing", "ExceptionList"}) {
    ASSERT_TRUE(c->query(std::string("SELECT COUNT(*) AS n FROM ") + table, r));
    EXPECT_EQ(r.at(0, "n").asInt(), 0) << table;
  }
}

// Without a path, PostgreSQL gets the program's data folder, whereas SQLite gets the folder of the
// database file with a slash at the end. The storage choice 0 is stored as it is in
// ItemTypeForStore.
TEST_P(Schema, EmptyItemPathTakesTheDefaultFolder) {
  CDB cdb;
  ASSERT_EQ(Create(cdb, 0, ""), 0) << cdb.TakeLastErrorText();
  auto c = database().Connect();
  ASSERT_TRUE(c);
  db::Result r;
  ASSERT_TRUE(c->query("SELECT ItemPath, ItemTypeForStore FROM Settings", r));
  EXPECT_EQ(r.at(0, "ItemTypeForStore").asInt(), 0);
  // Stored escaped like all free text.
  EXPECT_EQ(UnescapedSqlText(r.at(0, "ItemPath").asText()),
            isPostgres() ? GetDataFolder() : database().folder().path() + "/");
}

// The engines answer differently: PostgreSQL refuses a name that is taken, while SQLite reports
// success and leaves the file byte for byte as it was. In both cases the row added in between must
// survive.
TEST_P(Schema, CreatingOverAnExistingDatabaseChangesNothing) {
  CDB first;
  ASSERT_EQ(Create(first), 0) << first.TakeLastErrorText();
  {
    // The block closes this connection before the file is read. SQLite moves its write-ahead log
    // into the database file when the last connection closes, and the comparison looks at that
    // file alone.
    auto c = database().Connect();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->exec("INSERT INTO Groups (GroupName) VALUES (?)", {"kept"}));
  }
  const std::string before = isPostgres() ? std::string() : ReadWholeFile(database().database());
  CDB second;
  const int result = Create(second);
  if (isPostgres()) {
    EXPECT_LT(result, 0);  // the name is taken: the existing database is not touched
    EXPECT_FALSE(second.TakeLastErrorText().empty());
  } else {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadWholeFile(database().database()), before);
  }
  auto c = database().Connect();
  ASSERT_TRUE(c);
  db::Result r;
  ASSERT_TRUE(c->query("SELECT GroupName FROM Groups", r));
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.at(0, 0).asText(), "kept");
  if (isPostgres()) {
    EXPECT_EQ(ServerDatabases(), std::vector<std::string>{database().database()});
  }
}

TEST_P(Schema, AFailureHalfWayLeavesNothingBehind) {
  // Statement 1 is the first CREATE TABLE, 9 the Settings row, 10 the administrator, 11 to 17
  // the indexes.
  for (int failAt : {1, 5, 9, 10, 11, 17}) {
    SCOPED_TRACE(failAt);
    CDB cdb;
    cdb.FailAtStatementForTesting(failAt);
    // The failure points cover the first table, one in the middle, both first rows and the
    // indexes, so each stage of creation has to clean up after itself.
    EXPECT_LT(Create(cdb), 0);
    EXPECT_FALSE(cdb.TakeLastErrorText().empty());
    if (isPostgres()) {
      // The build name must be known, or the next check would not be looking for the half-built
      // database. ServerDatabases asks for both names, so neither the build nor the final one may
      // remain.
      EXPECT_FALSE(cdb.LastBuildName().empty());
      EXPECT_TRUE(ServerDatabases(cdb.LastBuildName()).empty());
      EXPECT_EQ(cdb.IsExist(database().settings().loginMode, database().settings().server, database().database(),
                            database().settings().user, database().settings().password),
                0);
    } else {
      // The folder has to be empty, so journals count as leftovers too.
      EXPECT_TRUE(FolderEntries().empty());
    }
  }
  // After the failures the same target must still be free. This object has no failure set, and on
  // SQLite the finished database is the only file, with no journal beside it.
  CDB cdb;
  EXPECT_EQ(Create(cdb), 0) << cdb.TakeLastErrorText();
  if (!isPostgres()) {
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Korvel.db"});
  }
}

TEST_P(Schema, UpgradeRunTwiceLeavesIntegerUseSslVersionOnePointOneAndTheIndexes) {
  CDB creator;
  ASSERT_EQ(Create(creator), 0) << creator.TakeLastErrorText();
  {
    // The block takes the new database back to an older state and closes the connection before the
    // upgrade opens its own.
    auto c = database().Connect();
    ASSERT_TRUE(c);
    if (isPostgres()) {
      // Only PostgreSQL tells smallint from integer in its catalogue; on SQLite the column is
      // INTEGER either way.
      ASSERT_TRUE(c->exec("ALTER TABLE Settings ALTER COLUMN UseSSL TYPE smallint"));
    }
    ASSERT_TRUE(c->exec("UPDATE Settings SET Version = ?", {"1.0"}));
    // A database made before the indexes: none, or some of them.
    ASSERT_TRUE(c->exec("DROP INDEX IX_Items_FolderID"));
    // Two indexes are dropped and the others stay, so the upgrade has to add what is missing
    // without failing on what is there.
    ASSERT_TRUE(c->exec("DROP INDEX IX_Routing_TargetID_TargetType"));
  }
  const auto& s = database().settings();
  // The second run finds nothing left to do and must succeed just the same, as an upgrade may be
  // started again on a current database.
  for (int run = 0; run < 2; ++run) {
    CDB cdb;
    ASSERT_EQ(cdb.ModifyDBTable(s.databaseType, s.database, s.loginMode, s.server, s.user, s.password), 0)
        << cdb.TakeLastErrorText();
  }
  auto c = database().Connect();
  ASSERT_TRUE(c);
  db::Result r;
  ASSERT_TRUE(c->query("SELECT Version, UseSSL FROM Settings", r));
  EXPECT_EQ(r.at(0, "Version").asText(), "1.1");
  // The value written at creation has to survive the change of the column's type.
  EXPECT_EQ(r.at(0, "UseSSL").asInt(), 2);
  const std::string columns = CatalogueColumns(*c, "Settings");
  EXPECT_NE(columns.find("usessl:" + Upper(CatalogueType('I', isPostgres()))), std::string::npos) << columns;
  EXPECT_EQ(CatalogueIndexes(*c), kExpectedIndexes);
}

// An upgrade works only on an existing database. It reports a negative result with a text and does
// not create one in passing.
TEST_P(Schema, UpgradeOfAMissingDatabaseFails) {
  const auto& s = database().settings();
  CDB cdb;
  EXPECT_LT(cdb.ModifyDBTable(s.databaseType, s.database, s.loginMode, s.server, s.user, s.password), 0);
  EXPECT_FALSE(cdb.TakeLastErrorText().empty());
  if (!isPostgres()) {
    EXPECT_TRUE(FolderEntries().empty());  // opening never creates the file
  }
}

// The TEST_P cases above only run through this instantiation.
KORVEL_INSTANTIATE_ENGINES(Schema);

// Login modes other than 0 and 1 and unknown database types are refused from the arguments alone,
// so this test needs no engine. TestConnection answers only yes or no, so its refusal is 0 where
// the other methods give a negative number.
TEST(SchemaArguments, UnknownTypesAndModesAreRefusedWithoutAConnection) {
  CDB cdb;
  EXPECT_EQ(cdb.IsExist(2, "nowhere", "Korvel", "", ""), -1);
  EXPECT_EQ(cdb.CreateDB(2, 1, "", "x", 0, "", "", ""), -1);
  EXPECT_EQ(cdb.CreateDB(0, 1, "", "x", 2, "", "", ""), -1);
  EXPECT_EQ(cdb.TestConnection(2, "nowhere", "", ""), 0);
  EXPECT_EQ(cdb.ModifyDBTable(0, "x", 2, "", "", ""), -1);
  EXPECT_LT(cdb.ModifyDBTable(5, "x", 0, "", "", ""), 0);
}

// These checks concern a server, so they run on PostgreSQL only and use TEST_F instead of the
// engine parameter.
class ServerChecks : public korvel::testing::PostgresTest {};

// IsExist has three outcomes: 1 for there, 0 for not there and a negative number when the server
// could not be asked. A caller that treats the last as "not there" would go on to create a
// database on a server it cannot reach.
TEST_F(ServerChecks, ExistenceAndConnectionTests) {
  korvel::testing::CommonAppDataScope scope;
  const auto& s = database().settings();
  CDB cdb;
  EXPECT_EQ(cdb.TestConnection(s.loginMode, s.server, s.user, s.password), 1);
  // The server address is a path inside the test's own folder, where no server listens, so the
  // attempt fails without a network.
  EXPECT_EQ(cdb.TestConnection(1, database().folder().path() + ":1", "nobody", ""), 0);
  EXPECT_EQ(cdb.IsExist(s.loginMode, s.server, s.database, s.user, s.password), 0);
  // The same call has to change from 0 to 1 through this step alone.
  ASSERT_TRUE(database().CreateEmpty());
  EXPECT_EQ(cdb.IsExist(s.loginMode, s.server, s.database, s.user, s.password), 1);
  // Login mode 0: the operating-system user, no password.
  EXPECT_EQ(cdb.IsExist(0, s.server, s.database, "ignored", "ignored"), 1);
  EXPECT_LT(cdb.IsExist(1, database().folder().path() + ":1", s.database, "x", "y"), 0);
  EXPECT_FALSE(cdb.TakeLastErrorText().empty());
}

TEST_F(ServerChecks, NamesThatNeedQuotingAreCreatedAsGiven) {
  korvel::testing::CommonAppDataScope scope;
  const auto& s = database().settings();
  // The quote in the name would end a quoted identifier that is not escaped, and the rest would
  // run as a statement of its own. The name must be created literally, with the quote doubled in
  // the SQL.
  const std::string awkward = database().database() + "\"; DROP DATABASE postgres; --";
  CDB cdb;
  ASSERT_EQ(cdb.CreateDB(0, 1, "", awkward, s.loginMode, s.server, s.user, s.password), 0) << cdb.TakeLastErrorText();
  EXPECT_EQ(cdb.IsExist(s.loginMode, s.server, awkward, s.user, s.password), 1);
  // If the tail of the name had been executed, this database would be gone.
  EXPECT_EQ(cdb.IsExist(s.loginMode, s.server, "postgres", s.user, s.password), 1);
  db::PostgresSettings pg = db::ToPostgresSettings(s);
  // PostgreSQL does not drop a database that the session is connected to, so the clean-up connects
  // without naming it.
  pg.database.clear();
  auto c = db::OpenPostgres(pg);
  ASSERT_TRUE(c);
  // The database has a longer name than the fixture's own, so the test drops it itself. The quote
  // inside the name is doubled here by hand.
  EXPECT_TRUE(c->exec("DROP DATABASE " + std::string("\"") + database().database() + "\"\"; DROP DATABASE postgres; --\""));
}


// Moving a file aside (SQLite files only).
class MoveAside : public ::testing::Test {
 protected:
  korvel::testing::CommonAppDataScope scope_;
  TempFolder folder_;
};

TEST_F(MoveAside, NamesTheBackupByTheUtcTimeAndNeverReplacesOne) {
  // With the clock standing still, the three moves get the same time stamp and must fall back on a
  // counter, which starts at (2).
  FixedClockScope clock(MakeUtcTime(2009, 3, 5, 7, 8, 9, 10));
  const std::string path = folder_.file("shared.db");
  const std::string expected[] = {
      folder_.file("shared_20090305070809010.db"),
      folder_.file("shared_20090305070809010(2).db"),
      folder_.file("shared_20090305070809010(3).db"),
  };
  for (int i = 0; i < 3; ++i) {
    WriteWholeFile(path, "version " + std::to_string(i));
    CDB cdb;
    ASSERT_EQ(cdb.ModifyDB(path), 0) << cdb.TakeLastErrorText();
    EXPECT_EQ(cdb.LastBackupPath(), expected[i]);
    // The old path has to be free again, since the next round writes a new file there.
    EXPECT_FALSE(FileExists(path));
  }
  // Read only after the three moves, so a later move that replaced an earlier backup would show.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadWholeFile(expected[i]), "version " + std::to_string(i));
}

TEST_F(MoveAside, WorksForAPathWithoutAFolderAndANameWithoutExtension) {
  FixedClockScope clock(MakeUtcTime(2009, 3, 5, 7, 8, 9, 10));
  // The working directory belongs to the whole process. It is set back before the temporary folder
  // goes away, so that later tests do not start in a removed folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_.path());
  WriteWholeFile("plain.db", "a");
  WriteWholeFile("noext", "b");
  CDB cdb;
  EXPECT_EQ(cdb.ModifyDB("plain.db"), 0) << cdb.TakeLastErrorText();
  EXPECT_EQ(cdb.LastBackupPath(), "plain_20090305070809010.db");
  EXPECT_EQ(cdb.ModifyDB("noext"), 0) << cdb.TakeLastErrorText();
  // A name without an extension gets .db after the time stamp.
  EXPECT_EQ(cdb.LastBackupPath(), "noext_20090305070809010.db");
  std::filesystem::current_path(previous);
  // Read by its full path, which shows that the backup of a bare file name stays in the folder
  // where the file was.
  EXPECT_EQ(ReadWholeFile(folder_.file("plain_20090305070809010.db")), "a");
}

TEST_F(MoveAside, TheWalIsMovedIntoTheFileFirst) {
  const std::string path = folder_.file("live.db");
  // This connection stays open on purpose: closing the last one would make SQLite empty the log
  // into the file by itself, and the test would show nothing.
  auto writer = db::CreateSqlite(db::SqliteSettings{path});
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->exec("CREATE TABLE t (x text)"));
  ASSERT_TRUE(writer->exec("INSERT INTO t VALUES (?)", {"in the wal"}));
  // Another connection keeps the WAL alive, as a running server would.
  struct stat st;
  // Checks the starting point: the log exists and has content, so the move has something to bring
  // into the file.
  ASSERT_EQ(::stat((path + "-wal").c_str(), &st), 0);
  ASSERT_GT(st.st_size, 0);
  CDB cdb;
  ASSERT_EQ(cdb.ModifyDB(path), 0) << cdb.TakeLastErrorText();
  // Read while the writer is still open: the moved file alone must hold the row.
  auto moved = db::OpenSqlite(db::SqliteSettings{cdb.LastBackupPath()});
  ASSERT_TRUE(moved);
  db::Result r;
  ASSERT_TRUE(moved->query("SELECT x FROM t", r));
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.at(0, 0).asText(), "in the wal");
  // The moved database is closed before the writer, which still has the same file open.
  moved.reset();
  writer.reset();
}

// Covers the order move, late write, create. A journal left at the old path must stop the
// creation, and the error has to name the file so that the person can deal with it.
TEST_F(MoveAside, ANewDatabaseIsNotPutWhereTheMovedOnesJournalIsStillThere) {
  const std::string path = folder_.file("Korvel.db");
  auto writer = db::CreateSqlite(db::SqliteSettings{path});
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->exec("CREATE TABLE t (x text)"));
  CDB mover;
  ASSERT_EQ(mover.ModifyDB(path), 0) << mover.TakeLastErrorText();
  // A program that kept the moved database open writes on into the journal at the old path;
  // a new database there would take those pages for its own.
  ASSERT_TRUE(writer->exec("INSERT INTO t VALUES (?)", {"after the move"}));
  writer.reset();
  CDB refused;
  EXPECT_LT(refused.CreateDB(1, 1, "", path, 0, "", "", ""), 0);
  EXPECT_NE(refused.TakeLastErrorText().find("Korvel.db-wal"), std::string::npos);
  // The refusal comes before anything is put at the path; an empty file there would already be
  // matched with the old journal when it is next opened.
  EXPECT_FALSE(FileExists(path));
  // Once the journal has been dealt with, the new database is made.
  std::filesystem::remove(path + "-wal");
  // SQLite keeps two files beside a database in this mode, the log and its shared-memory index,
  // and the test clears both.
  std::filesystem::remove(path + "-shm");
  CDB created;
  EXPECT_EQ(created.CreateDB(1, 1, "", path, 0, "", "", ""), 0) << created.TakeLastErrorText();
  auto fresh = db::OpenSqlite(db::SqliteSettings{path});
  ASSERT_TRUE(fresh);
  db::Result r;
  // The old table must not be there. Together with the single user below, this shows that no page
  // of the old journal got into the new database.
  EXPECT_FALSE(fresh->query("SELECT x FROM t", r));
  ASSERT_TRUE(fresh->query("SELECT UserName FROM Users", r));
  EXPECT_EQ(r.rowCount(), 1u);
}

TEST_F(MoveAside, AFolderAtTheDatabasePathIsNoDatabase) {
  const std::string path = folder_.file("Korvel.db");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  CDB cdb;
  EXPECT_LT(cdb.CreateDB(1, 1, "", path, 0, "", "", ""), 0);
  EXPECT_FALSE(cdb.TakeLastErrorText().empty());
  // The folder made above is the only entry, so the failed creation left no build file or journal
  // next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), std::filesystem::directory_iterator()),
            1);
}

// With nothing to move, ModifyDB reports a failure and a text, so a caller cannot take a wrong
// path for a finished backup.
TEST_F(MoveAside, AMissingFileIsAnError) {
  CDB cdb;
  EXPECT_LT(cdb.ModifyDB(folder_.file("none.db")), 0);
  EXPECT_FALSE(cdb.TakeLastErrorText().empty());
}

}  // namespace
}  // namespace korvel::common
