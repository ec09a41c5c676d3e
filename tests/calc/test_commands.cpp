// bin/netdesk calc, export --results and run as users run them: messages,
// exit codes, the files they leave, and the chain stopping at a failed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/csv.hpp"
#include "support.hpp"
#include "workfiles/lines.hpp"

namespace {

using ndtest::netdesk;

using Commands = ndtest::SampleDatabase;

TEST_F(Commands, CalcPrintsTheSummaryAndRefusesBrokenData) {
  const ndtest::Run ok = netdesk({"calc", db()});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_NE(ok.out.find("Расчёт сошёлся за "), std::string::npos);
  EXPECT_NE(ok.out.find("Суммарная нагрузка: 504.000 м³/ч"), std::string::npos);
  EXPECT_TRUE(std::regex_search(ok.out, std::regex("Наибольший небаланс в узлах: (< 0\\.000001|[0-9]+\\.[0-9]{6}) м³/ч\n")))
      << ok.out;
  EXPECT_EQ(ok.out.find("e-"), std::string::npos) << ok.out;
  // 27 nodes with consumers on a medium-pressure network (ГРП and plants):
  // their loads are as valid as a low network's and warn of nothing
  EXPECT_EQ(ok.err, "");
  EXPECT_NE(ok.out.find("Предупреждений: 0"), std::string::npos) << ok.out;
  // every node below a lowest pressure above the source's: one console line,
  // one stored warning each
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=300"}).code, 0);
  const ndtest::Run warned = netdesk({"calc", db()});
  EXPECT_EQ(warned.code, 0) << warned.err;
  EXPECT_EQ(std::count(warned.err.begin(), warned.err.end(), '\n'), 1) << warned.err;
  EXPECT_NE(warned.err.find("netdesk: предупреждение: давление ниже наименьшего допустимого — узлов 61: "
                            "43 (293.626 кПа), "),
            std::string::npos)
      << warned.err;
  EXPECT_NE(warned.err.find(" и ещё 51\n"), std::string::npos) << warned.err;
  EXPECT_NE(warned.out.find("Предупреждений: 61"), std::string::npos);
  {
    netdesk::Database stored = netdesk::Database::open(db());
    EXPECT_EQ(netdesk::load_results(stored)->warnings.size(), 61u);
  }

  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=1"}).code, 0);
  const ndtest::Run bad = netdesk({"calc", db()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("netdesk: nodes 62: Узел 62 не связан"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("результаты не сохранены"), std::string::npos);
}

// A source outside the network's category is calculated, with a warning of
// its own naming the source and the range; a pressure below the atmosphere
// at a node is refused and nothing is stored.
TEST_F(Commands, CalcWarnsOfASourceOutsideItsCategoryAndRefusesBelowTheAtmosphere) {
  ASSERT_EQ(netdesk({"put", db(), "sources", "node=1", "pressure_kpa=600"}).code, 0);
  const ndtest::Run high = netdesk({"calc", db()});
  EXPECT_EQ(high.code, 0) << high.err;
  EXPECT_NE(high.err.find("netdesk: предупреждение: sources 1: Источник в узле 1: давление 600.000 кПа вне "
                          "диапазона сети среднего давления (свыше 5 до 300 кПа)"),
            std::string::npos)
      << high.err;

  ASSERT_EQ(netdesk({"put", db(), "sources", "node=1", "pressure_kpa=0.5"}).code, 0);
  const ndtest::Run below = netdesk({"calc", db()});
  EXPECT_EQ(below.code, 1);
  EXPECT_NE(below.err.find("Нагрузки не могут быть поданы: давление ниже атмосферного — узлов "), std::string::npos)
      << below.err;
  EXPECT_NE(below.err.find("результаты не сохранены"), std::string::npos);
  netdesk::Database stored = netdesk::Database::open(db());
  EXPECT_GT(netdesk::load_results(stored)->nodes.front().pressure_kpa, 500);  // the 600 kPa run stays
}

#ifdef TALVO_HAVE_GDAL
// export --xlsx and import of a workbook as users run them: the sheets
// listed, the results' sheets only with results of the current input, the
// workbook read back sheet by sheet, and what is refused with which code.
TEST_F(Commands, WorkbooksGoOutAndComeBackIn) {
  const std::string book = (dir / "net.xlsx").string();
  const std::string inputs = "general\npipes\nsources\nconsumers\ndistricts\nsections\nnodes\n";
  const ndtest::Run bare = netdesk({"export", "--xlsx", db(), book});
  EXPECT_EQ(bare.code, 0) << bare.err;
  EXPECT_EQ(bare.out, inputs);
  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  const ndtest::Run full = netdesk({"export", "--xlsx", db(), book});
  EXPECT_EQ(full.out, inputs + "node_results\nsection_results\n");
  EXPECT_EQ(full.err, "");

  const std::string copy = (dir / "copy.db").string();
  ASSERT_EQ(netdesk({"init", copy}).code, 0);
  const ndtest::Run in = netdesk({"import", copy, book});
  EXPECT_EQ(in.code, 0) << in.err;
  EXPECT_NE(in.out.find("net.xlsx, лист sections: 76 записей\n"), std::string::npos) << in.out;
  EXPECT_NE(in.err.find("лист «node_results» книги " + book + " — результаты расчёта, не исходные данные: не прочитан"),
            std::string::npos) << in.err;
  EXPECT_EQ(ndtest::snapshot(dir / "copy.db"), ndtest::snapshot(dir / "net.db"));

  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=5", "x=1701"}).code, 0);
  const ndtest::Run stale = netdesk({"export", "--xlsx", db(), book});
  EXPECT_EQ(stale.out, inputs);
  EXPECT_NE(stale.err.find("результаты расчёта устарели"), std::string::npos) << stale.err;

  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } refused[] = {
      {{"export", "--results", "--xlsx", db(), book}, 2, "--results и --xlsx вместе не задаются"},
      {{"import", copy, (dir / "notes.xlsx").string()}, 1, "notes.xlsx не прочитана: это не книга Excel (.xlsx)"},
      {{"import", copy, (dir / "missing.ods").string()}, 1, "missing.ods не прочитана: нет такого файла или папки"},
  };
  dir.write("notes.xlsx", "это текст, а не книга");
  for (const auto& r : refused) {
    const ndtest::Run run = netdesk(r.args);
    EXPECT_EQ(run.code, r.code) << r.message << ": " << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
}
#endif

TEST_F(Commands, ExportResultsWritesTheFourFiles) {
  const ndtest::Run none = netdesk({"export", "--results", db(), (dir / "out").string()});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("нет результатов расчёта"), std::string::npos);

  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  const ndtest::Run run = netdesk({"export", "--results", db(), (dir / "out").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  const struct {
    const char* file;
    const char* header;
    std::size_t rows;
  } files[] = {{"node_results.csv", "node,pressure_kpa\r\n", 61},
               {"section_results.csv", "number,flow_m3_h,velocity_m_s,dp_kpa,reynolds,lambda\r\n", 76},
               {"source_results.csv", "node,flow_m3_h\r\n", 1},
               {"summary.csv",
                "computed_at,input_version,current,converged,iterations,max_imbalance_m3_h,"
                "lowest_pressure_kpa,lowest_node,total_load_m3_h,warnings\r\n",
                1}};
  for (const auto& f : files) {
    const std::string text = testkit::read_file(dir / "out" / f.file);
    EXPECT_EQ(text.rfind(f.header, 0), 0u) << f.file;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(f.rows + 1)) << f.file;
  }
  EXPECT_NE(testkit::read_file(dir / "out" / "source_results.csv").find("1,504.000\r\n"), std::string::npos);
  // every number with its column's fixed decimals: no rounding noise, no exponent
  const struct {
    const char* file;
    std::vector<int> decimals;  // per column; -1 for a text, 0 for a whole number
  } columns[] = {{"node_results.csv", {0, 3}},
                 {"section_results.csv", {0, 3, 3, 4, 0, 6}},
                 {"source_results.csv", {0, 3}},
                 {"summary.csv", {-1, 0, -1, -1, 0, 6, 3, 0, 3, 0}}};
  for (const auto& f : columns) {
    std::istringstream lines(testkit::read_file(dir / "out" / f.file));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream fields(line);
      std::string field;
      for (std::size_t c = 0; std::getline(fields, field, ','); ++c) {
        ASSERT_LT(c, f.decimals.size()) << f.file << ": " << line;
        if (f.decimals[c] < 0) continue;
        const std::string digits = "[0-9]+" + (f.decimals[c] ? "\\.[0-9]{" + std::to_string(f.decimals[c]) + "}" : "");
        EXPECT_TRUE(std::regex_match(field, std::regex("-?" + digits))) << f.file << " column " << c << ": " << field;
        EXPECT_FALSE(field.rfind("-", 0) == 0 && std::stod(field) == 0) << f.file << ": " << line;
      }
    }
  }
  // the input's own export is untouched by the flag's presence elsewhere
  EXPECT_EQ(netdesk({"export", db(), (dir / "tables").string()}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "tables" / "sections.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tables" / "node_results.csv"));
}

// netdesk workfiles: the section lines carry the stored flows and end
// pressures when they belong to the current input, zeros otherwise.
TEST_F(Commands, WorkfilesCarryTheResultsOfTheCurrentInput) {
  enum State { kNone, kCurrent, kStale };
  const struct {
    State state;
    bool with_results;
    const char* note;  // on standard error
  } cases[] = {{kNone, false, "результатов расчёта в базе нет"},
               {kCurrent, true, ""},
               {kStale, false, "результаты расчёта устарели"}};
  for (const auto& c : cases) {
    testkit::ScratchDir work;
    const std::string file = (work / "net.db").string();
    ASSERT_EQ(netdesk({"init", file}).code, 0);
    ASSERT_EQ(netdesk({"import", file, ndtest::sample_csv().string()}).code, 0);
    if (c.state != kNone) {
      ASSERT_EQ(netdesk({"calc", file}).code, 0);
    }
    if (c.state == kStale) {
      ASSERT_EQ(netdesk({"put", file, "consumers", "number=900", "node=9", "load_m3_h=1"}).code, 0);
    }
    const ndtest::Run run = netdesk({"workfiles", file, work.path().string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(c.note), std::string::npos) << c.state << ": " << run.err;
    EXPECT_EQ(run.out.find("расходы и давления из расчёта") != std::string::npos, c.with_results) << run.out;

    const auto lines = workfiles::read_section_file(work.read("TALVO.WK2"));
    ASSERT_TRUE(lines) << lines.error;
    ASSERT_EQ(lines.value->size(), 76u);
    netdesk::Database db = netdesk::Database::open(file);
    const auto results = netdesk::load_results(db);
    std::map<std::int64_t, double> pressure;
    if (results)
      for (const netdesk::NodeResult& n : results->nodes) pressure[n.node] = n.pressure_kpa;
    for (std::size_t i = 0; i < lines.value->size(); ++i) {
      const workfiles::SectionLine& line = (*lines.value)[i];
      if (!c.with_results) {
        EXPECT_EQ(std::tie(line.rashod, line.dav1, line.dav2), std::make_tuple(0.0f, 0.0f, 0.0f)) << line.number;
        continue;
      }
      EXPECT_EQ(line.number, results->sections[i].number);
      EXPECT_EQ(line.rashod, static_cast<float>(results->sections[i].flow_m3_h)) << line.number;
      EXPECT_EQ(line.dav1, static_cast<float>(pressure.at(line.t1))) << line.number;
      EXPECT_EQ(line.dav2, static_cast<float>(pressure.at(line.t2))) << line.number;
      EXPECT_GT(line.dav1, 200.0f) << line.number;  // kPa, not MPa or Pa
    }
  }
}

TEST_F(Commands, RunMakesEveryFileAndThePicture) {
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run run = netdesk({"run", db(), "--dir", (dir / "work").string()});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  for (const char* step : {"[готово] рабочие файлы", "[готово] расчёт", "[готово] отчёт", "[готово] ressplit (код 6)",
                           "[готово] schemgeo", "[готово] schemview", "[готово] проверка"})
    EXPECT_NE(run.out.find(step), std::string::npos) << step << "\n" << run.out;
  for (const char* file : {"TALVO.WK1", "TALVO.WK2", "trub.wrk", "razbor.txt", "talvo.wrk", "potr.wrk", "uch.wrk",
                           "istk.wrk", "trub1.wrk", "schema.svg"})
    EXPECT_TRUE(std::filesystem::exists(dir / "work" / file)) << file;
  // the sample's consumers on its medium-pressure network warn of nothing, as with calc
  EXPECT_EQ(run.err, "");
  // TALVO.WK2 carries the computed flows, not zeros
  EXPECT_EQ(testkit::read_file(dir / "work" / "TALVO.WK2").find(" 0 0 0 "), std::string::npos);
  // and its pressures are kPa: the picture says so
  const std::string svg = testkit::read_file(dir / "work" / "schema.svg");
  EXPECT_NE(svg.find("давление в кПа"), std::string::npos);
  EXPECT_EQ(svg.find("кгс/см²"), std::string::npos);
  // the network's category on the sheet, and pipe labels with the lengths of uch.wrk
  EXPECT_NE(svg.find("газопровод среднего давления"), std::string::npos);
  EXPECT_NE(svg.find(" l=400<"), std::string::npos);
}

// A working directory netdesk made states its pressure unit in TALVO.WK2's
// caption, so migrating it back takes the sources' pressures in kPa as they
// were, not as kgf/cm2 (98 times too high).
TEST_F(Commands, MigrateTakesBackTheSourcePressureOfARunDirectory) {
  ASSERT_EQ(netdesk({"run", db(), "--dir", (dir / "work").string()}).code, 0);
  const std::string again = (dir / "again.db").string();
  const ndtest::Run migrate = netdesk({"migrate", again, (dir / "work").string()});
  ASSERT_EQ(migrate.code, 0) << migrate.out << migrate.err;
  const auto before = netdesk({"list", db(), "sources"});
  const auto after = netdesk({"list", again, "sources"});
  auto pressures = [](const std::string& listing) {
    std::vector<std::string> columns;
    std::istringstream in(listing);
    std::string row;
    std::getline(in, row);  // the header
    while (std::getline(in, row)) columns.push_back(row.substr(row.find(',') + 1, row.find(',', row.find(',') + 1) - row.find(',') - 1));
    return columns;
  };
  ASSERT_FALSE(pressures(before.out).empty()) << before.out;
  EXPECT_EQ(pressures(after.out), pressures(before.out)) << after.out;
  EXPECT_EQ(migrate.out.find("принято в кгс/см²"), std::string::npos) << migrate.out;
}

// Migrating a run directory back keeps the general data the report carries:
// the network's name and the lowest allowed pressure, so the calculation on
// the migrated database warns of the same nodes below it.
TEST_F(Commands, MigrateKeepsTheLowestAllowedPressureAndItsWarnings) {
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=294.1"}).code, 0);
  ASSERT_EQ(netdesk({"run", db(), "--dir", (dir / "work").string()}).code, 0);
  const std::string again = (dir / "again.db").string();
  const ndtest::Run migrate = netdesk({"migrate", again, (dir / "work").string()});
  ASSERT_EQ(migrate.code, 0) << migrate.out << migrate.err;
  const ndtest::Run general = netdesk({"get", again, "general", "1"});
  EXPECT_NE(general.out.find("name=Заречный\n"), std::string::npos) << general.out;
  EXPECT_NE(general.out.find("min_pressure_kpa=294.1\n"), std::string::npos) << general.out;
  auto below = [](const std::string& out) {
    const std::size_t at = out.find("давление ниже наименьшего допустимого");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const std::string before = below(netdesk({"calc", db()}).err);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(below(netdesk({"calc", again}).err), before);
}

// A failing step stops the chain and is named; nothing after it runs.
TEST_F(Commands, RunStopsAtTheFailingStep) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=1"}).code, 0);
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run refused = netdesk({"run", db(), "--dir", (dir / "work").string()});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("[ОШИБКА] расчёт"), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find("цепочка остановлена на шаге «расчёт»"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "razbor.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "uch.wrk"));

}

// The sample renumbered as a city's GIS numbers it (nodes from 1,000,001,
// coordinates in millimetres up to 3,300,000): stored, calculated to the same
// pressures at the renumbered nodes, exported with the numbers as they are.
TEST_F(Commands, TheSampleNumberedPastAMillionCalculatesAsTheSample) {
  const std::map<std::string, std::vector<std::string>> node_columns{
      {"nodes.csv", {"number"}}, {"sections.csv", {"node1", "node2"}}, {"sources.csv", {"node"}},
      {"consumers.csv", {"node"}}};
  testkit::ScratchDir big;
  big.copy_from(ndtest::sample_csv());
  for (const auto& [file, columns] : node_columns) {
    const std::string text = testkit::read_file(ndtest::sample_csv() / file);
    netdesk::csv::Reader reader(text);
    netdesk::csv::Row row;
    std::vector<std::string> header;
    std::string out;
    while (reader.next(row)) {
      if (header.empty()) {
        header = row.fields;
      } else {
        for (std::size_t i = 0; i < header.size(); ++i) {
          if (std::find(columns.begin(), columns.end(), header[i]) != columns.end())
            row.fields[i] = std::to_string(1000000 + std::stoll(row.fields[i]));
          if (file == "nodes.csv" && (header[i] == "x" || header[i] == "y"))
            row.fields[i] = std::to_string(1000 * std::stoll(row.fields[i]));
        }
      }
      out += netdesk::csv::line(row.fields);
    }
    big.write(file, out);
  }
  const std::string file = (dir / "big.db").string();
  ASSERT_EQ(netdesk({"init", file}).code, 0);
  const ndtest::Run import = netdesk({"import", file, big.path().string()});
  ASSERT_EQ(import.code, 0) << import.err;
  const ndtest::Run sample = netdesk({"calc", db()});
  const ndtest::Run renumbered = netdesk({"calc", file});
  ASSERT_EQ(renumbered.code, 0) << renumbered.err;
  const std::regex lowest("Наименьшее давление: ([0-9.]+) кПа в узле ([0-9]+)");
  std::smatch a, b;
  ASSERT_TRUE(std::regex_search(sample.out, a, lowest)) << sample.out;
  ASSERT_TRUE(std::regex_search(renumbered.out, b, lowest)) << renumbered.out;
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(std::stoll(b[2]), 1000000 + std::stoll(a[2]));
  ASSERT_EQ(netdesk({"export", file, (dir / "out").string()}).code, 0);
  EXPECT_EQ(testkit::read_file(dir / "out" / "nodes.csv"), testkit::read_file(big / "nodes.csv"));
}

// The results for Russian Excel: «;», decimal commas, a byte-order mark; the
// same figures as the plain files.
TEST_F(Commands, ExportResultsForExcelSaysTheSameFigures) {
  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  ASSERT_EQ(netdesk({"export", "--results", db(), (dir / "plain").string()}).code, 0);
  const ndtest::Run run = netdesk({"export", "--results", "--csv-excel", db(), (dir / "excel").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* file : {"node_results.csv", "section_results.csv", "source_results.csv", "summary.csv"}) {
    std::string plain = testkit::read_file(dir / "plain" / file);
    const std::string excel = testkit::read_file(dir / "excel" / file);
    EXPECT_EQ(excel.rfind("\xEF\xBB\xBF", 0), 0u) << file;
    // Every comma of the plain file became a «;» and every decimal point a comma.
    std::string expected = "\xEF\xBB\xBF";
    for (char c : plain) expected += c == ',' ? ';' : c == '.' ? ',' : c;
    EXPECT_EQ(excel, expected) << file;
  }
}

// A network past the old programs' files (a node numbered 20000) is still
// calculated and its results stored; the chain stops before the files,
// naming the first record that does not fit and what to do.
TEST_F(Commands, RunCalculatesANetworkPastTheWorkFilesAndStopsBeforeThem) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=20000", "x=3400", "y=1100"}).code, 0);
  ASSERT_EQ(netdesk({"put", db(), "sections", "number=77", "node1=9", "node2=20000", "length_m=20", "pipe_type=1"}).code, 0);
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run run = netdesk({"run", db(), "--dir", (dir / "work").string()});
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("[готово] расчёт"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[ОШИБКА] рабочие файлы"), std::string::npos) << run.out;
  EXPECT_NE((run.out + run.err).find("nodes 20000: номер узла 20000 не помещается в четыре столбца строки узла TALVO.WK1"),
            std::string::npos)
      << run.out << run.err;
  EXPECT_NE((run.out + run.err).find("netdesk calc"), std::string::npos) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "TALVO.WK1"));
  const ndtest::Run results = netdesk({"export", "--results", db(), (dir / "out").string()});
  ASSERT_EQ(results.code, 0) << results.err;
  EXPECT_NE(testkit::read_file(dir / "out" / "node_results.csv").find("\r\n20000,"), std::string::npos);
  EXPECT_NE(testkit::read_file(dir / "out" / "summary.csv").find(",yes,yes,"), std::string::npos);
}

// The working directory: made with its parents when it does not exist; a path
// that exists and is no folder (or runs through a file) stops the first step.
TEST_F(Commands, RunMakesItsFolderAndRefusesAFile) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=1"}).code, 0);  // refused at the calculation
  testkit::ScratchDir base;
  base.write("file", "x");
  const struct {
    const char* dir;
    int code;
    const char* said;
  } cases[] = {{"new/deep/work", 1, "[готово] папка: папка "},
               {"file", 4, "[ОШИБКА] папка: «"},
               {"file/work", 4, "не создана: часть пути — не папка"}};
  for (const auto& c : cases) {
    const std::filesystem::path work = base / c.dir;
    const ndtest::Run run = netdesk({"run", db(), "--dir", work.string()});
    EXPECT_EQ(run.code, c.code) << c.dir << "\n" << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << c.dir << "\n" << run.out;
  }
  // The work files are written once, from the results: a refused calculation leaves none.
  EXPECT_TRUE(std::filesystem::is_directory(base / "new" / "deep" / "work"));
  EXPECT_FALSE(std::filesystem::exists(base / "new" / "deep" / "work" / "TALVO.WK1"));
  EXPECT_EQ(testkit::read_file(base / "file"), "x");
}

// netdesk finds the utilities beside itself: a copy without schemgeo stops
// there, after ressplit has done its part.
TEST_F(Commands, RunNamesAMissingProgram) {
  const std::filesystem::path bin = dir / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(NETDESK_BIN, bin / "netdesk");
  std::filesystem::copy_file(RESSPLIT_BIN, bin / "ressplit");
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run run = ndtest::run_program((bin / "netdesk").string(), {"run", db(), "--dir", (dir / "work").string()});
  EXPECT_EQ(run.code, 4);
  EXPECT_NE(run.out.find("[готово] ressplit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[ОШИБКА] schemgeo: программа schemgeo не найдена рядом с netdesk"), std::string::npos)
      << run.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "work" / "uch.wrk"));
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "schema.svg"));
}

}  // namespace
