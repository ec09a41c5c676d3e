// The CSV folder through a real database: round trips byte for byte, every
// bad row named as FILE:LINE: COLUMN with nothing imported, imports of some
// tables only, and a process killed in the middle of an import.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "netdesk/core/datacheck.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/workfiles.hpp"
#include "workfiles/lines.hpp"
#include "support.hpp"

namespace {

using netdesk::Database;
using netdesk::Refusal;

std::string journal_mode(const std::filesystem::path& file) {
  ndtest::RawConnection raw(file);
  sqlite3_stmt* statement = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(raw.get(), "PRAGMA journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  return mode;
}

TEST(Interchange, TheSampleExportsAsTheFilesItWasImportedFrom) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::ImportSummary summary = netdesk::import_folder(db, ndtest::sample_csv());
  EXPECT_EQ(summary.files.size(), 7u);
  testkit::ScratchDir out;
  for (const std::string& file : netdesk::export_folder(db, out.path()))
    EXPECT_EQ(out.read(file), testkit::read_file(ndtest::sample_csv() / file)) << file;
  EXPECT_TRUE(netdesk::check_database(db).empty());
}

TEST(Interchange, TheGeneratedTownImportsChecksCleanAndMakesItsWorkFiles) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "town.db");
  netdesk::import_folder(db, testkit::source_dir() / "examples" / "city");
  EXPECT_EQ(db.list("nodes", 1, 1).total, 3000);
  for (const netdesk::Problem& problem : netdesk::check_database(db)) ADD_FAILURE() << netdesk::problem_line(problem);
  netdesk::export_folder(db, dir / "one");
  Database again = Database::create(dir / "again.db");
  netdesk::import_folder(again, dir / "one");
  netdesk::export_folder(again, dir / "two");
  for (const netdesk::Table& table : netdesk::tables())
    EXPECT_EQ(dir.read("two/" + std::string(table.file)), dir.read("one/" + std::string(table.file))) << table.file;
  // Its work files go through schemgeo, and ressplit still reads netdesk's integers after `netdesk header`.
  std::filesystem::create_directories(dir / "work");
  netdesk::write_workfiles(db, dir / "work");
  ndtest::Run schemgeo = ndtest::run_program(SCHEMGEO_BIN, {}, dir / "work");
  EXPECT_EQ(schemgeo.code, 0) << schemgeo.out;
  netdesk::prepare_header(dir / "work");
  std::string header = dir.read("work/TALVO.WK1");
  EXPECT_EQ(workfiles::ressplit_integers(header.substr(0, header.find("\r\n"))),
            (workfiles::HeaderIntegers{netdesk::kHeaderLayout, netdesk::kHeaderVariant}));
}

// Hand-written files (columns in any order, a BOM, numbers as people write
// them, consumers without numbers) come out in the export's one form, and
// that form survives import and export again unchanged.
TEST(Interchange, ExportImportExportIsByteIdenticalOnGeneratedCities) {
  for (auto [nodes, seed] : {std::pair{300, 1u}, std::pair{2500, 7u}}) {
    testkit::ScratchDir dir;
    ndtest::write_city(dir / "in", nodes, seed);
    Database first = Database::create(dir / "a.db");
    netdesk::import_folder(first, dir / "in");
    std::vector<std::string> files = netdesk::export_folder(first, dir / "out1");
    Database second = Database::create(dir / "b.db");
    netdesk::import_folder(second, dir / "out1");
    netdesk::export_folder(second, dir / "out2");
    for (const std::string& file : files)
      EXPECT_EQ(testkit::read_file(dir / "out2" / file), testkit::read_file(dir / "out1" / file)) << file;
    EXPECT_EQ(first.list("nodes", 1, 1).total, nodes);
    EXPECT_NE(testkit::read_file(dir / "out1" / "consumers.csv").find("number,node,load_m3_h,name\r\n1,"),
              std::string::npos);
  }
}

TEST(Interchange, DefaultsFillTheColumnsAGeneralFileLeavesOut) {
  testkit::ScratchDir dir;
  dir.write("general.csv", "\xEF\xBB\xBF" "category,name\r\nlow,Посёлок\r\n");
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, dir.path());
  netdesk::Record general = db.get("general", 1).value();
  EXPECT_EQ(general.fields.at("density_kg_m3"), "0.73");
  EXPECT_EQ(general.fields.at("viscosity_m2_s"), "1.43e-05");
  EXPECT_EQ(general.fields.at("local_loss_percent"), "10");
  EXPECT_EQ(general.fields.at("min_pressure_kpa"), "");
}

