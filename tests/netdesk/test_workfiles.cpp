// Work files made from the database and working directories taken into one:
// the sample's files again in every column its data defines, the geometry
// schemgeo computes on them, the header-line contract through real runs of
// schemgeo and ressplit, and migrate then workfiles giving the same files.
#include <gtest/gtest.h>

#include <cmath>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/core/datacheck.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/migrate.hpp"
#include "netdesk/core/workfiles.hpp"
#include "support.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/splitfiles.hpp"

namespace {

using netdesk::Database;

// The lines are copied into strings of their own because bytes ends with this function. A file
// that does not split into CRLF lines is recorded as a failure and gives an empty list; EXPECT is
// used since ASSERT cannot return from a function with a result.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::string bytes = testkit::read_file(file);
  auto lines = workfiles::crlf_lines(bytes);
  EXPECT_TRUE(lines) << file;
  return lines ? std::vector<std::string>(lines->begin(), lines->end()) : std::vector<std::string>{};
}

// Lines that do not read as a section, such as the comment lines, are passed over, so an index
// into the result counts sections and not lines of the file.
std::vector<workfiles::SectionLine> sections_of(const std::filesystem::path& file) {
  std::vector<workfiles::SectionLine> sections;
  for (const std::string& line : lines_of(file))
    if (auto section = workfiles::read_section_line(line)) sections.push_back(*section);
  return sections;
}

// Only blanks are cut, at both ends. Titles are compared through this so that padding within the
// header line does not count as a difference.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Each test gets its own fixture object, and with it a new folder and freshly written files. A
// test may therefore run programs that rewrite the files in "made" without disturbing the others.
class SampleWorkfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
    std::filesystem::create_directories(dir / "made");
    netdesk::write_workfiles(db, dir / "made");
  }
  // This points into the source tree, so tests only read from it and copy a file out before a
  // program that writes may run on it.
  std::filesystem::path sample(std::string_view file) const {
    return testkit::source_dir() / "examples" / "sample" / std::string(file);
  }
  testkit::ScratchDir dir;
};

TEST_F(SampleWorkfiles, NodeLinesAndHeaderHoldTheSamplesValues) {
  std::vector<std::string> made = lines_of(dir / "made" / "TALVO.WK1");
  std::vector<std::string> today = lines_of(sample("TALVO.WK1"));
  ASSERT_EQ(made.size(), today.size());
  auto header = workfiles::read_header_line(made[0]);
  auto old_header = workfiles::read_header_line(today[0]);
  ASSERT_TRUE(header && old_header);
  EXPECT_EQ(header->nuzl, old_header->nuzl);
  EXPECT_EQ(trimmed(header->title), trimmed(old_header->title));
  // Beyond the parsed header, the integers are also compared as ressplit would read them, since it
  // takes them from the same line in its own way.
  EXPECT_EQ(workfiles::ressplit_integers(made[0]), workfiles::ressplit_integers(today[0]));
  for (std::size_t i = 1; i < made.size(); ++i) {
    auto node = workfiles::read_node_line(made[i]);
    auto old_node = workfiles::read_node_line(today[i]);
    ASSERT_TRUE(node && old_node) << i;
    EXPECT_EQ(node->nn, old_node->nn);
    EXPECT_EQ(node->xx, old_node->xx);
    EXPECT_EQ(node->yy, old_node->yy);
    EXPECT_EQ(node->remark, old_node->remark);
    EXPECT_FALSE(node->written);
  }
}

TEST_F(SampleWorkfiles, SectionLinesHoldTheSamplesEndsTypesAndDiameters) {
  std::vector<workfiles::SectionLine> made = sections_of(dir / "made" / "TALVO.WK2");
  std::vector<workfiles::SectionLine> today = sections_of(sample("TALVO.WK2"));
  // The fixed count keeps the comparison from passing on two lists that are equally short because
  // lines could not be read.
  ASSERT_EQ(made.size(), 76u);
  ASSERT_EQ(made.size(), today.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].number, today[i].number);
    EXPECT_EQ(made[i].t1, today[i].t1);
    EXPECT_EQ(made[i].t2, today[i].t2);
    EXPECT_EQ(made[i].field5, today[i].field5);
    EXPECT_EQ(made[i].diam, today[i].diam);
  }
}

// The pipe list is the sample's, byte for byte: the catalogue defines every
// column (Ду is the class schemgeo gives the outer diameter).
TEST_F(SampleWorkfiles, ThePipeListIsTheSamplesByteForByte) {
  EXPECT_EQ(testkit::read_file(dir / "made" / "trub.wrk"), testkit::read_file(sample("trub.wrk")));
}

