// The history of an import, whose after image stays in the imported tables
// until they next change: every reader of the history, undo, redo and
// return_to give the same as with the image copied, whatever comes after
// the import (a put, a second import, a script's write, a kill -9 while the
// image is copied, a copy of the file).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "netdesk/core/history.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/sqlite.hpp"
#include "support.hpp"

namespace {

using netdesk::Database;

// Everything the history shows: each step's line and records, and the steps
// of a few records of every kind (imported, kept, replaced).
std::string history_text(const Database& db, std::int64_t up_to = 1'000'000) {
  std::string text;
  for (const netdesk::HistoryStep& step : netdesk::history::steps(db, std::nullopt, std::nullopt, 1000)) {
    if (step.step > up_to) continue;
    text += std::to_string(step.step) + " " + step.origin + " " + step.what + " " + std::to_string(step.records) +
            (step.undone ? " undone" : "") + "\n";
    for (const netdesk::StepRecord& r : netdesk::history::records_of(db, step.step, 1'000'000)) {
      text += "  " + r.table + " " + std::to_string(r.number) + ":";
      for (const auto* side : {&r.before, &r.after}) {
        text += " |";
        if (*side)
          for (const auto& [name, value] : **side) text += " " + name + "=" + value;
      }
      text += "\n";
    }
  }
  for (const auto& [table, number] : {std::pair<const char*, std::int64_t>{"nodes", 1}, {"nodes", 300}, {"sections", 5},
                                      {"consumers", 7}, {"general", 1}, {"pipes", 3}}) {
    text += std::string(table) + " " + std::to_string(number) + " in";
    for (const netdesk::HistoryStep& step : netdesk::history::steps(db, table, number, 1000))
      if (step.step <= up_to) text += " " + std::to_string(step.step);
    text += "\n";
  }
  return text;
}

// The sample imported (step 1), then a generated town over it (step 2),
// whose after image is the tables themselves.
class ImportHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    ndtest::write_city(dir / "city", 2000, 11);
    ndtest::write_city(dir / "city2", 1500, 12);
    Database db = Database::create(file());
    netdesk::import_folder(db, ndtest::sample_csv());
    sample = ndtest::snapshot(db);
    netdesk::import_folder(db, dir / "city");
    town = ndtest::snapshot(db);
  }
  std::filesystem::path file() const { return dir / "net.db"; }
  // The history as it reads with the import's image copied: any later step
  // copies it, so one is made and left out.
  std::string settled_history() {
    Database db = Database::open(file());
    db.put("pipes", {{"type", "77"}, {"outer_mm", "57"}, {"wall_mm", "3"}, {"roughness_mm", "0.1"}}, std::nullopt);
    std::string text = history_text(db, 2);
    netdesk::history::undo(db);
    return text;
  }

  testkit::ScratchDir dir;
  std::string sample, town;
};

TEST_F(ImportHistory, EveryReaderGivesTheSameBeforeAndAfterTheImageIsCopied) {
  // The file copied while the image is live carries it.
  std::filesystem::copy_file(file(), dir / "copy.db");
  const std::string live = history_text(Database::open(file()));
  EXPECT_NE(live.find("nodes 300 in 2\n"), std::string::npos) << live.substr(live.size() - 200);
  EXPECT_EQ(settled_history(), live);
  Database copy = Database::open(dir / "copy.db");
  EXPECT_EQ(history_text(copy), live);
  netdesk::history::undo(copy);
  EXPECT_EQ(ndtest::snapshot(copy), sample);
  EXPECT_EQ(ndtest::snapshot(file()), town);
}