// An empty optional reference names nothing: it needs no record, not even
// when the table it would name is empty.
TEST(Interchange, AnEmptyReferenceNeedsNoRecord) {
  testkit::ScratchDir dir;
  dir.write("nodes.csv", "number,x,y\r\n1,0,0\r\n2,10,0\r\n");
  dir.write("pipes.csv", "type,outer_mm,wall_mm,roughness_mm\r\n1,57,3,0.1\r\n");
  dir.write("sections.csv", "number,node1,node2,length_m,pipe_type,district\r\n1,1,2,10,1,\r\n");
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, dir.path());
  EXPECT_EQ(db.get("sections", 1)->fields.at("district"), "");
}

// A folder from a spreadsheet on another system: names in any case, blanks
// around the column names; problems name the files as they are called.
TEST(Interchange, FilesAreFoundWhateverTheCaseOfTheirNames) {
  testkit::ScratchDir dir;
  dir.write("Nodes.csv", " number , x,y\r\n1,0,0\r\n2,10,0\r\n");
  dir.write("PIPES.CSV", "type,outer_mm,wall_mm,roughness_mm\r\n1,57,30,0.1\r\n");
  Database db = Database::create(dir / "net.db");
  try {
    netdesk::import_folder(db, dir.path());
    ADD_FAILURE() << "a wall over half the diameter was taken";
  } catch (const Refusal& refusal) {
    EXPECT_EQ(refusal.errors.at(0).message.rfind("PIPES.CSV:2: wall_mm:", 0), 0u) << refusal.what();
  }
  dir.write("PIPES.CSV", "type,outer_mm,wall_mm,roughness_mm\r\n1,57,3,0.1\r\n");
  netdesk::ImportSummary summary = netdesk::import_folder(db, dir.path());
  ASSERT_EQ(summary.files.size(), 2u);
  EXPECT_EQ(summary.files[0].file, "PIPES.CSV");
  EXPECT_EQ(summary.files[1].file, "Nodes.csv");
  EXPECT_TRUE(summary.ignored.empty());
  EXPECT_EQ(db.list("nodes", 1, 10).total, 2);
}

struct BadFile {
  const char* file;
  std::string text;
  const char* line;  // the problem line expected, or its beginning
};