// schemgeo on the files netdesk makes draws the sample's geometry: the same
// extents, section ends, diameter classes and free quadrants.
TEST_F(SampleWorkfiles, SchemgeoComputesTheSamplesGeometryOnThem) {
  std::filesystem::create_directories(dir / "today");
  for (const char* file : {"TALVO.WK1", "TALVO.WK2"})
    std::filesystem::copy_file(sample(file), dir / "today" / file);
  // The program gets no arguments and finds the files in its working folder, so the same run is
  // made once on netdesk's files and once on a copy of the sample's.
  for (const char* where : {"made", "today"})
    ASSERT_EQ(ndtest::run_program(SCHEMGEO_BIN, {}, dir / where).code, 0) << where;
  std::vector<std::string> made = lines_of(dir / "made" / "TALVO.WK1");
  std::vector<std::string> today = lines_of(dir / "today" / "TALVO.WK1");
  // Both sides are read after the run, so what is compared is what schemgeo computed from each
  // input and not what the input files held before.
  EXPECT_EQ(workfiles::header_columns(made[0]).values, workfiles::header_columns(today[0]).values);
  for (std::size_t i = 1; i < made.size(); ++i)
    EXPECT_EQ(workfiles::node_columns(made[i]).values.digit, workfiles::node_columns(today[i]).values.digit) << i;
  std::vector<workfiles::SectionLine> made_sections = sections_of(dir / "made" / "TALVO.WK2");
  std::vector<workfiles::SectionLine> today_sections = sections_of(dir / "today" / "TALVO.WK2");
  ASSERT_EQ(made_sections.size(), today_sections.size());
  for (std::size_t i = 0; i < made_sections.size(); ++i) EXPECT_EQ(made_sections[i].written, today_sections[i].written) << i;
}

// What ressplit reads from the header: netdesk's integers as written; schemgeo's
// reals in their place after it has run; netdesk's again after `netdesk header`,
// with every other byte of the file as schemgeo left it.
TEST_F(SampleWorkfiles, RessplitGetsTheContractsIntegersWhateverRanBefore) {
  std::filesystem::path work = dir / "made";
  // The file is read again at every call, so each check sees what the program run just before it
  // left there.
  auto integers = [&] { return workfiles::ressplit_integers(lines_of(work / "TALVO.WK1")[0]); };
  const workfiles::HeaderIntegers contract{netdesk::kHeaderLayout, netdesk::kHeaderVariant};
  EXPECT_EQ(integers(), contract);
  ASSERT_EQ(ndtest::run_program(SCHEMGEO_BIN, {}, work).code, 0);
  // Without this the later check would prove nothing: schemgeo must really have overwritten the
  // integers for `netdesk header` to have something to restore.
  EXPECT_NE(integers(), contract);
  std::string before = testkit::read_file(work / "TALVO.WK1");
  ASSERT_EQ(ndtest::netdesk({"header", work.string()}).code, 0);
  EXPECT_EQ(integers(), contract);
  std::string after = testkit::read_file(work / "TALVO.WK1");
  // Both texts are cut at their first CRLF, so only the header line may differ. The text before
  // was taken after schemgeo ran, so its computed columns have to survive in the node lines.
  EXPECT_EQ(after.substr(after.find("\r\n")), before.substr(before.find("\r\n")));
  std::filesystem::copy_file(sample("razbor.txt"), work / "razbor.txt");
  // The expected exit code here is 6 and not 0; the two files read below must have been written
  // all the same.
  EXPECT_EQ(ndtest::run_program(RESSPLIT_BIN, {}, work).code, 6);
  std::vector<std::string> talvo = lines_of(work / "talvo.wrk");
  EXPECT_TRUE(talvo.back().ends_with("  2  1")) << talvo.back();
  EXPECT_EQ(lines_of(work / "uch.wrk")[0].substr(0, 3), "8  ");  // hdr2 = 2: the pipe type first
  // A second preparation changes nothing.
  ASSERT_EQ(ndtest::netdesk({"header", work.string()}).code, 0);
  EXPECT_EQ(testkit::read_file(work / "TALVO.WK1"), after);
}

// Flows and pressures of a calculation of the current input go into the
// section lines; results of older input do not.
TEST(Workfiles, SectionLinesCarryResultsOfTheCurrentInputOnly) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  netdesk::StoredResults results;
  // The results are tied to the input by this version alone; write_workfiles uses them only while
  // it equals the database's current one.
  results.summary.input_version = db.input_version();
  // Nodes 1 and 2 are the ends of section 1, so their pressures must come out as dav1 and dav2 of
  // its line, and the section's 488.25 as rashod. No other records have results, so only the first
  // line is checked.
  results.nodes = {{1, 294.2}, {2, 290.5}};
  results.sections = {{1, 488.25, 2.1, 3.7, 0, 0}};
  netdesk::WorkfilesSummary summary = netdesk::write_workfiles(db, dir.path(), &results);
  EXPECT_TRUE(summary.with_results);
  workfiles::SectionLine first = sections_of(dir / "TALVO.WK2").at(0);
  EXPECT_EQ(std::tie(first.rashod, first.dav1, first.dav2), std::make_tuple(488.25f, 294.2f, 290.5f));

  // Renaming a node changes nothing in the hydraulics, yet it counts as a change of the input and
  // makes the results stale. The version passed is the one just read, as the put replaces an
  // existing record.
  db.put("nodes", {{"number", "2"}, {"name", "moved"}}, db.get("nodes", 2)->version);
  summary = netdesk::write_workfiles(db, dir.path(), &results);
  EXPECT_FALSE(summary.with_results);
  ASSERT_EQ(summary.notes.size(), 1u);
  EXPECT_NE(summary.notes[0].find("устарели"), std::string::npos);
  first = sections_of(dir / "TALVO.WK2").at(0);
  // The files were written with results a moment ago in the same folder, so the zeros show that
  // the second run clears old figures instead of leaving them in place.
  EXPECT_EQ(std::tie(first.rashod, first.dav1, first.dav2), std::make_tuple(0.0f, 0.0f, 0.0f));
}

