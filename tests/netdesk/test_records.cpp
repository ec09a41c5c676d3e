// The record operations on a real database file: every constraint refused
// with its field and Russian reason and the file left as it was, lost
// updates between two connections, deletes of records in use, a busy file
// waited for, and files that are not (or not yet) network databases.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "netdesk/core/interchange.hpp"
#include "netdesk/core/tables.hpp"
#include "support.hpp"

namespace {

using netdesk::Database;
using netdesk::Fields;
using netdesk::Refusal;

// gtest builds a new fixture object for each test, so every test starts from its own database file
// filled from the sample CSV and may change or delete records freely. The numbers the tests
// expect, such as 61 nodes, come from that sample.
class Records : public ::testing::Test {
 protected:
  // The connection used for the import is a local and is gone before the test body runs. Tests
  // open their own connections on file(), as many as they need.
  void SetUp() override {
    Database created = Database::create(file());
    netdesk::import_folder(created, ndtest::sample_csv());
  }
  std::filesystem::path file() const { return dir / "net.db"; }
  testkit::ScratchDir dir;
};

// One write that has to be refused. For a write over a stored record, fields holds the key and
// just the values being changed, so the refusal may depend on what is already stored.
struct RefusedCase {
  const char* table;
  Fields fields;
  bool insert;          // a new record (else a write over the stored one)
  const char* column;   // the field the refusal names
  const char* message;  // part of its reason
};

// Each row goes through put() on one shared connection. The refusal must name the right field
// first, and after all rows neither the records nor the input version may have moved.
TEST_F(Records, EveryConstraintIsRefusedWithItsFieldAndNothingChanges) {
  // Bounds are tried one step outside: 1000000000 against 999999999, -1000 against -999, 63
  // characters against 62. Some rows break a rule only together with stored values: node2 = 1
  // clashes with the node1 already in section 1, and a wall of 28.5 is judged against the stored
  // outer diameter of pipe 1. Rows must not rely on each other, since none of them is written.
  const RefusedCase cases[] = {
      {"nodes", {{"number", "1000000000"}, {"x", "1"}, {"y", "1"}}, true, "number", "от -999 до 999999999"},
      {"nodes", {{"number", "-1000"}, {"x", "1"}, {"y", "1"}}, true, "number", "от -999 до 999999999"},
      {"nodes", {{"number", "70"}, {"x", "1000000000"}, {"y", "1"}}, true, "x", "от -999999999 до 999999999"},
      {"nodes", {{"number", "70"}, {"x", "1"}, {"y", "-1000000000"}}, true, "y", "от -999999999 до 999999999"},
      {"nodes", {{"number", "70"}, {"x", "1.5"}, {"y", "1"}}, true, "x", "не целое число"},
      {"nodes", {{"number", "70"}, {"y", "1"}}, true, "x", "обязательное поле"},
      {"nodes", {{"number", "70"}, {"x", "1"}, {"y", "1"}, {"name", std::string(63, 'a')}}, true, "name", "62"},
      {"nodes", {{"number", "70"}, {"x", "1"}, {"y", "1"}, {"name", "a\nb"}}, true, "name", "управляющие"},
      {"nodes", {{"number", "70"}, {"x", "1"}, {"y", "1"}, {"name", "улица €"}}, true, "name", "CP866"},
      {"nodes", {{"number", "70"}, {"x", "1"}, {"y", "1"}, {"name", "\xFF"}}, true, "name", "UTF-8"},
      {"nodes", {{"number", "1"}, {"x", "1"}, {"y", "1"}}, true, "number", "уже есть"},
      {"nodes", {{"number", "1"}, {"colour", "red"}}, false, "colour", "нет такого поля"},
      {"sections", {{"number", "1"}, {"length_m", "0"}}, false, "length_m", "больше 0"},
      {"sections", {{"number", "1"}, {"length_m", "-3"}}, false, "length_m", "больше 0"},
      {"sections", {{"number", "1"}, {"length_m", "1.012,5"}}, false, "length_m", "не число"},
      {"sections", {{"number", "1"}, {"length_m", "12,5,1"}}, false, "length_m", "не число"},
      {"districts", {{"number", "1"}, {"name", std::string(201, 'a')}}, false, "name", "200"},
      {"consumers", {{"number", "1"}, {"name", std::string(201, 'a')}}, false, "name", "200"},
      {"sections", {{"number", "1"}, {"length_m", "nan"}}, false, "length_m", "не число"},
      {"sections", {{"number", "1"}, {"node2", "1"}}, false, "node2", "одном узле"},
      {"sections", {{"number", "1"}, {"node2", "999"}}, false, "node2", "нет записи 999"},
      {"sections", {{"number", "1"}, {"pipe_type", "9"}}, false, "pipe_type", "нет записи 9"},
      {"sections", {{"number", "1"}, {"district", "5"}}, false, "district", "нет записи 5"},
      {"pipes", {{"type", "1"}, {"outer_mm", "0"}}, false, "outer_mm", "больше 0"},
      {"pipes", {{"type", "1"}, {"outer_mm", "1e300"}}, false, "outer_mm", "больше 0 и не больше 9999"},
      {"sections", {{"number", "1"}, {"length_m", "2e6"}}, false, "length_m", "не больше 1000000"},
      {"pipes", {{"type", "1"}, {"wall_mm", "28.5"}}, false, "wall_mm", "половины наружного диаметра"},
      {"pipes", {{"type", "1000"}, {"outer_mm", "10"}, {"wall_mm", "1"}, {"roughness_mm", "0"}}, true, "type", "от 1 до 999"},
      {"consumers", {{"number", "1"}, {"node", "500"}}, false, "node", "нет записи 500"},
      {"consumers", {{"number", "1"}, {"load_m3_h", "-1"}}, false, "load_m3_h", "не меньше 0"},
      {"sources", {{"node", "1"}, {"pressure_kpa", "0"}}, false, "pressure_kpa", "больше 0"},
      {"general", {{"category", "extreme"}}, false, "category", "низкое (low), среднее (medium), высокое (high)"},
      {"general", {{"local_loss_percent", "101"}}, false, "local_loss_percent", "от 0 до 100"},
  };
  // Taken from the path before the tested connection exists, then compared at the end with what
  // that connection itself sees.
  std::string before = ndtest::snapshot(file());
  Database db = Database::open(file());
  std::int64_t input = db.input_version();
  for (const RefusedCase& c : cases) {
    std::optional<std::int64_t> version;
    // An update passes the version read just before it, so the refusal comes from the field and
    // not from a stale version. An insert passes no version, which is also how the row with the
    // existing node 1 gets "уже есть".
    if (!c.insert) {
      const netdesk::Table& table = netdesk::table_named(c.table);
      // A table with an empty key, such as general, holds a single record addressed as number 1.
      // Elsewhere the number is read from the row's own key field, so {"type", "1"} gives 1; an
      // update row without its key would make at() throw.
      std::int64_t number = table.key.empty() ? 1 : std::stoll(c.fields.at(std::string(table.key)));
      version = db.get(c.table, number).value().version;
    }
    try {
      db.put(c.table, c.fields, version);
      ADD_FAILURE() << c.table << " accepted a record refused for " << c.column;
    } catch (const Refusal& refusal) {
      // Fatal on purpose: the next line reads errors[0], which must not be touched when the list
      // is empty.
      ASSERT_FALSE(refusal.errors.empty()) << refusal.what();
      EXPECT_EQ(refusal.errors[0].column, c.column) << refusal.what();
      EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos) << refusal.what();
    }
  }
  // Compared apart from the snapshot, because a refused write must not count as a change of the
  // input either.
  EXPECT_EQ(db.input_version(), input);
  EXPECT_EQ(ndtest::snapshot(db), before);
}