TEST(Interchange, ABadRowIsNamedAndNothingIsImported) {
  const BadFile cases[] = {
      {"nodes.csv", "number,x,y,name\r\n1,1,1,a\r\n2,1000000000,1,b\r\n",
       "nodes.csv:3: x: значение должно быть от -999999999 до 999999999"},
      // What no table needs is refused before anything is built for it.
      {"nodes.csv", "number,x,y" + std::string(5000000, ',') + "\r\n", "nodes.csv:1: в строке больше 256 полей"},
      {"nodes.csv", "number,x,y,name\r\n1,1,1," + std::string(5000, 'a') + "\r\n", "nodes.csv:2: поле длиннее 4096 байт"},
      {"nodes.csv", "number,x,y,name\r\n1,1,1,\"" + std::string(5000, 'a') + "\"\r\n", "nodes.csv:2: поле длиннее 4096 байт"},
      {"nodes.csv", [] {
         std::string text = "number,x,y,name" + std::string(20, ',') + "\r\n1,1,1,a";
         for (int i = 0; i < 20; ++i) text += "," + std::string(4000, ' ');
         return text + "\r\n";
       }(),
       "nodes.csv:2: строка длиннее 65536 байт"},
      {"districts.csv", "number,name\r\n1," + std::string(201, 'a') + "\r\n", "districts.csv:2: name: текст длиннее 200 знаков"},
      {"nodes.csv", "number|x|y\r\n1|1|1\r\n", "nodes.csv:1: в строке заголовка «number|x|y» не найден разделитель столбцов"},
      {"nodes.csv", "number,x,y,colour\r\n", "nodes.csv:1: colour: неизвестный столбец"},
      {"nodes.csv", "number,x,name\r\n", "nodes.csv:1: y: нет обязательного столбца"},
      {"nodes.csv", "number,x,y,x\r\n", "nodes.csv:1: x: столбец повторяется"},
      {"nodes.csv", "number,x,y\r\n1,1\r\n", "nodes.csv:2: полей в строке 2, а в заголовке 3"},
      {"nodes.csv", "number,x,y\r\n7,1,1\r\n\r\n7,2,2\r\n", "nodes.csv:4: number: номер 7 уже есть в строке 2"},
      {"nodes.csv", "number,x,y,name\r\n1,1,1,\"open\r\n", "nodes.csv:2: кавычка поля не закрыта"},
      {"nodes.csv", "", "nodes.csv:1: файл пуст"},
      {"nodes.csv", "number,x,y,name,\r\n1,1,1,a,\r\n2,2,2,b,z\r\n",
       "nodes.csv:3: «z» в столбце 5, у которого в заголовке нет названия"},
      {"pipes.csv", "type,outer_mm,wall_mm,roughness_mm\r\n1,57,30,0.1\r\n", "pipes.csv:2: wall_mm: толщина стенки"},
      {"sections.csv", "number,node1,node2,length_m,pipe_type\r\n1,1,2,12.5,1\r\n2,1,77,3,1\r\n",
       "sections.csv:3: node2: в файле nodes.csv нет записи 77"},
      {"sections.csv", "number,node1,node2,length_m,pipe_type\r\n1,1,2,\"12,5\",1\r\n",
       "sections.csv:2: length_m: «12,5» — не число (дробная часть отделяется точкой)"},
      {"consumers.csv", "node,load_m3_h\r\n1,6,5\r\n",
       "consumers.csv:2: полей в строке 3, а в заголовке 2: если в строке десятичные запятые, то в файле, разделённом "
       "запятыми, дробная часть отделяется точкой; сохраните файл с разделителем «;»"},
      {"consumers.csv", "node,load_m3_h\r\n1,abc\r\n", "consumers.csv:2: load_m3_h: «abc» — не число"},
      {"general.csv", "category\r\nlow\r\nhigh\r\n", "general.csv:3: общие данные — одна строка"},
      {"sources.csv", "node,pressure_kpa\r\n1,\r\n", "sources.csv:2: pressure_kpa: обязательное поле не заполнено"},
  };
  testkit::ScratchDir base;
  {
    Database db = Database::create(base / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
  }
  std::string before = ndtest::snapshot(base / "net.db");
  for (const BadFile& c : cases) {
    testkit::ScratchDir dir;
    dir.copy_from(ndtest::sample_csv());
    dir.write(c.file, c.text);
    Database db = Database::open(base / "net.db");
    try {
      netdesk::import_folder(db, dir.path());
      ADD_FAILURE() << "imported: " << c.line;
    } catch (const Refusal& refusal) {
      ASSERT_FALSE(refusal.errors.empty());
      EXPECT_EQ(refusal.errors[0].message.rfind(c.line, 0), 0u) << refusal.what();
    }
    EXPECT_EQ(ndtest::snapshot(db), before) << c.line;
  }
}

// The general data's coordinate reference system: an EPSG code (stored in
// upper case) or empty; a general.csv written before the column imports with
// it empty; anything else is refused by the column, in a file and a form alike.
TEST(Interchange, TheGeneralDataKeepAnEpsgCodeOrNone) {
  const std::string header = "name,category,density_kg_m3,viscosity_m2_s,local_loss_percent,min_pressure_kpa";
  const struct {
    std::string general;
    const char* stored;   // nullptr: refused
    const char* message;  // the refusal's line
  } cases[] = {
      {header + "\r\nt,low,0.73,1.43e-05,10,1.8\r\n", "", nullptr},
      {header + ",crs\r\nt,low,0.73,1.43e-05,10,1.8,EPSG:32637\r\n", "EPSG:32637", nullptr},
      {header + ",crs\r\nt,low,0.73,1.43e-05,10,1.8,epsg:4326\r\n", "EPSG:4326", nullptr},
      {header + ",Система координат\r\nt,low,0.73,1.43e-05,10,1.8,\r\n", "", nullptr},
      {header + ",crs\r\nt,low,0.73,1.43e-05,10,1.8,WGS 84\r\n", nullptr,
       "general.csv:2: crs: «WGS 84» — система координат задаётся кодом EPSG, например EPSG:32637"},
      {header + ",crs\r\nt,low,0.73,1.43e-05,10,1.8,EPSG:\r\n", nullptr, "general.csv:2: crs: «EPSG:» — система"},
      {header + ",crs\r\nt,low,0.73,1.43e-05,10,1.8,EPSG:1234567890\r\n", nullptr, "general.csv:2: crs: «EPSG:1234567890»"},
      {header + ",crs\r\nt,low,0.73,1.43e-05,10,1.8,EPSG:3263a\r\n", nullptr, "general.csv:2: crs: «EPSG:3263a»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.general);
    testkit::ScratchDir dir;
    dir.write("general.csv", c.general);
    Database db = Database::create(dir / "net.db");
    try {
      netdesk::import_folder(db, dir.path());
      ASSERT_TRUE(c.stored) << "imported";
      EXPECT_EQ(db.get("general", 1)->fields.at("crs"), c.stored);
    } catch (const Refusal& refusal) {
      ASSERT_FALSE(c.stored) << refusal.what();
      ASSERT_FALSE(refusal.errors.empty());
      EXPECT_EQ(refusal.errors[0].message.rfind(c.message, 0), 0u) << refusal.errors[0].message;
    }
  }
}

// A file of schema version 8 has no crs: opened, it gains the column (empty
// on the row there), whose check holds as on a new file.
TEST(Interchange, AVersion8DatabaseGainsTheCoordinateSystem) {
  testkit::ScratchDir dir;
  {
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  for (const char* sql : {"ALTER TABLE general DROP COLUMN crs", "PRAGMA user_version = 8"})
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  Database db = Database::open(dir / "net.db");
  EXPECT_EQ(db.get("general", 1)->fields.at("crs"), "");
  db.put_over("general", {{"crs", "EPSG:32637"}});
  EXPECT_EQ(db.get("general", 1)->fields.at("crs"), "EPSG:32637");
  try {
    db.put_over("general", {{"crs", "UTM 37"}});
    ADD_FAILURE() << "written";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("кодом EPSG"), std::string::npos) << refusal.what();
  }
  // and the column's CHECK, for a write around netdesk
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "UPDATE general SET crs = 'EPSG:x'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

// nodes.csv as a spreadsheet saves it after editing: a byte-order mark, CR LF,
// the columns in another order, an empty column after the last one named,
// rows of empty cells where rows were cleared, quoted names with commas and
// quotes. It imports as the file it was made from.
TEST(Interchange, ASpreadsheetsSavedFileImportsAsTheOriginal) {
  testkit::ScratchDir base;
  base.copy_from(ndtest::sample_csv());
  Database original = Database::create(base / "original.db");
  netdesk::import_folder(original, base.path());
  original.put("nodes", {{"number", "2"}, {"name", "ГРС \"Северная\", вход 2"}}, original.get("nodes", 2)->version);
  std::string edited = "\xEF\xBB\xBFname,y,x,number,\r\n";
  netdesk::Page page = original.list("nodes", 1, 1000);  // the sample has 62 nodes
  for (const netdesk::Record& r : page.records) {
    std::string name = r.fields.at("name");
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    edited += quoted + "\"," + r.fields.at("y") + "," + r.fields.at("x") + "," + std::to_string(r.number) + ",\r\n";
    if (r.number % 7 == 0) edited += ",,,,\r\n";
  }
  edited += ",,,,\r\n\r\n";
  testkit::ScratchDir dir;
  dir.write("nodes.csv", edited);
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, base.path());
  netdesk::import_folder(db, dir.path());
  EXPECT_EQ(ndtest::snapshot(db), ndtest::snapshot(original));
}

// Several bad rows in several files, several bad columns in one row: each
// problem is its own line, the rules of a row too, in the order of the files
// and their lines; then the records rows name that no file holds. A record
// whose own row was refused is not said to be missing where others name it.
TEST(Interchange, EveryBadRowAndEveryBadColumnIsReported) {
  testkit::ScratchDir base;
  {
    Database db = Database::create(base / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
  }
  const std::string before = ndtest::snapshot(base / "net.db");
  testkit::ScratchDir dir;
  dir.copy_from(ndtest::sample_csv());
  auto replace_line = [&](const char* file, std::size_t line, const std::string& text) {
    std::string content = dir.read(file);
    std::size_t at = 0;
    for (std::size_t k = 1; k < line; ++k) at = content.find("\r\n", at) + 2;
    content.replace(at, content.find("\r\n", at) - at, text);
    dir.write(file, content);
  };
  replace_line("pipes.csv", 3, "2,сталь,76,40,0.1");      // the wall rule
  replace_line("pipes.csv", 4, "3,сталь,-89,50,x");       // two columns; no rule over a bad value
  replace_line("sections.csv", 3, "2,2,2,-5,x,1");        // two columns and the rule
  replace_line("sections.csv", 4, "3,3,77,400,8,1");      // a missing node
  replace_line("sections.csv", 6, "5,5,6,abc,8,9");       // a column and a missing district
  replace_line("sections.csv", 7, "6,6,6,400,2,1");       // the rule; pipe 2 is refused, not missing
  replace_line("nodes.csv", 10, "9,abc,1100,x");          // node 9 refused: the rows naming it say nothing
  dir.write("nodes.csv", dir.read("nodes.csv") + "9,1,1,again\r\n");
  Database db = Database::open(base / "net.db");
  try {
    netdesk::import_folder(db, dir.path());
    ADD_FAILURE() << "imported";
  } catch (const Refusal& refusal) {
    std::vector<std::string> lines;
    for (const netdesk::FieldError& error : refusal.errors) lines.push_back(error.message);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "pipes.csv:3: wall_mm: толщина стенки должна быть меньше половины наружного диаметра",
                         "pipes.csv:4: outer_mm: значение должно быть больше 0 и не больше 9999",
                         "pipes.csv:4: roughness_mm: «x» — не число",
                         "sections.csv:3: length_m: значение должно быть больше 0 и не больше 1000000",
                         "sections.csv:3: pipe_type: «x» — не целое число",
                         "sections.csv:3: node2: участок не может начинаться и кончаться в одном узле",
                         "sections.csv:6: length_m: «abc» — не число",
                         "sections.csv:7: node2: участок не может начинаться и кончаться в одном узле",
                         "nodes.csv:10: x: «abc» — не целое число",
                         "nodes.csv:63: number: номер 9 уже есть в строке 10",
                         // The records named, once every file is read.
                         "sections.csv:4: node2: в файле nodes.csv нет записи 77",
                         "sections.csv:6: district: в файле districts.csv нет записи 9",
                     }));
  }
  EXPECT_EQ(ndtest::snapshot(db), before);
}

