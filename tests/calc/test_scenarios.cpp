// The calculations beyond the base state as users run them: the data of
// check valves and velocity limits, outages and named scenarios stored
// beside the base results, the outage of each section, the comparison of two
// results, and what a run without iterations says.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/network.hpp"
#include "netdesk/core/results.hpp"
#include "netgen/csv.hpp"
#include "support.hpp"

namespace {

using ndtest::netdesk;
using netdesk::Database;

using Scenarios = ndtest::SampleDatabase;

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// The sample's section 64 alone feeds one node (45 m³/h): its outage cuts
// that node off. The base results stay byte for byte what they were.
TEST_F(Scenarios, AnOutageIsStoredBesideTheBaseResultsNeverOverThem) {
  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  testkit::ScratchDir before, after, scenario;
  ASSERT_EQ(netdesk({"export", "--results", db(), before.path().string()}).code, 0);
  const ndtest::Run off = netdesk({"calc", db(), "--off", "section:64", "--scenario", "без 64"});
  ASSERT_EQ(off.code, 0) << off.err;
  EXPECT_NE(off.out.find("Отключено от всех источников узлов: 1, нагрузка 45.000 м³/ч"), std::string::npos) << off.out;
  EXPECT_NE(off.out.find("Результаты сценария «без 64» сохранены"), std::string::npos) << off.out;
  EXPECT_NE(off.err.find("узлы отключены от всех источников, нагрузка не подана — узлов 1: "), std::string::npos)
      << off.err;
  ASSERT_EQ(netdesk({"export", "--results", db(), after.path().string()}).code, 0);
  for (const char* file : {"node_results.csv", "section_results.csv", "source_results.csv", "summary.csv"})
    EXPECT_EQ(after.read(file), before.read(file)) << file;

  const ndtest::Run exported = netdesk({"export", "--results", db(), scenario.path().string(), "--scenario", "без 64"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  const auto nodes = csv_rows(scenario.read("node_results.csv"));
  ASSERT_EQ(nodes[0], (std::vector<std::string>{"node", "pressure_kpa"}));
  ASSERT_EQ(nodes.size(), 62u);
  int empty = 0;
  for (std::size_t r = 1; r < nodes.size(); ++r) empty += nodes[r].at(1).empty();
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(csv_rows(scenario.read("summary.csv"))[0], csv_rows(before.read("summary.csv"))[0]);
  // --off alone names the scenario by its list
  ASSERT_EQ(netdesk({"calc", db(), "--off", "section:64"}).code, 0);
  Database stored = Database::open(db());
  EXPECT_EQ(netdesk::scenario_result_names(stored), (std::vector<std::string>{"section:64", "без 64"}));
  const auto read = netdesk::load_scenario_results(stored, "section:64");
  EXPECT_EQ(std::count_if(read->nodes.begin(), read->nodes.end(), [](auto& n) { return std::isnan(n.pressure_kpa); }),
            1);
  EXPECT_EQ(read->summary.nodes_cut_off, 1);
}

TEST_F(Scenarios, WhatCannotBeCalculatedIsRefusedAndNothingStored) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"calc", "DB", "--off", "pipe:3"}, "В списке отключений не понято «pipe:3»"},
      {{"calc", "DB", "--off", "section:x"}, "не понято «section:x»"},
      {{"calc", "DB", "--off", "section:9999"}, "9999"},
      {{"calc", "DB", "--off", ""}, "Список отключений --off пуст"},
      {{"calc", "DB", "--scenario", "нет такого"}, "Сценария «нет такого» нет в базе данных"},
      {{"export", "--results", "DB", "OUT", "--scenario", "нет такого"}, "нет результатов сценария «нет такого»"},
      {{"outages", "DB", "--sections", "1,x"}, "В списке участков не понято «x»"},
      {{"compare", "DB", "base", "нет такого"}, "нет результатов сценария «нет такого»"},
      {{"compare", "DB", "base", "base"}, "нет результатов расчёта"},
      {{"export", "DB", "OUT", "--scenario", "x"}, "задайте его вместе с --results"},
      {{"scenario", "DB", "x", "--load", "-1"}, "множитель нагрузок должен быть от 0 до 1000000"},
      {{"scenario", "DB", std::string(201, 'a')}, "Имя сценария должно быть от 1 до 200 байт (задано 201)"},
  };
  testkit::ScratchDir out;
  for (const auto& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "DB" ? db() : a == "OUT" ? out.path().string() : a);
    const ndtest::Run run = netdesk(args);
    EXPECT_EQ(run.code, 1) << c.args[2] << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  Database stored = Database::open(db());
  EXPECT_TRUE(netdesk::scenario_result_names(stored).empty());
  EXPECT_FALSE(netdesk::get_scenario(stored, "section:9999"));  // a refused outage leaves no scenario behind
  EXPECT_FALSE(netdesk::load_results(stored));
  EXPECT_FALSE(netdesk::load_outages(stored));
}

