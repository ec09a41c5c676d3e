// The database file as users copy it: after every write it holds the change
// by itself (no -wal file needed), and `netdesk backup` makes a consistent
// copy of a database that another connection keeps writing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "netdesk/core/backup.hpp"
#include "netdesk/core/interchange.hpp"
#include "support.hpp"

namespace {

using netdesk::Database;

// The file alone, copied as a user would while the database is still open.
std::optional<netdesk::Record> district_in_copy(const testkit::ScratchDir& dir, const std::string& name,
                                                std::int64_t number) {
  std::filesystem::copy_file(dir / "net.db", dir / name);
  return Database::open(dir / name).get("districts", number);
}

TEST(DatabaseFile, ACopyOfTheFileAloneHoldsEveryWrite) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  ASSERT_TRUE(district_in_copy(dir, "after-import.db", 1)) << "the import is in the file";
  // another program holds the file open, as a server does
  ndtest::RawConnection other(dir / "net.db");
  ASSERT_TRUE(other.exec("SELECT count(*) FROM nodes"));
  db.put("districts", {{"number", "77"}, {"name", "Заречье"}}, std::nullopt);
  const auto copied = district_in_copy(dir, "after-put.db", 77);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->fields.at("name"), "Заречье");
  db.remove("districts", 77, std::nullopt);
  EXPECT_FALSE(district_in_copy(dir, "after-delete.db", 77));
}

TEST(DatabaseFile, ACommandsWriteIsInTheFileWhileAnotherConnectionIsOpen) {
  testkit::ScratchDir dir;
  const std::string db = (dir / "net.db").string();
  ASSERT_EQ(ndtest::netdesk({"init", db}).code, 0);
  ASSERT_EQ(ndtest::netdesk({"import", db, ndtest::sample_csv().string()}).code, 0);
  const Database held = Database::open(db);
  ASSERT_EQ(ndtest::netdesk({"put", db, "districts", "number=78", "name=Слобода"}).code, 0);
  EXPECT_TRUE(district_in_copy(dir, "copy.db", 78));
}

// A reader of the older state holds the import back in the -wal file: the
// user is told that a copy of the file alone would lack it.
TEST(DatabaseFile, AnImportThatTheFileAloneLacksIsSaid) {
  testkit::ScratchDir dir;
  const std::string db = (dir / "net.db").string();
  ASSERT_EQ(ndtest::netdesk({"init", db}).code, 0);
  ndtest::Run run;
  {
    ndtest::RawConnection reader(db);
    ASSERT_TRUE(reader.exec("BEGIN; SELECT count(*) FROM nodes"));
    run = ndtest::netdesk({"import", db, ndtest::sample_csv().string()});
    reader.exec("COMMIT");
  }
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("net.db-wal, не в самом"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("netdesk backup"), std::string::npos) << run.err;
  // without a reader, nothing to say
  const ndtest::Run again = ndtest::netdesk({"import", db, ndtest::sample_csv().string()});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.err.find("-wal"), std::string::npos) << again.err;
}

TEST(Backup, ALiveDatabaseIsCopiedWholeWhileAnotherConnectionWrites) {
  testkit::ScratchDir dir;
  {
    Database created = Database::create(dir / "net.db");
    netdesk::import_folder(created, ndtest::sample_csv());
  }
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    Database db = Database::open(dir / "net.db");
    for (int n = 100; !stop && n < 2100; ++n) {
      db.put("districts", {{"number", std::to_string(n)}, {"name", "Район " + std::to_string(n)}}, std::nullopt);
      ++written;
    }
  });
  while (written < 20) std::this_thread::yield();
  const Database db = Database::open(dir / "net.db");
  for (int copy = 0; copy < 5; ++copy) netdesk::backup_database(db, dir / ("copy" + std::to_string(copy) + ".db"), false);
  stop = true;
  writer.join();
  for (int copy = 0; copy < 5; ++copy) {
    const std::filesystem::path file = dir / ("copy" + std::to_string(copy) + ".db");
    ndtest::RawConnection raw(file);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(), "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") << file;
    sqlite3_finalize(check);
    // whole writes only: every district the copy holds was written with its name
    const Database copied = Database::open(file);
    const netdesk::Page page = copied.list("districts", 1, 1000);
    EXPECT_GE(page.total, 20) << file;
    for (const netdesk::Record& r : page.records)
      if (r.number >= 100) {
        EXPECT_EQ(r.fields.at("name"), "Район " + std::to_string(r.number));
      }
  }
}

TEST(Backup, TheCommandRefusesAnExistingFileUnlessToldToReplaceIt) {
  testkit::ScratchDir dir;
  const std::string db = (dir / "net.db").string(), copy = (dir / "copy.db").string();
  ASSERT_EQ(ndtest::netdesk({"init", db}).code, 0);
  ASSERT_EQ(ndtest::netdesk({"import", db, ndtest::sample_csv().string()}).code, 0);
  dir.write("copy.db", "a file of the user's");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* said;
  } cases[] = {
      {{"backup", db, copy}, 1, "уже есть"},
      {{"backup", db, db, "--replace"}, 1, "не пишется на место самой базы"},
      {{"backup", db, copy, "--replace"}, 0, "записана в"},
      {{"backup", db, (dir / "no-such-folder" / "copy.db").string()}, 1, "не записана"},
  };
  for (const auto& c : cases) {
    const ndtest::Run run = ndtest::netdesk(c.args);
    EXPECT_EQ(run.code, c.code) << c.args.back() << "\n" << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
  }
  EXPECT_EQ(ndtest::snapshot(dir / "copy.db"), ndtest::snapshot(dir / "net.db"));
  // nothing left behind beside the copies
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".copy.db."), std::string::npos) << entry.path();
}

}  // namespace