// Past 100 problems the import stops looking, and says that it shows the first 100.
TEST(Interchange, TheFirstHundredProblemsAreListed) {
  testkit::ScratchDir dir;
  std::string nodes = "number,x,y\r\n";
  for (int n = 1; n <= 80; ++n) nodes += std::to_string(n) + ",x,y\r\n";
  dir.write("nodes.csv", nodes);
  Database db = Database::create(dir / "net.db");
  try {
    netdesk::import_folder(db, dir.path());
    ADD_FAILURE() << "imported";
  } catch (const Refusal& refusal) {
    ASSERT_EQ(refusal.errors.size(), 100u);
    EXPECT_EQ(refusal.errors[99].message, "nodes.csv:51: y: «y» — не целое число");
    EXPECT_TRUE(std::string(refusal.what()).ends_with("(показаны первые 100 ошибок)"));
  }
  EXPECT_EQ(db.list("nodes", 1, 1).total, 0);
}

// Files of thousands of rows, read and parsed a batch at a time beside the
// writing: problems on either side of a batch's end, a repeated number, a
// syntax error ending the file and consumers numbered in file order are
// named as one row after another would name them.
TEST(Interchange, LongFilesAreTakenInTheFilesOrder) {
  auto nodes_file = [](bool bad) {
    std::string text = "number,x,y\r\n";
    for (int n = 1; n <= 6999; ++n) {
      const int line = n + 1;
      if (bad && line == 2049) text += std::to_string(n) + ",abc,1\r\n";
      else if (bad && line == 4098) text += "1,5,5\r\n";
      else if (bad && line == 6500) text += std::to_string(n) + ",1,x\r\n";
      else text += std::to_string(n) + "," + std::to_string(n % 100) + "," + std::to_string(n / 100) + "\r\n";
    }
    return bad ? text + "7000,1,1,\"open\r\n" : text;
  };
  auto consumers_file = [](bool bad) {
    std::string text = "node,load_m3_h,name\r\n";
    for (int c = 1; c <= 5000; ++c)
      text += std::to_string(bad && c == 4499 ? 99999 : 1 + c % 6999) + ",1.5,дом " + std::to_string(c) + "\r\n";
    return text;
  };
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  std::filesystem::create_directories(dir / "in");
  dir.write("in/nodes.csv", nodes_file(true));
  dir.write("in/consumers.csv", consumers_file(true));
  try {
    netdesk::import_folder(db, dir / "in");
    ADD_FAILURE() << "imported";
  } catch (const Refusal& refusal) {
    std::vector<std::string> lines;
    for (const netdesk::FieldError& error : refusal.errors) lines.push_back(error.message);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "nodes.csv:2049: x: «abc» — не целое число",
                         "nodes.csv:4098: number: номер 1 уже есть в строке 2",
                         "nodes.csv:6500: y: «x» — не целое число",
                         "nodes.csv:7001: кавычка поля не закрыта до конца файла",
                         // node 2048 is refused and 4097 missing; consumer 4499 names no node
                         "consumers.csv:4097: node: в файле nodes.csv нет записи 4097",
                         "consumers.csv:4500: node: в файле nodes.csv нет записи 99999",
                     }));
  }
  EXPECT_EQ(db.list("nodes", 1, 1).total, 0);
  dir.write("in/nodes.csv", nodes_file(false));
  dir.write("in/consumers.csv", consumers_file(false));
  netdesk::ImportSummary summary = netdesk::import_folder(db, dir / "in");
  ASSERT_EQ(summary.files.size(), 2u);
  EXPECT_EQ(db.list("nodes", 1, 1).total, 6999);
  EXPECT_EQ(db.list("consumers", 1, 1).total, 5000);
  EXPECT_EQ(db.get("consumers", 4499)->fields.at("name"), "дом 4499");
  EXPECT_EQ(db.get("consumers", 4499)->fields.at("node"), "4500");
  // Past 100 problems, the first 100 in a file of many batches.
  std::string nodes = "number,x,y\r\n";
  for (int n = 1; n <= 6999; ++n) nodes += std::to_string(n) + (n % 40 == 0 ? ",x,1\r\n" : ",1,1\r\n");
  dir.write("in/nodes.csv", nodes);
  try {
    netdesk::import_folder(db, dir / "in");
    ADD_FAILURE() << "imported";
  } catch (const Refusal& refusal) {
    ASSERT_EQ(refusal.errors.size(), 100u);
    EXPECT_EQ(refusal.errors[99].message, "nodes.csv:4001: x: «x» — не целое число");
  }
  EXPECT_EQ(db.list("nodes", 1, 1).total, 6999);
}