// The category is accepted as the screens say it, and stored as the CSV files hold it.
TEST_F(Records, TheCategoryIsAcceptedInRussian) {
  Database db = Database::open(file());
  // Neighbouring rows store different values (low, medium, high, low, high), and the sample starts
  // at medium. A write that silently did nothing would therefore leave the wrong value for its own
  // check.
  const std::pair<const char*, const char*> cases[] = {
      {"низкое", "low"}, {"среднее", "medium"}, {"высокое", "high"}, {"low", "low"}, {"high", "high"}};
  for (const auto& [given, stored] : cases) {
    db.put_over("general", {{"category", given}});
    EXPECT_EQ(db.get("general", 1)->fields.at("category"), stored) << given;
  }
}

// Two users read the same record, then both write it. The version each one read decides whose
// write is accepted.
TEST_F(Records, AWriteOverAChangedRecordIsRefusedAcrossConnections) {
  Database first = Database::open(file());
  Database second = Database::open(file());
  netdesk::Record read_first = first.get("nodes", 5).value();
  // Both reads come before either write, so both connections hold the same version of node 5.
  // Reading after the first put would give the second connection a current version and nothing
  // would be refused.
  netdesk::Record read_second = second.get("nodes", 5).value();
  netdesk::Record written = first.put("nodes", {{"number", "5"}, {"name", "первый"}}, read_first.version);
  EXPECT_NE(written.version, read_first.version);
  try {
    second.put("nodes", {{"number", "5"}, {"name", "второй"}}, read_second.version);
    ADD_FAILURE() << "the second write lost the first";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("изменена другим пользователем"), std::string::npos);
  }
  // Deleting checks the version as well, so a stale screen cannot remove a record somebody has
  // since changed.
  EXPECT_THROW(second.remove("nodes", 5, read_second.version), Refusal);
  EXPECT_EQ(second.get("nodes", 5)->fields.at("name"), "первый");
  // Read again, the write goes through; fields it does not name keep their values.
  netdesk::Record again = second.put("nodes", {{"number", "5"}, {"name", "второй"}}, second.get("nodes", 5)->version);
  EXPECT_EQ(again.fields.at("x"), read_first.fields.at("x"));
}