TEST(Workfiles, MigrateThenWorkfilesGivesTheSameFiles) {
  // 61 is the number of nodes in the sample and picks the sample's CSV; 1500 is a generated town.
  // The same number is checked against the migrated database at the end.
  for (int nodes : {61, 1500}) {
    testkit::ScratchDir dir;
    Database db = Database::create(dir / "a.db");
    if (nodes == 61) {
      netdesk::import_folder(db, ndtest::sample_csv());
    } else {
      ndtest::write_city(dir / "city", nodes, 11);
      netdesk::import_folder(db, dir / "city");
    }
    std::filesystem::create_directories(dir / "one");
    std::filesystem::create_directories(dir / "two");
    netdesk::write_workfiles(db, dir / "one");
    Database migrated = Database::create(dir / "b.db");
    netdesk::MigrateReport report = netdesk::migrate_workdir(migrated, dir / "one");
    // The message is evaluated only when the check fails, that is when the list has a first
    // element, so front() is not called on an empty list.
    EXPECT_TRUE(report.not_taken.empty()) << report.not_taken.front();
    netdesk::write_workfiles(migrated, dir / "two");
    for (const char* file : {"TALVO.WK1", "TALVO.WK2", "trub.wrk"})
      EXPECT_EQ(dir.read(std::string("two/") + file), dir.read(std::string("one/") + file)) << nodes << " " << file;
    // A page of one record is asked for because only total matters, and it counts all the nodes
    // and not those on the page.
    EXPECT_EQ(migrated.list("nodes", 1, 1).total, nodes);
  }
}

TEST(Workfiles, TheWorkedExamplesMigrateAndComeBack) {
  testkit::ScratchDir dir;
  std::filesystem::path worked = testkit::source_dir() / "examples" / "worked";
  Database db = Database::create(dir / "net.db");
  netdesk::MigrateReport report = netdesk::migrate_workdir(db, worked);
  // The flows and pressures in the old section lines are results, so migrate leaves them behind
  // and says so in one line. That is the only thing it may report as not taken.
  EXPECT_EQ(report.not_taken, std::vector<std::string>{"TALVO.WK2: расходы и давления участков не перенесены: это "
                                                       "результаты расчёта, не исходные данные"});
  EXPECT_EQ(db.list("sections", 1, 10).total, 5);
  // Lengths and the pipes the list lacks are filled by rule and listed, a line per rule.
  EXPECT_NE(std::find(report.to_check.begin(), report.to_check.end(),
                      "sections: length_m: длина принята по чертежу (расстояние между узлами) — записей 5: "
                      "1 (22.4 м), 2 (14.1 м), 3 (14.1 м), 4 (14.1 м), 5 (20 м)"),
            report.to_check.end())
      << ::testing::PrintToString(report.to_check);
  std::filesystem::create_directories(dir / "out");
  netdesk::write_workfiles(db, dir / "out");
  std::vector<workfiles::SectionLine> made = sections_of(dir / "out" / "TALVO.WK2");
  std::vector<workfiles::SectionLine> today = sections_of(worked / "TALVO.WK2");
  ASSERT_EQ(made.size(), today.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    // Only the input columns are compared: flows and pressures were not carried over and cannot
    // match the old lines.
    EXPECT_EQ(std::tie(made[i].number, made[i].t1, made[i].t2, made[i].diam),
              std::tie(today[i].number, today[i].t1, today[i].t2, today[i].diam));
  }
  std::vector<std::string> nodes = lines_of(dir / "out" / "TALVO.WK1");
  std::vector<std::string> old_nodes = lines_of(worked / "TALVO.WK1");
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    auto a = workfiles::read_node_line(nodes[i]), b = workfiles::read_node_line(old_nodes[i]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::tie(a->nn, a->xx, a->yy, a->remark), std::tie(b->nn, b->xx, b->yy, b->remark));
  }
}