// Rows are written many to an INSERT while the files hold no problem, and
// SQLite refuses such an INSERT whole: a row the table's rule refuses is
// named with its own line wherever it stands among the rows written with
// it (first, last, two in one, the rows left at the file's end), and no
// row written beside it is named at all.
TEST(Interchange, ARowTheTableRefusesIsNamedWhereverItStandsAmongItsNeighbours) {
  struct Case {
    const char* what;
    std::vector<int> lines;  // of sections.csv whose section starts and ends in one node
  };
  const std::vector<Case> cases{
      {"the file's first row", {2}},
      {"the last row of the first INSERT", {65}},
      {"the first row of the second", {66}},
      {"two rows of one INSERT", {130, 131}},
      {"a row left at the file's end", {301}},
      {"the first and the last", {2, 301}},
  };
  const std::string rule = ": node2: участок не может начинаться и кончаться в одном узле";
  testkit::ScratchDir dir;
  std::filesystem::create_directories(dir / "in");
  Database db = Database::create(dir / "net.db");
  std::string nodes = "number,x,y\r\n", sections = "number,node1,node2,length_m,pipe_type\r\n";
  for (int n = 1; n <= 301; ++n) nodes += std::to_string(n) + ",0," + std::to_string(n) + "\r\n";
  dir.write("in/nodes.csv", nodes);
  dir.write("in/pipes.csv", "type,name,outer_mm,wall_mm,roughness_mm\r\n1,Ст 57,57,3.5,0.1\r\n");
  for (const Case& c : cases) {
    std::string text = sections;
    for (int line = 2; line <= 301; ++line) {
      const int n = line - 1;
      const bool bad = std::ranges::find(c.lines, line) != c.lines.end();
      text += std::to_string(n) + "," + std::to_string(n) + "," + std::to_string(bad ? n : n + 1) + ",10,1\r\n";
    }
    dir.write("in/sections.csv", text);
    std::vector<std::string> expected, got;
    for (int line : c.lines) expected.push_back("sections.csv:" + std::to_string(line) + rule);
    try {
      netdesk::import_folder(db, dir / "in");
    } catch (const Refusal& refusal) {
      for (const netdesk::FieldError& error : refusal.errors) got.push_back(error.message);
    }
    EXPECT_EQ(got, expected) << c.what;
    EXPECT_EQ(db.list("sections", 1, 1).total, 0) << c.what;
  }
  // A number repeated among the rows waiting for their INSERT, then a row
  // the rule refuses after it: each named once, in the files' order.
  std::string text = sections;
  for (int line = 2; line <= 301; ++line) {
    const int n = line - 1;
    text += std::to_string(line == 40 ? 20 : n) + "," + std::to_string(n) + "," + std::to_string(line == 50 ? n : n + 1) +
            ",10,1\r\n";
  }
  dir.write("in/sections.csv", text);
  try {
    netdesk::import_folder(db, dir / "in");
    ADD_FAILURE() << "imported";
  } catch (const Refusal& refusal) {
    std::vector<std::string> lines;
    for (const netdesk::FieldError& error : refusal.errors) lines.push_back(error.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"sections.csv:40: number: номер 20 уже есть в строке 21",
                                               "sections.csv:50" + rule}));
  }
  // The same rows all sound go in, every one of them.
  text = sections;
  for (int n = 1; n <= 300; ++n) text += std::to_string(n) + "," + std::to_string(n) + "," + std::to_string(n + 1) + ",10,1\r\n";
  dir.write("in/sections.csv", text);
  netdesk::import_folder(db, dir / "in");
  EXPECT_EQ(db.list("sections", 1, 1).total, 300);
  for (int n : {1, 64, 65, 256, 300}) EXPECT_EQ(db.get("sections", n)->fields.at("node2"), std::to_string(n + 1));
}