// A load case: all loads, one district, one consumer multiplied and a source
// at another pressure; its total and its source node say it was applied, and
// the comparison with the base gives b − a per node and per section.
TEST_F(Scenarios, ALoadCaseAppliesEachChangeAndComparesWithTheBase) {
  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  const struct {
    std::vector<std::string> options;
    const char* total;  // the sample's 504 m³/h changed
  } cases[] = {
      {{"--load", "2"}, "1008.000"},
      {{"--consumers", "1=0"}, "492.000"},              // consumer 1 takes 12 m³/h
      {{"--load", "0.5", "--consumers", "1=2"}, "258.000"},  // 252 + 12 · 0.5
      {{"--districts", "1=1.5"}, "756.000"},            // every section lies in district 1
      {{"--sources", "1=250"}, "504.000"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> define{"scenario", db(), "case"};
    define.insert(define.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(netdesk(define).code, 0);
    const ndtest::Run run = netdesk({"calc", db(), "--scenario", "case"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("Суммарная нагрузка: ") + c.total + " м³/ч"), std::string::npos)
        << c.options[0] << "\n" << run.out;
  }
  const std::string file = (dir / "cmp.csv").string();
  const std::string book = (dir / "cmp.xlsx").string();
  const ndtest::Run cmp = netdesk({"compare", db(), "base", "case", "--csv", file, "--xlsx", book});
  ASSERT_EQ(cmp.code, 0) << cmp.err;
  EXPECT_NE(cmp.out.find(book + "\n"), std::string::npos) << cmp.out;
  EXPECT_EQ(dir.read("cmp.xlsx").substr(0, 2), "PK");  // its sheets: Workbook.OutagesAndComparisons...
  const auto rows = csv_rows(dir.read("cmp.csv"));
  ASSERT_EQ(rows[0], (std::vector<std::string>{"kind", "id", "a", "b", "difference"}));
  ASSERT_EQ(rows.size(), 1u + 61 + 76);
  // the source node sits at the scenario's 250 kPa against the base's 294.2
  EXPECT_EQ(rows[1], (std::vector<std::string>{"node", "1", "294.200", "250.000", "-44.200"}));
  EXPECT_EQ(rows[62][0], "section");
  EXPECT_NE(cmp.out.find("Наибольшая разность давлений: -44."), std::string::npos) << cmp.out;
  // bad lists are refused by name
  ASSERT_EQ(netdesk({"scenario", db(), "bad", "--consumers", "1=x,999=2", "--districts", "42=1"}).code, 0);
  const ndtest::Run bad = netdesk({"calc", db(), "--scenario", "bad"});
  EXPECT_EQ(bad.code, 1);
  for (const char* says : {"не понято «1=x»", "потребителя 999 нет", "в районе 42 нет потребителей"})
    EXPECT_NE(bad.err.find(says), std::string::npos) << bad.err;
}

// The outage of each section on generated towns: one row per section, worst
// first, the CSV's columns exactly, the same bytes on one thread and many,
// and each row what a single outage calculation of that section gives.
TEST(Outages, EachSectionOfAGeneratedTownRankedWorstFirst) {
  for (netgen::Category category : {netgen::Category::Low, netgen::Category::Medium}) {
    testkit::ScratchDir dir;
    const netgen::City city = netgen::generate_city({1500, 11, category});
    std::filesystem::create_directory(dir / "city");
    for (const netgen::CsvFile& file : netgen::city_csv(city)) dir.write("city/" + file.name, file.text);
    const std::string db = (dir / "net.db").string();
    ASSERT_EQ(netdesk({"init", db}).code, 0);
    ASSERT_EQ(netdesk({"import", db, (dir / "city").string()}).code, 0);
    const std::string one = (dir / "one.csv").string(), many = (dir / "many.csv").string();
    const std::string book = (dir / "one.xlsx").string();
    const ndtest::Run run = netdesk({"outages", db, "--jobs", "1", "--csv", one, "--xlsx", book});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(book + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("one.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(run.err, "");  // no progress line when not on a terminal
    ASSERT_EQ(netdesk({"outages", db, "--csv", many}).code, 0);
    EXPECT_EQ(dir.read("one.csv"), dir.read("many.csv"));
    const auto rows = csv_rows(dir.read("one.csv"));
    ASSERT_EQ(rows[0], (std::vector<std::string>{"section", "lowest_pressure_kpa", "lowest_node", "nodes_below_min",
                                                 "nodes_cut_off", "load_cut_off_m3_h"}));
    Database stored = Database::open(db);
    const auto study = netdesk::load_outages(stored);
    ASSERT_TRUE(study);
    ASSERT_EQ(rows.size(), study->rows.size() + 1);
    std::size_t sections = 0;
    {
      const auto in = netdesk::read_network_input(stored);
      sections = in.sections.size();
    }
    EXPECT_EQ(study->rows.size(), sections);
    // not converged, then not deliverable, then by the load that loses its
    // supply or gets it below the minimum
    const auto key = [](const netdesk::OutageRow& o) {
      return std::make_tuple(o.solved, o.deliverable, -(o.load_cut_off_m3_h + o.load_below_min_m3_h));
    };
    for (std::size_t r = 1; r < study->rows.size(); ++r)
      EXPECT_LE(key(study->rows[r - 1]), key(study->rows[r])) << "rank " << r;
    // the worst and a middle one against a calculation of that outage alone
    for (std::size_t r : {std::size_t{0}, study->rows.size() / 2}) {
      const netdesk::OutageRow& o = study->rows[r];
      const std::string name = "section:" + std::to_string(o.section);
      ASSERT_EQ(netdesk({"calc", db, "--off", name}).code, 1 - o.deliverable) << name;
      if (!o.deliverable) continue;
      Database again = Database::open(db);
      const auto single = netdesk::load_scenario_results(again, name);
      ASSERT_TRUE(single) << name;
      EXPECT_EQ(single->summary.nodes_cut_off, o.nodes_cut_off) << name;
      EXPECT_NEAR(single->summary.load_cut_off_m3_h, o.load_cut_off_m3_h, 1e-9) << name;
      EXPECT_EQ(single->summary.nodes_below_min, o.nodes_below_min) << name;
      if (!std::isnan(o.lowest_pressure_kpa)) {
        EXPECT_NEAR(single->summary.lowest_pressure_kpa, o.lowest_pressure_kpa, 1e-6) << name;
      }
    }
    // a chosen list: those sections only
    ASSERT_EQ(netdesk({"outages", db, "--sections", rows[3][0] + "," + rows[1][0], "--csv", one}).code, 0);
    EXPECT_EQ(csv_rows(dir.read("one.csv")).size(), 3u);
  }
}

// The data: a source's check valve (default on) and the velocity limits
// (defaults 7, 15, 25 m/s), from CSV files that have them and files written
// before them; a limit under the sample's velocities warns of every section,
// grouped in one line.
TEST_F(Scenarios, CheckValvesAndVelocityLimitsComeFromTheData) {
  Database stored = Database::open(db());
  const auto general = stored.get("general", 1).value();
  EXPECT_EQ(general.fields.at("velocity_low_m_s"), "7");
  EXPECT_EQ(general.fields.at("velocity_medium_m_s"), "15");
  EXPECT_EQ(general.fields.at("velocity_high_m_s"), "25");
  EXPECT_EQ(stored.get("sources", 1).value().fields.at("non_return"), "1");
  // a sources.csv without the column (as written before it) imports with the default
  testkit::ScratchDir old;
  old.write("sources.csv", "node,pressure_kpa,name\r\n1,294.2,ГРП-1\r\n");
  netdesk::import_folder(stored, old.path());
  EXPECT_EQ(stored.get("sources", 1).value().fields.at("non_return"), "1");
  EXPECT_EQ(netdesk({"put", db(), "sources", "node=1", "non_return=2"}).code, 1);

  ASSERT_EQ(netdesk({"put", db(), "general", "velocity_medium_m_s=0.001"}).code, 0);
  const ndtest::Run warned = netdesk({"calc", db()});
  ASSERT_EQ(warned.code, 0) << warned.err;
  EXPECT_EQ(std::count(warned.err.begin(), warned.err.end(), '\n'), 1) << warned.err;
  EXPECT_NE(warned.err.find("netdesk: предупреждение: скорость газа выше допустимой — записей 76: "), std::string::npos)
      << warned.err;
  EXPECT_EQ(netdesk({"put", db(), "general", "velocity_medium_m_s=0"}).code, 1);
}

// Two sources at different pressures joined through the network: with the
// check valve the lower closes and gives nothing; without it, it takes gas.
TEST_F(Scenarios, TheCheckValveOfASourceIsTheDatas) {
  ASSERT_EQ(netdesk({"put", db(), "sources", "node=43", "pressure_kpa=200"}).code, 0);
  for (const char* valve : {"1", "0"}) {
    ASSERT_EQ(netdesk({"put", db(), "sources", "node=43", std::string("non_return=") + valve}).code, 0);
    const ndtest::Run run = netdesk({"calc", db()});
    ASSERT_EQ(run.code, 0) << run.err;
    Database stored = Database::open(db());
    const auto r = netdesk::load_results(stored);
    double flow = 0;
    for (const auto& s : r->sources)
      if (s.node == 43) flow = s.flow_m3_h;
    if (std::string(valve) == "1") {
      EXPECT_EQ(flow, 0);
      EXPECT_NE(run.err.find("источники закрыты"), std::string::npos) << run.err;
    } else {
      EXPECT_LT(flow, 0);
      EXPECT_EQ(run.err.find("источники закрыты"), std::string::npos) << run.err;
    }
  }
}

// A file of schema version 3 (before the tables were made anew), 4 (before
// the results' report columns) or 5 (before check valves, velocity limits
// and scenarios) gets them when opened: the rows there take the defaults,
// and its base results stay.
TEST(Upgrade, AnOlderDatabaseGainsTheNewColumnsAndTables) {
  for (const char* version : {"3", "4", "5"}) {
    testkit::ScratchDir dir;
    const std::string db = (dir / "net.db").string();
    ASSERT_EQ(netdesk({"init", db}).code, 0);
    ASSERT_EQ(netdesk({"import", db, ndtest::sample_csv().string()}).code, 0);
    ASSERT_EQ(netdesk({"calc", db}).code, 0);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    for (const std::string& sql : std::vector<std::string>{"DROP TABLE scenario_runs", "DROP TABLE scenario_warnings", "DROP TABLE scenario_node_results",
          "DROP TABLE scenario_section_results", "DROP TABLE scenario_source_results", "DROP TABLE outage_run",
          "DROP TABLE outage_results", "DROP TABLE scenarios", "ALTER TABLE calc_run DROP COLUMN direct",
          "ALTER TABLE sources DROP COLUMN non_return", "ALTER TABLE general DROP COLUMN velocity_low_m_s",
          "ALTER TABLE general DROP COLUMN velocity_medium_m_s", "ALTER TABLE general DROP COLUMN velocity_high_m_s",
          std::string("PRAGMA user_version = ") + version})
      ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(raw);
    if (std::string(version) != "5") {  // before the report columns too
      for (const char* sql :
           {"DROP INDEX node_results_pressure", "DROP INDEX node_results_load", "DROP INDEX section_results_flow",
            "DROP INDEX section_results_velocity", "DROP INDEX section_results_dp", "DROP INDEX section_results_reynolds",
            "DROP INDEX section_results_lambda", "DROP INDEX section_results_p1", "DROP INDEX section_results_p2",
            "DROP INDEX section_results_boundary", "ALTER TABLE node_results DROP COLUMN load_m3_h",
            "ALTER TABLE section_results DROP COLUMN p1_kpa", "ALTER TABLE section_results DROP COLUMN p2_kpa"})
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(raw);
    }
    sqlite3_close(raw);
    Database reopened = Database::open(db);
    const auto kept = netdesk::load_results(reopened);
    ASSERT_TRUE(kept) << version;
    EXPECT_EQ(kept->summary.direct, "");
    EXPECT_EQ(reopened.get("general", 1).value().fields.at("velocity_medium_m_s"), "15") << version;
    EXPECT_EQ(reopened.get("sources", 1).value().fields.at("non_return"), "1") << version;
    EXPECT_EQ(reopened.get("nodes", 1).value().fields.at("x"), "100") << version;
    const netdesk::CalcOutcome out = netdesk::calc::calculate_scenario(reopened, {"x", 1.5});
    EXPECT_TRUE(out.ok) << version;
  }
}

// A run without iterations says why: a tree, or loops only through sources.
TEST(DirectRuns, SayWhichCaseItWas) {
  const struct {
    const char* sources;
    const char* says;
  } cases[] = {
      {"node,pressure_kpa\r\n1,3\r\n", "Расчёт выполнен без итераций: в сети нет колец\n"},
      {"node,pressure_kpa\r\n1,3\r\n2,3\r\n", "Расчёт выполнен без итераций: кольца проходят только через источники"},
  };
  for (const auto& c : cases) {
    testkit::ScratchDir dir;
    std::filesystem::create_directory(dir / "csv");
    dir.write("csv/general.csv", "name,category\r\nt,low\r\n");
    dir.write("csv/pipes.csv", "type,outer_mm,wall_mm,roughness_mm\r\n1,57,3,0.1\r\n");
    dir.write("csv/nodes.csv", "number,x,y\r\n1,0,0\r\n2,100,0\r\n3,50,50\r\n");
    dir.write("csv/sections.csv", "number,node1,node2,length_m,pipe_type\r\n1,1,2,100,1\r\n2,2,3,50,1\r\n");
    dir.write("csv/consumers.csv", "number,node,load_m3_h\r\n1,3,5\r\n");
    dir.write("csv/sources.csv", c.sources);
    const std::string db = (dir / "net.db").string();
    ASSERT_EQ(netdesk({"init", db}).code, 0);
    ASSERT_EQ(netdesk({"import", db, (dir / "csv").string()}).code, 0);
    const ndtest::Run run = netdesk({"calc", db});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}

}  // namespace