// Sequences of undo, redo, return_to, puts and imports after the import:
// the data after each step of the sequence, and the history at its end, as
// with the image copied.
TEST_F(ImportHistory, UndoRedoAndReturnAcrossTheImportGiveTheDataExactly) {
  using Action = std::function<void(Database&)>;
  const Action undo = [](Database& db) { netdesk::history::undo(db); };
  const Action redo = [](Database& db) { netdesk::history::redo(db); };
  const Action put = [](Database& db) {
    db.put_over("nodes", {{"number", "1"}, {"name", "ГРП на площади"}});
  };
  const Action import2 = [this](Database& db) { netdesk::import_folder(db, dir / "city2"); };
  const Action back_to_1 = [](Database& db) { netdesk::history::return_to(db, 1); };
  struct Case {
    const char* name;
    std::vector<std::pair<Action, const char*>> actions;  // the data after each: "sample", "town" or "" (not checked)
  };
  const Case cases[] = {
      {"undo right after the import, redo, undo again", {{undo, "sample"}, {redo, "town"}, {undo, "sample"}}},
      {"a put after the import, then undo of both in turn and redo of both",
       {{put, ""}, {undo, "town"}, {undo, "sample"}, {redo, "town"}, {redo, ""}}},
      {"return to the sample's step across the import and a put", {{put, ""}, {back_to_1, "sample"}, {redo, "town"}}},
      {"a second import over the first, undone in turn", {{import2, ""}, {undo, "town"}, {undo, "sample"}, {redo, "town"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::copy_file(file(), dir / "case.db", std::filesystem::copy_options::overwrite_existing);
    Database db = Database::open(dir / "case.db");
    for (const auto& [action, expected] : c.actions) {
      action(db);
      const std::string want(expected);
      if (!want.empty()) {
        EXPECT_EQ(ndtest::snapshot(db), want == "sample" ? sample : town) << "expected " << want;
      }
    }
  }
  // After the second import its own image is live: its undo and the first
  // import's records are those of copied images.
  Database db = Database::open(file());
  import2(db);
  const std::string two = ndtest::snapshot(db);
  const std::string live = history_text(db);
  put(db);
  EXPECT_EQ(history_text(db, 3), live);
  undo(db);
  undo(db);
  EXPECT_EQ(ndtest::snapshot(db), town);
  redo(db);
  EXPECT_EQ(ndtest::snapshot(db), two);
}

// A change made after the import stands in the way of its undo, named,
// whether netdesk or a script made it; the refused undo changes nothing and
// the import's records still show what it wrote.
TEST_F(ImportHistory, TheUndoIsRefusedOverALaterChangeWithTheRecordsNamed) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    const char* named;
  };
  const Case cases[] = {
      {"a put of node 300", [](const std::filesystem::path& f) { Database::open(f).put_over("nodes", {{"number", "300"}, {"name", "новый"}}); },
       "«Координаты узлов» 300"},
      {"a script's update of node 300",
       [](const std::filesystem::path& f) { ndtest::RawConnection(f).exec("UPDATE nodes SET name = 'скрипт' WHERE number = 300"); },
       "«Координаты узлов» 300"},
      {"a script's delete of consumer 7",
       [](const std::filesystem::path& f) { ndtest::RawConnection(f).exec("DELETE FROM consumers WHERE number = 7"); },
       "«Потребители» 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path f = dir / "case.db";
    std::filesystem::copy_file(file(), f, std::filesystem::copy_options::overwrite_existing);
    const std::string import_step = [&] {
      Database db = Database::open(f);
      std::string text = history_text(db, 2);
      return text.substr(0, text.find("nodes 1 in"));
    }();
    c.change(f);
    Database db = Database::open(f);
    const std::string data = ndtest::snapshot(db);
    try {
      netdesk::history::undo(db, 2);
      ADD_FAILURE() << "undone";
    } catch (const netdesk::Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(std::string("после него изменены записи ") + c.named), std::string::npos)
          << refusal.what();
    }
    EXPECT_EQ(ndtest::snapshot(db), data);
    std::string text = history_text(db, 2);
    EXPECT_EQ(text.substr(0, text.find("nodes 1 in")), import_step);
  }
}

// Killed (as kill -9 or a power cut would stop it) while the import's image
// is copied, by the undo or by the next put: the file is as before, the
// history whole, and the undo then goes through.
TEST_F(ImportHistory, AKillWhileTheImageIsCopiedLeavesTheHistoryWhole) {
  const std::string history = history_text(Database::open(file()));
  for (bool by_undo : {true, false}) {
    SCOPED_TRACE(by_undo ? "undo" : "put");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Database db = Database::open(file());
        // Dies inside the statement that copies the image.
        sqlite3_progress_handler(
            netdesk::sql::connection(db), 1000,
            [](void* connection) {
              for (sqlite3_stmt* s = sqlite3_next_stmt(static_cast<sqlite3*>(connection), nullptr); s;
                   s = sqlite3_next_stmt(static_cast<sqlite3*>(connection), s))
                if (sqlite3_stmt_busy(s) && std::string_view(sqlite3_sql(s)).find("SELECT l.step, 1") != std::string_view::npos)
                  raise(SIGKILL);
              return 0;
            },
            netdesk::sql::connection(db));
        if (by_undo) netdesk::history::undo(db);
        else db.put_over("nodes", {{"number", "1"}, {"name", "ГРП"}});
      } catch (...) {
      }
      _exit(0);  // reached only when the kill did not come
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(ndtest::snapshot(file()), town);
    EXPECT_EQ(history_text(Database::open(file())), history);
  }
  Database db = Database::open(file());
  netdesk::history::undo(db);
  EXPECT_EQ(ndtest::snapshot(db), sample);
}

// Forgetting the history forgets the live image too: later writes, of
// netdesk or of a script, are not held by it.
TEST_F(ImportHistory, ClearForgetsTheLiveImage) {
  Database db = Database::open(file());
  EXPECT_EQ(netdesk::history::clear(db), 2);
  EXPECT_TRUE(ndtest::RawConnection(file()).exec("UPDATE nodes SET name = 'скрипт' WHERE number = 300"));
  db.put_over("nodes", {{"number", "1"}, {"name", "ГРП"}});
  EXPECT_EQ(netdesk::history::steps(db, std::nullopt, std::nullopt, 10).size(), 1u);
  EXPECT_EQ(netdesk::history::records_of(db, 3, 100).size(), 1u);
}

// A file of schema version 8 (made before the coordinate system and the
// live image): its history's copy of the general data lacked the new
// column, so that every write of the general data failed once upgraded.
TEST_F(ImportHistory, AFileOfVersion8IsUpgradedAndItsGeneralDataWritten) {
  {
    Database db = Database::open(file());
    netdesk::history::undo(db);
    netdesk::history::redo(db);  // the image copied: no trigger of it is left
  }
  {
    ndtest::RawConnection raw(file());
    for (const char* sql : {"DROP TABLE history_live_after", "ALTER TABLE general DROP COLUMN crs",
                            "ALTER TABLE history_general DROP COLUMN crs", "PRAGMA user_version = 8"})
      ASSERT_TRUE(raw.exec(sql)) << sql;
  }
  Database db = Database::open(file());
  db.put_over("general", {{"crs", "EPSG:32637"}});
  EXPECT_EQ(db.get("general", 1)->fields.at("crs"), "EPSG:32637");
  netdesk::history::undo(db);
  EXPECT_EQ(ndtest::snapshot(db), town);
  netdesk::import_folder(db, dir / "city2");
  netdesk::history::undo(db);
  EXPECT_EQ(ndtest::snapshot(db), town);
}

}  // namespace