TEST(Interchange, ATableLeftOutStaysAndMustStillFit) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  std::string before = ndtest::snapshot(db);
  // nodes.csv alone, without node 61 that section 76 and a consumer use.
  std::string nodes = testkit::read_file(ndtest::sample_csv() / "nodes.csv");
  nodes.erase(nodes.rfind("61,"));
  std::filesystem::create_directories(dir / "in");
  testkit::write_file(dir / "in" / "nodes.csv", nodes);
  try {
    netdesk::import_folder(db, dir / "in");
    ADD_FAILURE() << "sections were left without their node";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("таблица sections, запись 76 (в базе): node2: в файле nodes.csv нет записи 61"),
              std::string::npos)
        << refusal.what();
  }
  EXPECT_EQ(ndtest::snapshot(db), before);
  // With the node renamed instead, only nodes change.
  nodes = testkit::read_file(ndtest::sample_csv() / "nodes.csv");
  nodes.replace(nodes.find("ГРП-1, источник"), std::string("ГРП-1, источник").size(), "ГРП-1");
  testkit::write_file(dir / "in" / "nodes.csv", nodes);
  testkit::write_file(dir / "in" / "notes.csv", "whatever\r\n");
  netdesk::ImportSummary summary = netdesk::import_folder(db, dir / "in");
  ASSERT_EQ(summary.files.size(), 1u);
  EXPECT_EQ(summary.ignored, std::vector<std::string>{"notes.csv"});
  EXPECT_EQ(db.get("nodes", 1)->fields.at("name"), "ГРП-1");
  EXPECT_EQ(db.list("sections", 1, 1).total, 76);
}