TEST_F(Records, AWriteOfADeletedRecordIsRefused) {
  Database first = Database::open(file());
  Database second = Database::open(file());
  // Read while the record still exists. With this version put() means a write over a stored
  // record, so it must report the deletion and not insert consumer 3 again.
  std::int64_t version = second.get("consumers", 3)->version;
  first.remove("consumers", 3, std::nullopt);
  try {
    second.put("consumers", {{"number", "3"}, {"load_m3_h", "5"}}, version);
    ADD_FAILURE() << "a deleted record came back";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("удалена"), std::string::npos);
  }
  EXPECT_FALSE(first.get("consumers", 3));
}

TEST_F(Records, DeletingARecordInUseNamesItsUsers) {
  std::string before = ndtest::snapshot(file());
  Database db = Database::open(file());
  // Paired by index with named below: used[i] is the record to delete and named[i] is the text its
  // refusal must contain. Keep both arrays the same length and in the same order.
  const std::pair<const char*, std::int64_t> used[] = {{"nodes", 3}, {"pipes", 8}, {"districts", 1}, {"nodes", 1}};
  // Users are grouped by table and by the field that refers to the record. Node 3 is node1 of
  // sections 3, 13, 31 and 44 and node2 of section 2, so it yields two groups. District 1 has
  // enough users for the list to be cut short with "и ещё".
  const char* named[] = {"«Участки сети» 3, 13, 31, 44 (поле «Начальный узел (node1)»); «Участки сети» 2 (поле «Конечный узел (node2)»)",
                         "«Участки сети» 1, 2, 3", "и ещё", "«Источники» 1"};
  for (std::size_t i = 0; i < std::size(used); ++i) {
    try {
      db.remove(used[i].first, used[i].second, std::nullopt);
      ADD_FAILURE() << used[i].first << " " << used[i].second << " deleted while in use";
    } catch (const Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(named[i]), std::string::npos) << refusal.what();
    }
  }
  EXPECT_EQ(ndtest::snapshot(db), before);
  // A number that does not exist is refused too, even without a version; it is not taken as
  // already deleted.
  EXPECT_THROW(db.remove("nodes", 4444, std::nullopt), Refusal);
  // Once nothing uses it, it goes.
  db.remove("consumers", 1, std::nullopt);
  db.remove("consumers", 27, std::nullopt);
  EXPECT_FALSE(db.get("consumers", 1));
}

