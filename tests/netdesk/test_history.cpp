// The database's history from the command line: every kind of change makes
// one step, undo and redo bring back the data exactly, and a step whose
// records changed since is not undone over that change.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "netdesk/core/history.hpp"
#include "support.hpp"

namespace {

using ndtest::netdesk;

using History = ndtest::SampleDatabase;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs SQL on the file as a script would, around netdesk.
void script(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Every kind of change, in turn on one database: the step it makes, then
// undo gives the data before it and redo the data after it, byte for byte.
TEST_F(History, EveryChangeIsOneStepThatUndoAndRedoTakeBack) {
  ndtest::write_city(dir / "city", 400, 7);
  struct Change {
    std::vector<std::string> args;
    const char* origin;
    const char* what;
  };
  const Change changes[] = {
      {{"put", db(), "nodes", "number=62", "x=3500", "y=1100"}, "команда put", "«Координаты узлов» 62: добавлена"},
      {{"put", db(), "nodes", "number=62", "name=пр. Мира, 92"}, "команда put", "«Координаты узлов» 62: изменена"},
      {{"put", db(), "general", "name=Посёлок"}, "команда put", "«Общие данные»: изменена"},
      {{"delete", db(), "nodes", "62"}, "команда delete", "«Координаты узлов» 62: удалена"},
      {{"import", db(), (dir / "city").string()}, "команда import", "импорт папки"},
  };
  int steps = 1;  // the import of the sample that made the database
  for (const Change& change : changes) {
    SCOPED_TRACE(change.args[0] + " " + change.args[2]);
    std::string before = ndtest::snapshot(dir / "net.db");
    ndtest::Run run = netdesk(change.args);
    ASSERT_EQ(run.code, 0) << run.err;
    std::string after = ndtest::snapshot(dir / "net.db");
    ++steps;

    ndtest::Run history = netdesk({"history", db()});
    ASSERT_EQ(history.code, 0) << history.err;
    std::string newest = first_line(history.out);
    EXPECT_EQ(newest.rfind(std::to_string(steps) + "  ", 0), 0u) << newest;
    EXPECT_NE(newest.find(change.origin), std::string::npos) << newest;
    EXPECT_NE(newest.find(change.what), std::string::npos) << newest;

    ndtest::Run undo = netdesk({"undo", db()});
    ASSERT_EQ(undo.code, 0) << undo.err;
    EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
    EXPECT_NE(first_line(netdesk({"history", db()}).out).find("[отменён]"), std::string::npos);
    ndtest::Run redo = netdesk({"redo", db()});
    ASSERT_EQ(redo.code, 0) << redo.err;
    EXPECT_EQ(ndtest::snapshot(dir / "net.db"), after);
  }
  // The first step, the sample's import, undone across all: an empty database.
  for (int i = steps; i > 1; --i) ASSERT_EQ(netdesk({"undo", db()}).code, 0);
  ASSERT_EQ(netdesk({"undo", db()}).code, 0);
  EXPECT_EQ(netdesk({"list", db(), "nodes"}).out, "number,x,y,name,version\r\n");
  ndtest::Run nothing = netdesk({"undo", db()});
  EXPECT_EQ(nothing.code, 1);
  EXPECT_NE(nothing.err.find("Отменять нечего"), std::string::npos) << nothing.err;
}

TEST_F(History, MigrationIsOneStep) {
  const std::string file = (dir / "worked.db").string();
  ndtest::Run run = netdesk({"migrate", file, (testkit::source_dir() / "examples" / "worked").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  std::string newest = first_line(netdesk({"history", file}).out);
  EXPECT_NE(newest.find("команда migrate  перенос рабочей папки"), std::string::npos) << newest;
  ASSERT_EQ(netdesk({"undo", file}).code, 0);
  EXPECT_EQ(netdesk({"list", file, "sections"}).out, "number,node1,node2,length_m,pipe_type,district,version\r\n");
}

TEST_F(History, OneRecordsStepsAndAStepsRecords) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=2"}).code, 0);
  ASSERT_EQ(netdesk({"put", db(), "pipes", "type=3", "roughness_mm=0.2"}).code, 0);
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=5"}).code, 0);
  ndtest::Run of_node = netdesk({"history", db(), "--record", "nodes", "62"});
  ASSERT_EQ(of_node.code, 0) << of_node.err;
  EXPECT_EQ(of_node.out.find("«Трубы»"), std::string::npos) << of_node.out;
  EXPECT_EQ(of_node.out.rfind("4  ", 0), 0u) << of_node.out;
  EXPECT_NE(of_node.out.find("\n2  "), std::string::npos) << of_node.out;

  ndtest::Run step = netdesk({"history", db(), "--step", "4"});
  ASSERT_EQ(step.code, 0) << step.err;
  EXPECT_NE(step.out.find("nodes 62:\n  было:  number=62 x=1 y=2 name=\n  стало: number=62 x=5 y=2 name=\n"),
            std::string::npos)
      << step.out;
  ndtest::Run added = netdesk({"history", db(), "--step", "2"});
  EXPECT_NE(added.out.find("  было:  нет\n"), std::string::npos) << added.out;

  EXPECT_EQ(netdesk({"history", db(), "--record", "nodes", "x"}).code, 1);
  EXPECT_EQ(netdesk({"history", db(), "--record", "streets", "1"}).code, 1);
  EXPECT_EQ(netdesk({"history", db(), "--step", "99"}).code, 1);
}

// Undo never writes over a change made after the step: a later step of
// another record does not stand in the way of undoing one step alone, a
// later change of the same record does (and the database stays as it was).
TEST_F(History, UndoIsRefusedWhenTheRecordsChangedSince) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=2"}).code, 0);     // step 2
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=63", "x=1", "y=2"}).code, 0);     // step 3
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "name=Сквер"}).code, 0);     // step 4
  struct Refused {
    std::vector<std::string> args;
    const char* message;
  };
  script(db(), "UPDATE nodes SET x = 7 WHERE number = 1");  // a script's change of node 1, no step
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=1", "name=ГРП"}).code, 0);          // step 5
  script(db(), "UPDATE nodes SET y = 9 WHERE number = 1");
  const Refused refused[] = {
      {{"undo", db()}, "после него изменены записи «Координаты узлов» 1"},
      {{"undo", db(), "--step", "2"}, "после него изменены записи «Координаты узлов» 62"},
      {{"undo", db(), "--step", "99"}, "нет шага 99"},
  };
  for (const Refused& r : refused) {
    std::string before = ndtest::snapshot(dir / "net.db");
    ndtest::Run run = netdesk(r.args);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
  }
  ndtest::Run alone = netdesk({"undo", db(), "--step", "3"});  // node 63: nothing later touched it
  EXPECT_EQ(alone.code, 0) << alone.err;
  EXPECT_NE(netdesk({"get", db(), "nodes", "63"}).err.find("нет записи 63"), std::string::npos);
  EXPECT_EQ(netdesk({"undo", db(), "--step", "3"}).code, 1);  // already undone
}