TEST(Workfiles, MigrateNamesEveryLineItCannotTake) {
  testkit::ScratchDir dir;
  std::string wk1 = "    4" + std::string(53, ' ') + " 2 1 Тест\r\n";
  for (const char* node : {"   1    0    0", "   2  100    0", "   1   50   50", "garbage"})
    wk1 += std::string(node) + std::string(36 - std::string(node).size(), ' ') + "\r\n";
  // Replacing zero characters inserts the name right after the 36 columns of node 2. Its tab makes
  // the name unacceptable, but the node itself has to be kept, since the sections and the consumer
  // below refer to it.
  wk1.replace(wk1.find("   2  100    0") + 36, 0, "ул.\tЛесная");
  std::filesystem::create_directories(dir / "work");
  testkit::write_file(dir / "work" / "TALVO.WK1", dosrt::utf8_to_cp866(wk1));
  std::string section(125, ' ');
  // The fields are laid over the start of a blank line, so each section line comes to 125
  // characters whatever the length of its fields.
  auto line = [&](const char* fields) { return std::string(fields) + section.substr(std::string(fields).size()) + "\r\n"; };
  testkit::write_file(dir / "work" / "talvo.wk2", "** comment\r\n" + line("* 1 1 - 2 0 0 0 0 57") +
                                                     line("* 2 1 - 9 0 0 0 0 57") + line("* 3 2 x") +
                                                     line("* 4 1 - 2 0 0 0 0 0") +
                                                     line("* 1 2 - 1 0 0 0 0 57"));
  // The first consumer sits on node 2 with a load of 3.5, the second on node 7, which the node
  // file lacks. The source on node 1 has 0.03 kgf/cm².
  testkit::write_file(dir / "work" / "razbor.txt", "'USEL',0,0,0,0,0,0,0,2,3.5,0\r\n'USEL',0,0,0,0,0,0,0,7,1,0\r\n"
                                                   "'ISTK',0,0,0,0,0,0,0,1,0.03,0,0\r\n");
  Database db = Database::create(dir / "net.db");
  netdesk::MigrateReport report = netdesk::migrate_workdir(db, dir / "work");
  // The list is compared whole and in order: file after file, and within a file by line.
  EXPECT_EQ(report.not_taken,
            (std::vector<std::string>{"TALVO.WK1:3: name: управляющие знаки (перевод строки, табуляция) в тексте "
                                      "недопустимы; узел перенесён без названия",
                                      "TALVO.WK1:4: узел 1 уже был",
                                      "TALVO.WK1:5: строка узла не читается (номер и координаты в байтах 0–13)",
                                      "TALVO.WK2:3: узла 9 нет в TALVO.WK1",
                                      "TALVO.WK2:4: строка участка не читается (девять полей до байта 85)",
                                      "TALVO.WK2:5: диаметр 0: значение должно быть больше 0 и не больше 9999",
                                      "razbor.txt:2: узла 7 нет в TALVO.WK1"}));
  // The repeated section number gets a new one, listed to be checked.
  EXPECT_EQ(db.get("sections", 2)->fields.at("node1"), "2");
  EXPECT_EQ(db.get("consumers", 1)->fields.at("load_m3_h"), "3.5");
  // 0.03 kgf/cm² times 98.0665 gives 2.942 kPa, and the category "low" checked next is chosen from
  // this pressure.
  EXPECT_EQ(db.get("sources", 1)->fields.at("pressure_kpa"), "2.942");
  EXPECT_EQ(db.get("general", 1)->fields.at("category"), "low");
  EXPECT_EQ(db.get("general", 1)->fields.at("name"), "Тест");
  // Only into an empty database.
  EXPECT_THROW(netdesk::migrate_workdir(db, dir / "work"), netdesk::Refusal);
}

// The sample's working directory gives the catalogue of its pipe list, and
// every section the type its line names: nothing rebuilt from diameters.
TEST(Workfiles, MigrateTakesTheSamplesPipeList) {
  testkit::ScratchDir dir;
  Database imported = Database::create(dir / "a.db");
  netdesk::import_folder(imported, ndtest::sample_csv());
  Database db = Database::create(dir / "b.db");
  netdesk::MigrateReport report = netdesk::migrate_workdir(db, testkit::source_dir() / "examples" / "sample");
  for (const std::string& line : report.to_check) {
    // Neither text may occur: the first would mean that a section's pipe was missing from the
    // list, the second that a Ду in it disagreed with the outer diameter.
    EXPECT_EQ(line.find("не найдена в списке труб"), std::string::npos) << line;
    EXPECT_EQ(line.find("Ду "), std::string::npos) << line;
  }
  ASSERT_EQ(db.list("pipes", 1, 100).total, 8);
  for (std::int64_t type = 1; type <= 8; ++type)
    for (const char* column : {"name", "outer_mm", "wall_mm"})
      EXPECT_EQ(db.get("pipes", type)->fields.at(column), imported.get("pipes", type)->fields.at(column))
          << type << " " << column;
  // The imported database serves as the reference, so a section that got a pipe of the right size
  // but another type number would fail here.
  for (std::int64_t section = 1; section <= 76; ++section)
    EXPECT_EQ(db.get("sections", section)->fields.at("pipe_type"),
              imported.get("sections", section)->fields.at("pipe_type")) << section;
}

// Either form of the pipe list is taken; a Ду that is not the class of its
// Dн is listed to be checked, and every line not taken is named.
TEST(Workfiles, MigrateReadsEitherFormOfThePipeListAndNamesWhatItCannotTake) {
  struct Case {
    const char* what;
    std::string trub;
    std::vector<std::string> pipes;  // type,outer_mm,wall_mm,name
    // Entries of not_taken are only the beginnings of the reported lines, while those of to_check
    // must match a whole line.
    std::vector<std::string> not_taken, to_check;
  };
  // The smallest node file that will do: a header and two nodes, each 14 characters of number and
  // coordinates padded to 36. It is plain ASCII and needs no conversion.
  const std::string wk1 = "    2" + std::string(53, ' ') + " 2 1\r\n   1    0    0" + std::string(22, ' ') +
                          "\r\n   2  100    0" + std::string(22, ' ') + "\r\n";
  const std::vector<Case> cases = {
      {"the older form",
       dosrt::utf8_to_cp866("* № Dн s Ду материал\r\n* 1 57 3 50 сталь\r\n* 2 76 3.5 65 ПЭ") + "\xFF" "100\r\n",
       {"1,57,3,сталь", "2,76,3.5,ПЭ 100"},
       {},
       {}},
      {"a table with a wrong Ду, a bad row, a repeated type and a type out of range",
       dosrt::utf8_to_cp866("* №  *  Dн  *   s  *  Ду  * материал                 *\r\n"
                            "*  1 *   57 *  3.0 *   65 * сталь                    *\r\n"
                            "*  2 *   xx *  3.0 *   65 * сталь                    *\r\n"
                            "*  1 *   76 *  3.0 *   65 * сталь                    *\r\n"
                            "   \r\n"
                            "*  0 *   76 *  3.0 *   65 * сталь                    *\r\n"),
       {"1,57,3,сталь"},
       {"trub.wrk:3: строка не в виде списка труб (* тип * Dн * s * Ду * наименование *)",
        "trub.wrk:4: тип трубы 1 уже был", "trub.wrk:6: type: "},
       {"pipes: Ду в trub.wrk не класс наружного диаметра: в базе Ду не хранится, в рабочих файлах будет класс — "
        "записей 1: 1 (Ду 65, Dн 57 мм, класс 50)"}},
  };
  for (const Case& c : cases) {
    testkit::ScratchDir dir;
    std::filesystem::create_directories(dir / "work");
    testkit::write_file(dir / "work" / "TALVO.WK1", wk1);
    testkit::write_file(dir / "work" / "TALVO.WK2", "* 1 1 - 2 1 0 0 0 57" + std::string(105, ' ') + "\r\n");
    testkit::write_file(dir / "work" / "trub.wrk", c.trub);
    Database db = Database::create(dir / "net.db");
    netdesk::MigrateReport report = netdesk::migrate_workdir(db, dir / "work");
    std::vector<std::string> pipes;
    // A type that is absent gives nothing and is skipped, so the second case, where only type 1
    // survives, yields a list of one.
    for (std::int64_t type = 1; type <= 2; ++type)
      if (auto pipe = db.get("pipes", type))
        pipes.push_back(std::to_string(type) + "," + pipe->fields.at("outer_mm") + "," + pipe->fields.at("wall_mm") +
                        "," + pipe->fields.at("name"));
    EXPECT_EQ(pipes, c.pipes) << c.what;
    // The sizes are asserted first because the loop below uses one index for both lists.
    ASSERT_EQ(report.not_taken.size(), c.not_taken.size()) << c.what;
    for (std::size_t k = 0; k < c.not_taken.size(); ++k)
      EXPECT_TRUE(report.not_taken[k].starts_with(c.not_taken[k])) << report.not_taken[k];
    // Other lines may stand in to_check as well, such as the length filled in for the section, so
    // each expected line is looked for instead of comparing the lists.
    for (const std::string& line : c.to_check)
      EXPECT_NE(std::find(report.to_check.begin(), report.to_check.end(), line), report.to_check.end()) << line;
  }
}

