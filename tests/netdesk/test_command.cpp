// bin/netdesk run as users run it: each command's output, messages and exit
// code on the sample, and `check` on a database with problems in it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "netdesk/core/datacheck.hpp"
#include "workfiles/lines.hpp"
#include "support.hpp"

namespace {

using ndtest::netdesk;

using Command = ndtest::SampleDatabase;

TEST_F(Command, RecordOperationsReadWriteAndRefuse) {
  ndtest::Run got = netdesk({"get", db(), "pipes", "3"});
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.out.rfind("type=3\nname=сталь электросварная\nouter_mm=89\nwall_mm=3.5\nroughness_mm=0.1\nversion=", 0), 0u)
      << got.out;

  ndtest::Run put = netdesk({"put", db(), "nodes", "number=62", "x=3500", "y=1100", "name=пр. Мира, 90"});
  EXPECT_EQ(put.code, 0) << put.err;
  put = netdesk({"put", db(), "nodes", "number=62", "name=пр. Мира, 92"});  // a write keeps x and y
  EXPECT_EQ(put.code, 0) << put.err;
  EXPECT_NE(netdesk({"get", db(), "nodes", "62"}).out.find("x=3500\ny=1100\nname=пр. Мира, 92\n"), std::string::npos);

  ndtest::Run list = netdesk({"list", db(), "nodes", "--page", "7", "--size", "10"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out.substr(0, 33), "number,x,y,name,version\r\n61,2300,");
  EXPECT_NE(list.out.find("62,3500,1100,\"пр. Мира, 92\","), std::string::npos);
  EXPECT_NE(list.err.find("страница 7 из 7, всего записей 62"), std::string::npos);

  struct Refused {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Refused refused[] = {
      {{"delete", db(), "nodes", "3"}, 1, "не удалена: на неё ссылаются «Участки сети» 3, 13"},
      {{"put", db(), "nodes", "number=63", "x=1"}, 1,
       "Запись 63 таблицы «Координаты узлов» не сохранена: «Координата Y (y)»: обязательное поле не заполнено"},
      {{"put", db(), "sections", "number=1", "length_m=-5"}, 1, "«Длина, м (length_m)»: значение должно быть больше 0"},
      {{"put", db(), "nodes", "number=62", "name=x", "--version", "1"}, 1, "изменена другим пользователем"},
      {{"put", db(), "nodes", "x=1"}, 1, "Не задан номер записи"},
      {{"get", db(), "nodes", "999"}, 1, "нет записи 999"},
      {{"get", db(), "streets", "1"}, 1, "Нет таблицы «streets»"},
      {{"get", (dir / "none.db").string(), "nodes", "1"}, 3, "Нет файла базы данных"},
      {{"init", db()}, 3, "уже существует"},
      {{"list", db()}, 2, "ошибка в командной строке"},
      {{"frobnicate"}, 2, "ошибка в командной строке"},
  };
  std::string before = ndtest::snapshot(dir / "net.db");
  for (const Refused& r : refused) {
    ndtest::Run run = netdesk(r.args);
    EXPECT_EQ(run.code, r.code) << r.message << ": " << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
  EXPECT_EQ(netdesk({"delete", db(), "nodes", "62"}).code, 0);
  // general has one record, deleted without a number and named as record 1.
  ndtest::Run general = netdesk({"delete", db(), "general"});
  EXPECT_EQ(general.code, 0) << general.err;
  EXPECT_EQ(general.out, "Удалена запись 1 таблицы general\n");
}

TEST_F(Command, HelpListsEveryCommandInRussian) {
  ndtest::Run help = netdesk({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* command : {"init", "check", "import", "export", "list", "get", "put", "delete", "migrate", "workfiles",
                              "header", "undo", "redo", "history", "Коды завершения"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  ndtest::Run version = netdesk({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("netdesk ", 0), 0u);
  ndtest::Run put = netdesk({"put", "--help"});
  EXPECT_EQ(put.code, 0);
  EXPECT_NE(put.out.find("--version"), std::string::npos);
}

TEST_F(Command, CheckNamesEachProblemWithItsTableAndRecord) {
  EXPECT_EQ(netdesk({"check", db()}).code, 0);
  // A node on its own, a source removed and a name written around netdesk.
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=0", "x=5", "y=5"}).code, 0);
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=-7", "x=5", "y=5"}).code, 0);
  {
    ndtest::RawConnection raw(db());
    raw.exec("UPDATE nodes SET name = 'a' || char(10) || 'b' WHERE number = 2");
  }
  ndtest::Run check = netdesk({"check", db()});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out,
            "nodes 2: name: управляющие знаки (перевод строки, табуляция) в тексте недопустимы\n"
            "nodes -7: узел не связан участками ни с одним источником\n"
            "nodes 0: узел не связан участками ни с одним источником\n");
  EXPECT_NE(check.err.find("найдено ошибок: 3"), std::string::npos);
  netdesk({"delete", db(), "sources", "1"});
  EXPECT_NE(netdesk({"check", db()}).out.find("sources: нет ни одного источника\n"), std::string::npos);
}

TEST_F(Command, MigrateReportsAndARefusedOneLeavesNoDatabaseBehind) {
  std::string worked = (testkit::source_dir() / "examples" / "worked").string();
  ndtest::Run run = netdesk({"migrate", (dir / "worked.db").string(), worked});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("проверить: sections: length_m: длина принята по чертежу (расстояние между узлами) — "
                         "записей 5: 1 (22.4 м)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("nodes: записей 5"), std::string::npos) << run.err;
  ndtest::Run into_full = netdesk({"migrate", db(), worked});
  EXPECT_EQ(into_full.code, 1);
  EXPECT_NE(into_full.err.find("База данных не пуста"), std::string::npos);
  EXPECT_TRUE(dir.exists("net.db"));
  for (std::string from : {(dir / "no such dir").string(),
                           (testkit::source_dir() / "examples" / "ressplit-worked").string()}) {
    ndtest::Run nothing = netdesk({"migrate", (dir / "new.db").string(), from});
    EXPECT_EQ(nothing.code, 1) << from;
    EXPECT_FALSE(dir.exists("new.db")) << from;
    EXPECT_FALSE(dir.exists("new.db-wal")) << from;
  }
  // A header line without node lines: nothing to take, and said why.
  ndtest::Run header_only =
      netdesk({"migrate", (dir / "new.db").string(), (testkit::source_dir() / "examples" / "ressplit-worked").string()});
  EXPECT_NE(header_only.err.find("нечего перенести"), std::string::npos);
  EXPECT_NE(header_only.err.find("TALVO.WK1:1: в заголовке узлов 12, а строк узлов 0"), std::string::npos);
}

TEST_F(Command, ExportWritesTheSevenFiles) {
  ndtest::Run run = netdesk({"export", db(), (dir / "out").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "general.csv\npipes.csv\nsources.csv\nconsumers.csv\ndistricts.csv\nsections.csv\nnodes.csv\n");
  EXPECT_EQ(dir.read("out/sections.csv"), testkit::read_file(ndtest::sample_csv() / "sections.csv"));
}

}  // namespace

namespace {

// Two scripts putting different fields of one record at once, without
// --version: each is a script's edit of the record as it stands, so both land
// and neither is refused as a change by somebody else.
TEST_F(Command, TwoPutsOfOneRecordAtOnceBothLand) {
  for (int round = 0; round < 8; ++round) {
    const std::string x = std::to_string(100 + round), name = "узел " + std::to_string(round);
    ndtest::Run first, second;
    std::thread a([&] { first = netdesk({"put", db(), "nodes", "number=5", "x=" + x}); });
    std::thread b([&] { second = netdesk({"put", db(), "nodes", "number=5", "name=" + name}); });
    a.join();
    b.join();
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(second.code, 0) << second.err;
    const std::string got = netdesk({"get", db(), "nodes", "5"}).out;
    EXPECT_NE(got.find("x=" + x + "\n"), std::string::npos) << got;
    EXPECT_NE(got.find("name=" + name + "\n"), std::string::npos) << got;
  }
}

}  // namespace

namespace {

// A file that is not a network database, a folder that is not there, a
// folder where a file should go: each refusal names the file in Russian, with
// the documented code, and makes nothing.
TEST_F(Command, RefusalsOfFilesNameTheFileInRussian) {
  dir.write("text.db", "hello");
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "other.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(a); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
  }
  std::filesystem::create_directory(dir / "work");
  std::filesystem::create_directory(dir / "work" / "TALVO.WK2");
  const std::string missing = (dir / "none" / "x.db").string();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"check", (dir / "text.db").string()}, 3, "Файл " + (dir / "text.db").string() + " не является базой данных сети"},
      {{"import", (dir / "other.db").string(), ndtest::sample_csv().string()}, 3,
       "не является базой данных сети (netdesk): " + (dir / "other.db").string()},
      {{"init", missing}, 3, "Не удалось создать файл " + missing + ": нет такого файла или папки"},
      {{"workfiles", db(), (dir / "work").string()}, 1,
       "Не удалось заменить файл " + (dir / "work" / "TALVO.WK2").string() + ": на этом месте папка"},
  };
  const std::string text = dir.read("text.db"), before = ndtest::snapshot(dir / "net.db");
  for (const auto& c : cases) {
    ndtest::Run run = netdesk(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(dir.read("text.db"), text);
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
  EXPECT_FALSE(dir.exists("work/TALVO.WK1"));
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
}

}  // namespace

namespace {

// A folder whose files a spreadsheet saved as Nodes.csv and PIPES.CSV: import
// reads them, and export replaces them instead of writing nodes.csv beside the
// old file (which the user would open and find the old data in).
TEST_F(Command, ExportReplacesTheFilesTheFolderHoldsUnderAnotherCase) {
  std::filesystem::create_directory(dir / "out");
  dir.write("out/Nodes.csv", "old");
  dir.write("out/PIPES.CSV", "old");
  ndtest::Run run = netdesk({"export", db(), (dir / "out").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(dir.read("out/Nodes.csv"), testkit::read_file(ndtest::sample_csv() / "nodes.csv"));
  EXPECT_EQ(dir.read("out/PIPES.CSV"), testkit::read_file(ndtest::sample_csv() / "pipes.csv"));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "out")) ++files;
  EXPECT_EQ(files, 7);
}

}  // namespace

namespace {

// workfiles after calc: TALVO.WK2 carries the calculation's flows and
// pressures; once the input has changed, zeros, and the user is told why.
TEST_F(Command, WorkfilesCarryTheResultsOfACalculationOfTheCurrentInput) {
  ndtest::Run calc = netdesk({"calc", db()});
  ASSERT_EQ(calc.code, 0) << calc.err;
  const std::string work = (dir / "work").string();
  std::filesystem::create_directory(work);
  auto sections = [&] {
    auto file = workfiles::read_section_file(dir.read("work/TALVO.WK2"));
    EXPECT_TRUE(file) << file.error;
    return file ? *file.value : std::vector<workfiles::SectionLine>{};
  };
  ndtest::Run run = netdesk({"workfiles", db(), work});
  ASSERT_EQ(run.code, 0) << run.err;
  int flowing = 0;
  for (const workfiles::SectionLine& s : sections()) {
    flowing += s.rashod != 0;
    EXPECT_GT(s.dav1, 0) << s.number;
  }
  EXPECT_GT(flowing, 0);

  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=5", "name=новое"}).code, 0);
  run = netdesk({"workfiles", db(), work});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("результаты расчёта устарели"), std::string::npos) << run.err;
  for (const workfiles::SectionLine& s : sections()) EXPECT_EQ(s.rashod, 0) << s.number;
}

// A port another program listens on, with port sharing switched on as an
// older netdesk (and many servers) have it: serve must not start beside it,
// where the kernel would split the requests between the two.
TEST_F(Command, ServeOnAPortTakenEndsWithFourNamingThePort) {
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(holder, 4), 0);
  socklen_t length = sizeof at;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &length);
  const std::string port = std::to_string(ntohs(at.sin_port));
  // A serve that started anyway would run until stopped: timeout ends it (124).
  ndtest::Run run = ndtest::run_program("/usr/bin/timeout", {"20", NETDESK_BIN, "serve", "--quiet", "--port", port, db()});
  ::close(holder);
  EXPECT_EQ(run.code, 4) << run.err;
  EXPECT_NE(run.err.find("порт " + port), std::string::npos) << run.err;
}

}  // namespace