// The process killed after some rows are written, inside the transaction:
// the next open finds the database as it was before the import, and whole.
TEST(Interchange, AnImportKilledHalfWayLeavesTheDatabaseAsItWas) {
  testkit::ScratchDir dir;
  {
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
  }
  std::string before = ndtest::snapshot(dir / "net.db");
  ndtest::write_city(dir / "city", 3000, 3);
  // The import runs in a child of its own, told by its fault plan to die
  // after 2,500 rows: as a power cut or `kill -9` would stop it.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      Database db = Database::open(dir / "net.db");
      netdesk::ImportOptions options;
      options.faults.kill_after_rows = 2500;
      netdesk::import_folder(db, dir / "city", options);
    } catch (...) {
    }
    _exit(0);  // reached only when the plan did not fire
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
  EXPECT_TRUE(netdesk::check_database(Database::open(dir / "net.db")).empty());
  // And the same import, not killed, goes through.
  ndtest::Run done = ndtest::netdesk({"import", (dir / "net.db").string(), (dir / "city").string()}, dir.path());
  EXPECT_EQ(done.code, 0) << done.err;
  EXPECT_EQ(Database::open(dir / "net.db").list("nodes", 1, 1).total, 3000);
}

// The command line's import writes the file in place, with a rollback
// journal beside it instead of the write-ahead log. Killed with its pages
// still in memory or, the page cache cut to a few pages, already in the
// file: the next open rolls the journal back, finds the old data, whole,
// and the file in WAL again; the import run again goes through.
TEST(Interchange, AnImportWrittenInPlaceAndKilledLeavesTheDatabaseAsItWas) {
  for (bool small_cache : {false, true}) {
    SCOPED_TRACE(small_cache ? "its pages in the file" : "its pages in memory");
    testkit::ScratchDir dir;
    {
      Database db = Database::create(dir / "net.db");
      netdesk::import_folder(db, ndtest::sample_csv());
    }
    const std::string before = ndtest::snapshot(dir / "net.db");
    ndtest::write_city(dir / "city", 3000, 3);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Database db = Database::open(dir / "net.db");
        netdesk::ImportOptions options;
        options.in_place = true;
        options.faults.kill_after_rows = 2500;
        options.faults.small_cache = small_cache;
        netdesk::import_folder(db, dir / "city", options);
      } catch (...) {
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    if (small_cache) {
      EXPECT_TRUE(std::filesystem::exists(dir / "net.db-journal")) << "written in place";
    }
    EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
    EXPECT_TRUE(netdesk::check_database(Database::open(dir / "net.db")).empty());
    EXPECT_EQ(journal_mode(dir / "net.db"), "wal");
    ndtest::Run done = ndtest::netdesk({"import", (dir / "net.db").string(), (dir / "city").string()}, dir.path());
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "net.db-journal"));
    EXPECT_EQ(journal_mode(dir / "net.db"), "wal");
    EXPECT_EQ(Database::open(dir / "net.db").list("nodes", 1, 1).total, 3000);
  }
}