TEST_F(Records, EveryWriteChangesTheInputVersionAndTheRecordsVersion) {
  Database db = Database::open(file());
  std::int64_t start = db.input_version();
  // No version means a new record. The number -999 is the lowest one allowed, so this insert also
  // shows that the bound itself is accepted.
  netdesk::Record node = db.put("nodes", {{"number", "-999"}, {"x", "-9999"}, {"y", "32767"}}, std::nullopt);
  EXPECT_GT(db.input_version(), start);
  std::int64_t after_insert = db.input_version();
  netdesk::Record moved = db.put("nodes", {{"number", "-999"}, {"x", "0"}}, node.version);
  EXPECT_NE(moved.version, node.version);
  EXPECT_GT(db.input_version(), after_insert);
  // Another connection sees the change too: the counter is stored, not per connection.
  EXPECT_EQ(Database::open(file()).input_version(), db.input_version());
  db.remove("nodes", -999, moved.version);
  // The update and the delete after after_insert each raise the counter by at least one, so it
  // must reach after_insert + 2 or more. Comparing with after_insert alone would pass even if the
  // delete were not counted.
  EXPECT_GT(Database::open(file()).input_version(), after_insert + 1);
}

// A script that writes the file with SQL, past netdesk: its changes count
// as changes (the stored results of a calculation are out of date), and a
// screen holding a record it changed cannot write over it. The import,
// which takes the counting triggers off while it runs, puts them back.
TEST_F(Records, AChangeMadeAroundNetdeskIsAChangeToo) {
  Database db = Database::open(file());
  netdesk::Record held = db.get("nodes", 5).value();
  // Each call opens a plain SQLite connection of its own, while db stays open. The ASSERT inside
  // returns from the lambda and not from the test, which is why the lambda returns nothing.
  auto raw = [&](const char* sql) {
    sqlite3* other = nullptr;
    sqlite3_open(file().c_str(), &other);
    ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  };
  // One statement of each kind, since update, insert and delete must each move the counter. The
  // insert writes version 0 itself, and the last statement removes district 7 again.
  for (const char* sql : {"UPDATE nodes SET name = 'script' WHERE number = 5",
                          "INSERT INTO districts (number, name, version) VALUES (7, 'x', 0)",
                          "DELETE FROM districts WHERE number = 7"}) {
    std::int64_t before = db.input_version();
    raw(sql);
    EXPECT_GT(db.input_version(), before) << sql;
  }
  // The script's UPDATE did not set version, yet the record's version has moved; that is what
  // makes the held copy stale for the put below.
  EXPECT_NE(db.get("nodes", 5)->version, held.version);
  EXPECT_THROW(db.put("nodes", {{"number", "5"}, {"name", "screen"}}, held.version), Refusal);
  EXPECT_EQ(db.get("nodes", 5)->fields.at("name"), "script");
}