// The files are read as the utilities read them: a line longer than one
// read is still one line (the lines after it keep their numbers), CRs are
// dropped wherever they stand, and the first Ctrl-Z ends the file.
TEST(Workfiles, MigrateReadsTheFilesInTextMode) {
  struct Case {
    const char* what;
    std::string wk2;
    std::vector<std::string> not_taken;
  };
  const std::string good = "* 1 1 - 2 0 0 0 0 57" + std::string(105, ' ');
  // Node 9 is not in the node file, so this line is sure to be reported, and the line number in
  // the report shows whether the lines before it were counted correctly.
  const std::string bad = "* 2 1 - 9 0 0 0 0 57" + std::string(105, ' ');
  // In the first two cases the bad line is the third. A long comment counted as several lines, or
  // a lone CR taken for a line end, would move it further down. In the last case it stands after
  // the Ctrl-Z and must not be reported at all.
  const std::vector<Case> cases = {
      {"a comment line of 20,000 characters", "** " + std::string(20000, 'x') + "\r\n" + good + "\r\n" + bad + "\r\n",
       {"TALVO.WK2:3: узла 9 нет в TALVO.WK1"}},
      {"a lone CR inside a line and LF line ends", "** участки\n" + good.substr(0, 4) + "\r" + good.substr(4) + "\n" + bad + "\n",
       {"TALVO.WK2:3: узла 9 нет в TALVO.WK1"}},
      {"a Ctrl-Z before the bad line", good + "\r\n\x1A" + bad + "\r\n", {}},
  };
  const std::string wk1 = "    2" + std::string(53, ' ') + " 2 1\r\n   1    0    0" + std::string(22, ' ') +
                          "\r\n   2  100    0" + std::string(22, ' ') + "\r\n";
  for (const Case& c : cases) {
    testkit::ScratchDir dir;
    std::filesystem::create_directories(dir / "work");
    testkit::write_file(dir / "work" / "TALVO.WK1", wk1);
    testkit::write_file(dir / "work" / "TALVO.WK2", dosrt::utf8_to_cp866(c.wk2));
    Database db = Database::create(dir / "net.db");
    netdesk::MigrateReport report = netdesk::migrate_workdir(db, dir / "work");
    EXPECT_EQ(report.not_taken, c.not_taken) << c.what;
    // The good section has to be taken in each case, also where a CR stood between its fields.
    EXPECT_EQ(db.list("sections", 1, 10).total, 1) << c.what;
  }
}