// A program that holds the file open (a server's connections) and opens one
// more connection beside them still sees what other programs write after
// that, and its undo is refused over their change, not made over it.
TEST_F(History, AnotherConnectionOfTheSameProgramLeavesItSeeingOtherProgramsChanges) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=1", "name=первое"}).code, 0);
  netdesk::Database held = netdesk::Database::open(db());
  ASSERT_EQ(held.get("nodes", 1)->fields.at("name"), "первое");
  { netdesk::Database another = netdesk::Database::open(db()); }
  ASSERT_EQ(netdesk({"history", db()}).code, 0);  // another program opens the file and closes it
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=1", "name=второе"}).code, 0);
  EXPECT_EQ(held.get("nodes", 1)->fields.at("name"), "второе");
  ASSERT_EQ(netdesk({"undo", db()}).code, 0);
  ASSERT_EQ(netdesk({"history", db()}).code, 0);
  script(db(), "UPDATE nodes SET name = 'скрипт' WHERE number = 1");
  ASSERT_EQ(netdesk({"history", db()}).code, 0);
  EXPECT_THROW(netdesk::history::redo(held), netdesk::Refusal);
  EXPECT_EQ(netdesk({"get", db(), "nodes", "1"}).out.find("name=скрипт") != std::string::npos, true);
}

// Undoing the node a later section stands on would leave the section on
// nothing: refused with the section named.
TEST_F(History, UndoIsRefusedWhenALaterRecordNeedsTheStepsRecord) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=2"}).code, 0);
  ASSERT_EQ(netdesk({"put", db(), "sections", "number=900", "node1=62", "node2=1", "length_m=5", "pipe_type=3"}).code, 0);
  std::string before = ndtest::snapshot(dir / "net.db");
  ndtest::Run run = netdesk({"undo", db(), "--step", "2"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("«Участки сети» 900 ссылаются на записи таблицы «Координаты узлов»"), std::string::npos)
      << run.err;
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
}

TEST_F(History, ANewChangeAfterUndoDropsTheStepsToRedo) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=2"}).code, 0);
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=63", "x=1", "y=2"}).code, 0);
  ASSERT_EQ(netdesk({"undo", db()}).code, 0);
  ASSERT_EQ(netdesk({"undo", db()}).code, 0);
  ASSERT_EQ(netdesk({"redo", db()}).code, 0);  // node 62 back
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=64", "x=1", "y=2"}).code, 0);
  ndtest::Run redo = netdesk({"redo", db()});
  EXPECT_EQ(redo.code, 1);
  EXPECT_NE(redo.err.find("Повторять нечего"), std::string::npos) << redo.err;
  EXPECT_EQ(netdesk({"get", db(), "nodes", "63"}).code, 1);
  EXPECT_EQ(netdesk({"get", db(), "nodes", "62"}).code, 0);
  EXPECT_EQ(netdesk({"history", db(), "--record", "nodes", "63"}).out, "");
}

TEST_F(History, SurvivesACopyOfTheFileAndIsClearedOnRequest) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=2"}).code, 0);
  std::filesystem::copy_file(dir / "net.db", dir / "copy.db");  // the last connection closed: all in the file
  const std::string copy = (dir / "copy.db").string();
  EXPECT_EQ(netdesk({"history", copy}).out, netdesk({"history", db()}).out);
  ASSERT_EQ(netdesk({"undo", copy}).code, 0);
  EXPECT_EQ(netdesk({"get", copy, "nodes", "62"}).code, 1);

  std::string data = ndtest::snapshot(dir / "net.db");
  ndtest::Run clear = netdesk({"history", db(), "--clear"});
  EXPECT_EQ(clear.code, 0) << clear.err;
  EXPECT_NE(clear.out.find("забыто шагов 2"), std::string::npos) << clear.out;
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), data);
  EXPECT_EQ(netdesk({"history", db()}).out, "");
  EXPECT_EQ(netdesk({"undo", db()}).code, 1);
}

}  // namespace