// In place only while no other connection has the file open: beside one
// the import goes through the write-ahead log, and the other reads it. A
// connection opened while another program writes the file in place waits
// for that write, as for any writer, instead of being refused at once.
TEST(Interchange, AnImportInPlaceOnlyAloneAndOthersWaitForIt) {
  testkit::ScratchDir dir;
  {
    Database db = Database::create(dir / "net.db");
    Database other = Database::open(dir / "net.db");
    netdesk::ImportOptions options;
    options.in_place = true;
    netdesk::import_folder(db, ndtest::sample_csv(), options);
    EXPECT_EQ(other.list("nodes", 1, 1).total, db.list("nodes", 1, 1).total);
    EXPECT_GT(other.list("nodes", 1, 1).total, 0);
  }
  EXPECT_EQ(journal_mode(dir / "net.db"), "wal");
  ndtest::RawConnection writer(dir / "net.db");
  ASSERT_TRUE(writer.exec("PRAGMA journal_mode = DELETE"));
  ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE; UPDATE nodes SET name = 'в ожидании' WHERE number = 1"));
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.exec("COMMIT");
  });
  const auto start = std::chrono::steady_clock::now();
  try {
    Database db = Database::open(dir / "net.db");
    EXPECT_EQ(db.get("nodes", 1)->fields.at("name"), "в ожидании");
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  commit.join();
  EXPECT_EQ(journal_mode(dir / "net.db"), "wal");
}

}  // namespace