// The sample's old working directory: the network's name without the blanks
// that part it from the header's integers, the lowest allowed pressure of the
// report's general data (kgf/cm² there, as its other pressures), and every
// value filled by one rule in one line, however many records it filled.
TEST(Workfiles, MigrateTakesTheGeneralDataAndListsEachRuleOnce) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::MigrateReport report = netdesk::migrate_workdir(db, testkit::source_dir() / "examples" / "sample");
  // The fields are copied, so they remain valid after the record returned by get is gone.
  const netdesk::Fields general = db.get("general", 1)->fields;
  EXPECT_EQ(general.at("name"), "Заречный");
  // The report gives 2.00 kgf/cm², and 2 times 98.0665 is 196.133 kPa.
  EXPECT_EQ(general.at("min_pressure_kpa"), "196.133");
  // A rule's line spells out the first ten records and counts the rest: 76 sections less 10 leaves
  // «ещё 66». Section 9 runs diagonally, and 400 times the root of 2 gives its 565.7 m. The order
  // of the lines is checked too.
  EXPECT_EQ(report.to_check,
            (std::vector<std::string>{
                "pipes: roughness_mm: шероховатость в списке труб не указана, принята 0.1 мм — записей 8: "
                "1, 2, 3, 4, 5, 6, 7, 8",
                "sections: length_m: длина принята по чертежу (расстояние между узлами) — записей 76: 1 (400 м), "
                "2 (400 м), 3 (400 м), 4 (400 м), 5 (400 м), 6 (400 м), 7 (400 м), 8 (400 м), 9 (565.7 м), "
                "10 (400 м) и ещё 66",
                "general: min_pressure_kpa: наименьшее допустимое давление отчёта принято в кгс/см²: "
                "2.00 кгс/см² = 196.133 кПа",
                "sources: pressure_kpa: давление отчёта принято в кгс/см² — записей 1: 1 (3.00 кгс/см² = 294.2 кПа)",
                "general: category: категория давления принята по давлению источников: medium"}));
  // Here each filled value counts by itself, unlike to_check with a line per rule: 8 roughnesses,
  // 76 lengths, the lowest pressure, the source's pressure and the category, 87 in all.
  EXPECT_EQ(report.filled.size(), 8u + 76u + 1u + 1u + 1u);
}

// The lowest allowed pressure as the general data's field 17 gives it: in
// the unit TALVO.WK2's caption states, "нет" for none, anything else named.
TEST(Workfiles, MigrateTakesTheLowestAllowedPressureInTheReportsUnit) {
  // An empty min_pressure means the database must hold no value, both where the file sets none and
  // where its text is refused; the two differ only in whether not_taken has a line.
  struct Case {
    const char* what;
    std::string caption;  // TALVO.WK2's comment line
    std::string field17;
    std::string min_pressure;
    std::string not_taken;  // the start of the one line not taken, "" for none
  };
  // 1.5 kgf/cm² times 98.0665 is 147.09975, stored as 147.1. With kPa in the caption the number is
  // not multiplied, and 150.250 only loses its last zero.
  const std::vector<Case> cases = {
      {"kgf/cm2 where nothing is stated", "** участки", "1.5", "147.1", ""},
      {"kPa where the caption says so", "** участки, давление в кПа", "150.250", "150.25", ""},
      {"none set", "** участки, давление в кПа", dosrt::utf8_to_cp866("нет"), "", ""},
      {"left empty", "** участки", "", "", ""},
      {"not a number", "** участки", "abc", "", "razbor.txt:1: наименьшее допустимое давление «abc»"},
      {"below zero", "** участки", "-1", "", "razbor.txt:1: наименьшее допустимое давление «-1»"},
  };
  const std::string wk1 = "    2" + std::string(53, ' ') + " 2 1  Тест  \r\n   1    0    0" + std::string(22, ' ') +
                          "\r\n   2  100    0" + std::string(22, ' ') + "\r\n";
  for (const Case& c : cases) {
    testkit::ScratchDir dir;
    std::filesystem::create_directories(dir / "work");
    testkit::write_file(dir / "work" / "TALVO.WK1", dosrt::utf8_to_cp866(wk1));
    testkit::write_file(dir / "work" / "TALVO.WK2", dosrt::utf8_to_cp866(c.caption) + "\r\n* 1 1 - 2 0 0 0 0 57" +
                                                        std::string(105, ' ') + "\r\n");
    // Fields are counted from 0 with 'OBS' as the first, which puts the inserted text at 17. The
    // line is not converted as a whole, because «нет» comes from the table already in CP866.
    testkit::write_file(dir / "work" / "razbor.txt",
                        "'OBS',0,0,0,0,0,0,0,0,0,0,'',x,0.73,10,0.0000143,3,'" + c.field17 + "',2,1,100,0,0\r\n"
                        "'ISTK',0,0,0,0,0,0,0,1,3.000,0,0\r\n");
    Database db = Database::create(dir / "net.db");
    netdesk::MigrateReport report = netdesk::migrate_workdir(db, dir / "work");
    const netdesk::Fields general = db.get("general", 1)->fields;
    // The title was written with two blanks on either side, and the stored name must have lost
    // them.
    EXPECT_EQ(general.at("name"), "Тест") << c.what;
    EXPECT_EQ(general.at("min_pressure_kpa"), c.min_pressure) << c.what;
    if (c.not_taken.empty()) {
      EXPECT_TRUE(report.not_taken.empty()) << c.what << ": " << ::testing::PrintToString(report.not_taken);
    } else {
      ASSERT_EQ(report.not_taken.size(), 1u) << c.what << ": " << ::testing::PrintToString(report.not_taken);
      EXPECT_TRUE(report.not_taken[0].starts_with(c.not_taken)) << report.not_taken[0];
    }
  }
}