// The same rules stand in the schema, for scripts that write with SQL.
TEST_F(Records, TheSchemaRefusesWhatAWriteRefuses) {
  std::string before = ndtest::snapshot(file());
  sqlite3* other = nullptr;
  sqlite3_open(file().c_str(), &other);
  // SQLite enforces foreign keys per connection and normally leaves them off. Without this line
  // the section pointing at node 4444 and the deletion of node 1 would go through.
  sqlite3_exec(other, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  // Each statement must fail inside SQLite itself, with no netdesk code in between. The printf
  // call builds a name of 201 characters, and the second general row checks that the table keeps
  // to one record.
  for (const char* sql : {
           "INSERT INTO nodes (number, x, y, name, version) VALUES (1000000000, 0, 0, '', 1)",
           "INSERT INTO nodes (number, x, y, name, version) VALUES (70, 1000000000, 0, '', 1)",
           "INSERT INTO nodes (number, x, y, name, version) VALUES (70, 'left', 0, '', 1)",
           "UPDATE pipes SET wall_mm = 40 WHERE type = 1",
           "UPDATE sections SET node2 = node1 WHERE number = 1",
           "UPDATE sections SET length_m = 0 WHERE number = 1",
           "UPDATE sections SET node1 = 4444 WHERE number = 1",
           "UPDATE general SET category = 'extreme'",
           "UPDATE districts SET name = printf('%.*c', 201, 'a')",
           "INSERT INTO general (id, category, density_kg_m3, viscosity_m2_s, local_loss_percent, version) "
           "VALUES (2, 'low', 1, 1, 1, 1)",
           "DELETE FROM nodes WHERE number = 1",
       })
    EXPECT_NE(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(other);
  EXPECT_EQ(ndtest::snapshot(file()), before);
}

TEST_F(Records, PagesAndNeighboursFollowTheRecordNumbers) {
  Database db = Database::open(file());
  // Pages count from 1: with 61 nodes at 25 a page, two pages take 50 and the third holds the last
  // 11, numbers 51 to 61.
  netdesk::Page page = db.list("nodes", 3, 25);
  EXPECT_EQ(page.total, 61);
  ASSERT_EQ(page.records.size(), 11u);
  EXPECT_EQ(page.records.front().number, 51);
  EXPECT_EQ(page.records.back().fields.at("number"), "61");
  // A page past the end is empty but valid, while page 0, a page size of 1001 and an unknown table
  // are refused.
  EXPECT_TRUE(db.list("nodes", 4, 25).records.empty());
  EXPECT_THROW(db.list("nodes", 0, 25), Refusal);
  EXPECT_THROW(db.list("nodes", 1, 1001), Refusal);
  EXPECT_THROW(db.list("streets", 1, 10), Refusal);
  // Leaves a gap between 1 and 3, so neighbour() has to find the next existing record and cannot
  // just add the step to the number. Past the first record it returns nothing.
  db.remove("consumers", 2, std::nullopt);
  EXPECT_EQ(db.neighbour("consumers", 1, +1)->number, 3);
  EXPECT_EQ(db.neighbour("consumers", 3, -1)->number, 1);
  EXPECT_FALSE(db.neighbour("consumers", 1, -1));
  EXPECT_EQ(db.get("general", 1)->fields.at("category"), "medium");
}

TEST_F(Records, ABusyDatabaseIsWaitedFor) {
  ndtest::RawConnection writer(file());
  // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and block
  // nobody.
  writer.exec("BEGIN IMMEDIATE");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.exec("COMMIT");
  });
  Database other = Database::open(file());
  // The other thread's 300 ms began before this clock is read, with Database::open in between, so
  // the bound below is a looser 250 ms.
  auto started = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(other.put("districts", {{"number", "2"}, {"name", "Север"}}, std::nullopt));
  // The thread uses writer and must have ended before writer is destroyed. Destroying a
  // std::thread that was never joined would also end the whole program.
  release.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

TEST(DatabaseFile, OnlyNetworkDatabasesAreOpened) {
  testkit::ScratchDir dir;
  // sqlite3_open creates a missing file by default, so the check after this one makes sure that a
  // mistyped path leaves no empty database behind.
  EXPECT_THROW(Database::open(dir / "missing.db"), netdesk::DatabaseError);
  EXPECT_FALSE(dir.exists("missing.db"));
  dir.write("text.db", "this is not a database at all, just text\n");
  EXPECT_THROW(Database::open(dir / "text.db"), netdesk::DatabaseError);
  // Creating over an existing file is refused as well, and the text read back below must be
  // unchanged.
  EXPECT_THROW(Database::create(dir / "text.db"), netdesk::DatabaseError);
  EXPECT_EQ(dir.read("text.db"), "this is not a database at all, just text\n");

  // A valid SQLite file with a foreign table: being readable as a database is not enough to be
  // opened as a network.
  sqlite3* other = nullptr;
  sqlite3_open((dir / "other.db").c_str(), &other);
  sqlite3_exec(other, "CREATE TABLE t (a)", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_THROW(Database::open(dir / "other.db"), netdesk::DatabaseError);

  // The returned Database is a temporary, destroyed at the end of this statement, so the raw
  // connection below edits a file nobody else holds open.
  Database::create(dir / "newer.db");
  sqlite3_open((dir / "newer.db").c_str(), &other);
  sqlite3_exec(other, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  try {
    Database::open(dir / "newer.db");
    ADD_FAILURE() << "a newer schema was opened";
  } catch (const netdesk::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("более новой версией"), std::string::npos);
  }
}

TEST(DatabaseFile, ANewFileIsInWalModeAndAtTheCurrentVersion) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  // WAL mode is stored in the file itself, so a separate connection can confirm it without asking
  // the one that created the database.
  ndtest::RawConnection connection(dir / "net.db");
  sqlite3* raw = connection.get();
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  // Creating the schema is not a change of the input: the counter of an empty database starts at
  // 0.
  EXPECT_EQ(db.input_version(), 0);
  EXPECT_TRUE(db.list("nodes", 1, 10).records.empty());
}

// A database made when node numbers and coordinates were held to the old
// files' columns is upgraded on open: its tables carry the wider checks, its
// records and references stay as they were.
TEST(Schema, ADatabaseOfTheOldLimitsIsUpgradedAndTakesAMillionNodes) {
  testkit::ScratchDir dir;
  {
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
  }
  // Taken before the file is turned back to the old form, so the comparison at the end covers the
  // upgrade as well as the put and remove after it.
  const std::string before = ndtest::snapshot(dir / "net.db");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  for (const std::string& sql : ndtest::results_before_version_5())
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  // Rewrites the stored definition of nodes in place: 999999999 becomes 9999 and -999999999
  // becomes -9999, while -999 is too short to match. Setting user_version to 3 is what makes the
  // next open treat the file as an old one.
  for (const char* sql : {"PRAGMA writable_schema = ON",
                          "UPDATE sqlite_schema SET sql = replace(sql, '999999999', '9999') WHERE name = 'nodes'",
                          "PRAGMA writable_schema = OFF", "DROP TABLE sizing_undo", "PRAGMA user_version = 3"})
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(raw);
  {
    Database db = Database::open(dir / "net.db");
    // The number and both coordinates lie beyond 9999, so the narrowed checks would refuse this
    // record; it goes in only if open has rebuilt them. It is removed again to keep the snapshot
    // equal.
    db.put("nodes", {{"number", "1000000"}, {"x", "500100"}, {"y", "6200300"}}, std::nullopt);
    db.remove("nodes", 1000000, std::nullopt);
    // References must still be checked after the upgrade: node 4444 does not exist, and the
    // version is current, so the reference is the reason left for refusing.
    EXPECT_THROW(db.put("sections", {{"number", "1"}, {"node1", "4444"}}, db.get("sections", 1)->version), Refusal);
  }
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  // Asks the schema directly, past netdesk, so foreign keys must be switched on for this
  // connection. Node 1 must still be held by the records that use it, and 1000000000, one past the
  // wider limit, must still fail.
  sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  EXPECT_NE(sqlite3_exec(raw, "DELETE FROM nodes WHERE number = 1", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "INSERT INTO nodes (number, x, y, name, version) VALUES (1000000000, 0, 0, '', 1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
}

}  // namespace