// A catalogue value finer than its column is rounded in the pipe list and
// said so; a long name widens its row and is said too; the file reads back.
TEST(Workfiles, PipeValuesFinerThanTheirColumnsAreRoundedAndSaid) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  // The outer diameter's column holds whole millimetres and the wall's one decimal, so 76.4
  // becomes 76 and 3.26 becomes 3.3. Each rounding has a note of its own.
  db.put("pipes", {{"type", "2"}, {"outer_mm", "76.4"}, {"wall_mm", "3.26"}}, db.get("pipes", 2)->version);
  db.put("pipes", {{"type", "3"}, {"name", "сталь бесшовная горячедеформированная"}}, db.get("pipes", 3)->version);
  netdesk::WorkfilesSummary summary = netdesk::write_workfiles(db, dir.path());
  EXPECT_EQ(summary.notes,
            (std::vector<std::string>{
                "pipes 2: outer_mm 76.4 записано в trub.wrk как 76 (столбец списка труб точнее не держит)",
                "pipes 2: wall_mm 3.26 записано в trub.wrk как 3.3 (столбец списка труб точнее не держит)",
                "pipes 3: наименование длиннее 24 знаков: его строка в trub.wrk шире остальных"}));
  auto list = workfiles::read_pipe_list(dir.read("trub.wrk"));
  ASSERT_TRUE(list) << list.error;
  ASSERT_EQ(list.value->size(), 8u);
  // Rows stand in order of type from 1, so index 1 is type 2. It reads back with the rounded
  // values and Ду 65; the name, which the put did not mention, is unchanged.
  EXPECT_EQ((*list.value)[1], (workfiles::PipeRow{2, 76, 3.3, 65, dosrt::utf8_to_cp866("сталь электросварная")}));
  EXPECT_EQ((*list.value)[2].name, dosrt::utf8_to_cp866("сталь бесшовная горячедеформированная"));
  // A name the row cannot hold at all is refused, and nothing is written.
  const std::string before = dir.read("trub.wrk");
  db.put("pipes", {{"type", "3"}, {"name", std::string(99, 'n')}}, db.get("pipes", 3)->version);
  // The line after the call is reached only if nothing was thrown, and then fails the test. The
  // limit is 98 characters, so a name of 99 is the shortest that must be refused.
  try {
    netdesk::write_workfiles(db, dir.path());
    ADD_FAILURE() << "a name of 99 characters was written";
  } catch (const netdesk::Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("pipes 3: name: наименование длиннее 98 знаков"), std::string::npos)
        << refusal.what();
  }
  EXPECT_EQ(dir.read("trub.wrk"), before);
}

// The database holds networks past the old files' columns; the writer of
// the files refuses them whole, naming the first record that does not fit.
TEST(Workfiles, ANetworkPastTheColumnsIsRefusedByItsFirstRecordThatDoesNotFit) {
  // The first case adds 12000 before 10000 and still expects 10000, so the first misfit goes by
  // number and not by order of entry. X 32768 is one past the 16-bit limit although its five
  // digits would fit; -9999 fills the five columns of a coordinate and passes, while -10000 needs
  // six.
  const struct {
    const char* name;
    std::vector<netdesk::Fields> nodes;
    const char* expected;
  } cases[] = {
      {"node number", {{{"number", "12000"}, {"x", "1"}, {"y", "1"}}, {{"number", "10000"}, {"x", "1"}, {"y", "1"}}},
       "nodes 10000: номер узла 10000 не помещается в четыре столбца строки узла TALVO.WK1"},
      {"x", {{{"number", "70"}, {"x", "32768"}, {"y", "1"}}}, "nodes 70: координата X 32768 не помещается"},
      {"y", {{{"number", "71"}, {"x", "-9999"}, {"y", "-10000"}}}, "nodes 71: координата Y -10000 не помещается"},
      {"a metric grid", {{{"number", "62"}, {"x", "500100"}, {"y", "6200300"}}}, "nodes 62: координата X 500100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
    // The records are new, so there is no version to give.
    for (const netdesk::Fields& node : c.nodes) db.put("nodes", node, std::nullopt);
    try {
      netdesk::write_workfiles(db, dir.path());
      ADD_FAILURE() << "written";
    } catch (const netdesk::Refusal& refusal) {
      const std::string what = refusal.what();
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
      EXPECT_NE(what.find("перенумеруйте узлы"), std::string::npos) << what;
    }
    EXPECT_FALSE(dir.exists("TALVO.WK1"));
    // first_misfit must find the same record in the same words without writing anything, so a
    // caller can ask before the files are made.
    EXPECT_EQ(netdesk::first_misfit(db).rfind(c.expected, 0), 0u);
  }
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  // An empty string is the answer for a network that fits.
  EXPECT_EQ(netdesk::first_misfit(db), "");
}

TEST(Workfiles, WhatTheFilesCannotHoldIsRefusedAndNothingWritten) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  // An older file under a lower-case name: the refused write must leave it alone, and the later
  // successful one must replace it under this same spelling.
  dir.write("talvo.wk1", "old");
  // A section number goes up to 32767 in the work files, but the database takes 40000, so the
  // conflict shows only when the files are written or the data checked.
  db.put("sections", {{"number", "40000"}, {"node1", "1"}, {"node2", "3"}, {"length_m", "5"}, {"pipe_type", "1"}},
         std::nullopt);
  try {
    netdesk::write_workfiles(db, dir.path());
    ADD_FAILURE() << "a section number over 32767 was written";
  } catch (const netdesk::Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("sections 40000: номер участка больше 32767"), std::string::npos);
  }
  EXPECT_EQ(dir.read("talvo.wk1"), "old");
  EXPECT_FALSE(dir.exists("TALVO.WK2"));
  std::vector<netdesk::Problem> problems = netdesk::check_database(db);
  // Exactly one problem shows that the rest of the sample passes the check, so the refusal above
  // came from this section alone.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(netdesk::problem_line(problems[0]),
            "sections 40000: номер участка больше 32767 не помещается в строку участка TALVO.WK2");
  // With the section gone the same database can be written, which the second half of the test
  // needs.
  db.remove("sections", 40000, std::nullopt);
  // A long name is shortened in the header, and the file found in lower case is the one replaced.
  db.put("general", {{"name", std::string(60, 'N')}}, db.get("general", 1)->version);
  netdesk::WorkfilesSummary summary = netdesk::write_workfiles(db, dir.path());
  ASSERT_EQ(summary.notes.size(), 1u);
  std::string header = lines_of(dir / "talvo.wk1")[0];
  // Of the 60 letters only as many are kept as bring the whole header line to 98 bytes; the single
  // note above tells of the cut.
  EXPECT_EQ(header.size(), 98u);
  // Each file name equal to TALVO.WK1 apart from case adds one. A count of 2 would mean a second
  // file was made beside the old one, leaving it unclear which of them is current.
  int spellings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    spellings += dosrt::equal_ignoring_case(entry.path().filename().string(), "TALVO.WK1");
  EXPECT_EQ(spellings, 1);
}

}  // namespace

namespace {

// A pipe name that import and put take but the pipe list cannot hold: check
// names it as the work files would, and the work files refuse it with nothing
// written; a name that fits once its end blanks are dropped is written.
TEST(Workfiles, PipeNamesThePipeListCannotHoldAreNamedByCheckToo) {
  // The limit is 98 characters and not bytes: «труба » is 6 characters, so 92 more letters just
  // fit though they make 103 bytes of UTF-8, and 93 do not. In the last case 102 characters shrink
  // to 98 once the blanks at both ends are dropped.
  const struct {
    std::string name;
    const char* problem;  // nullptr: written
  } cases[] = {
      {"сталь *ГОСТ*", "pipes 3: name: звёздочка в наименовании трубы не может стоять в списке труб trub.wrk"},
      {std::string(99, 'T'), "pipes 3: name: наименование длиннее 98 знаков не помещается в строку списка труб trub.wrk"},
      {"труба " + std::string(93, 'T'), "pipes 3: name: наименование длиннее 98 знаков"},
      {"труба " + std::string(92, 'T'), nullptr},  // 98 characters, 103 bytes of UTF-8
      {"  " + std::string(98, 'T') + "  ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
    db.put("pipes", {{"type", "3"}, {"name", c.name}}, db.get("pipes", 3)->version);
    std::string lines;
    // All problem lines are joined into one text, so an empty text means that the check found
    // nothing, and a failure prints everything it did find.
    for (const netdesk::Problem& p : netdesk::check_database(db)) lines += netdesk::problem_line(p) + "\n";
    if (!c.problem) {
      EXPECT_EQ(lines, "");
      EXPECT_NO_THROW(netdesk::write_workfiles(db, dir.path()));
      continue;
    }
    EXPECT_NE(lines.find(c.problem), std::string::npos) << lines;
    try {
      netdesk::write_workfiles(db, dir.path());
      ADD_FAILURE() << "written";
    } catch (const netdesk::Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.problem), std::string::npos) << refusal.what();
    }
    // TALVO.WK1 is checked as well as trub.wrk because the faulty name concerns only the pipe
    // list, yet the node file must not appear either.
    EXPECT_FALSE(dir.exists("TALVO.WK1"));
    EXPECT_FALSE(dir.exists("trub.wrk"));
  }
}

// The three work files belong together: when one of them cannot be written
// (its place taken by a folder), none is replaced, and no scratch file is
// left behind. The same for the seven files of an export. (A disk that fills
// half-way through is in test_files.cpp.)
TEST(Workfiles, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
  // Each file is the obstacle in turn, so the failure comes at the first, the middle and the last
  // of them; with the last, files already prepared must not have replaced the old ones.
  const char* obstacles[] = {"TALVO.WK1", "TALVO.WK2", "trub.wrk"};
  for (const char* obstacle : obstacles) {
    SCOPED_TRACE(obstacle);
    testkit::ScratchDir dir;
    Database db = Database::create(dir / "net.db");
    netdesk::import_folder(db, ndtest::sample_csv());
    std::filesystem::create_directory(dir / "work");
    for (const char* name : {"TALVO.WK1", "TALVO.WK2", "trub.wrk"})
      if (std::string(name) != obstacle) dir.write(std::string("work/") + name, "old");
    // A folder under the file's own name cannot be replaced by a file, which makes the write fail
    // whatever rights the test runs with.
    std::filesystem::create_directory(dir / "work" / obstacle);
    EXPECT_THROW(netdesk::write_workfiles(db, dir / "work"), netdesk::Refusal);
    for (const char* name : {"TALVO.WK1", "TALVO.WK2", "trub.wrk"})
      if (std::string(name) != obstacle) {
        EXPECT_EQ(dir.read(std::string("work/") + name), "old") << name;
      }
    // New contents are prepared in files ending in .netdesk-new, and none of these may remain
    // after the refusal.
    for (const auto& e : std::filesystem::directory_iterator(dir / "work"))
      EXPECT_TRUE(e.path().extension() != ".netdesk-new" || e.path().filename() == obstacle) << e.path();
  }
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "net.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  // The export meets the same obstacle: sections.csv is a folder, so the other files must not
  // appear, and a partial export cannot be mistaken for a full one.
  std::filesystem::create_directories(dir / "csv" / "sections.csv");
  EXPECT_THROW(netdesk::export_folder(db, dir / "csv"), netdesk::Refusal);
  for (const char* name : {"general.csv", "pipes.csv", "nodes.csv"}) EXPECT_FALSE(dir.exists(std::string("csv/") + name));
}

}  // namespace
