// The calculation on a real database file: what it reads from the tables,
// what it stores, what it refuses, and the report it makes for ressplit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <random>
#include <regex>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/chain.hpp"
#include "netdesk/calc/report.hpp"
#include "netdesk/calc/splitcheck.hpp"
#include "netdesk/core/network.hpp"
#include "netdesk/core/result_pages.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/workfiles.hpp"
#include "netgen/csv.hpp"
#include "workfiles/report.hpp"
#include "support.hpp"

namespace {

using netdesk::Database;

class Calculation : public ::testing::Test {
 protected:
  void SetUp() override {
    db.emplace(Database::create(dir / "net.db"));
    netdesk::import_folder(*db, ndtest::sample_csv());
  }
  testkit::ScratchDir dir;
  std::optional<Database> db;
};

TEST_F(Calculation, StoresWhatItComputedWithTheInputsVersion) {
  const netdesk::CalcOutcome out = netdesk::calculate(*db);
  ASSERT_TRUE(out.ok) << out.errors.at(0).text;
  const auto stored = netdesk::load_results(*db);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->summary.input_version, db->input_version());
  EXPECT_EQ(stored->summary.computed_at, out.summary.computed_at);
  EXPECT_EQ(stored->summary.iterations, out.summary.iterations);
  EXPECT_EQ(stored->summary.lowest_node, out.summary.lowest_node);
  EXPECT_EQ(stored->warnings.size(), out.warnings.size());
  EXPECT_EQ(stored->nodes.size(), 61u);
  EXPECT_EQ(stored->sections.size(), 76u);
  ASSERT_EQ(stored->sources.size(), 1u);
  EXPECT_NEAR(stored->sources[0].flow_m3_h, stored->summary.total_load_m3_h, 1e-9);
  // the sample is a medium-pressure network with consumers: one warning each
  for (const netdesk::CalcMessage& w : stored->warnings) EXPECT_EQ(w.table, "nodes");
}

// The tables' units: outer diameter and wall in mm, roughness in mm, loads
// summed over a node's consumers; checked against the formula by hand.
TEST_F(Calculation, ReadsTheTablesInTheirUnits) {
  testkit::ScratchDir csv;
  csv.write("general.csv", "name,category,density_kg_m3,viscosity_m2_s,local_loss_percent,min_pressure_kpa\r\n"
                           "Две трубы,low,0.73,1.43e-05,10,\r\n");
  csv.write("pipes.csv", "type,name,outer_mm,wall_mm,roughness_mm\r\n1,ст,57,3,0.1\r\n");
  csv.write("nodes.csv", "number,x,y,name\r\n1,0,0,\r\n2,100,0,\r\n");
  csv.write("sections.csv", "number,node1,node2,length_m,pipe_type,district\r\n1,1,2,100,1,\r\n");
  csv.write("sources.csv", "node,pressure_kpa,name\r\n1,3,\r\n");
  csv.write("consumers.csv", "number,node,load_m3_h,name\r\n1,2,1.5,\r\n2,2,2.5,\r\n");
  csv.write("districts.csv", "number,name\r\n");
  Database two = Database::create(dir / "two.db");
  netdesk::import_folder(two, csv.path());
  ASSERT_TRUE(netdesk::calculate(two).ok);
  const auto r = netdesk::load_results(two);
  // d = 5.1 cm, Re = 4 / (9π · 5.1 · 1.43e-5) = 1941: laminar, λ = 64/Re
  const double re = 4 / (9 * M_PI * 5.1 * 1.43e-5);
  const double dp = 626.1 * (64 / re) * 16 / std::pow(5.1, 5) * 0.73 * 110;
  EXPECT_NEAR(r->nodes[1].pressure_kpa, 3 - dp / 1000, 1e-12);
  EXPECT_NEAR(r->sections[0].flow_m3_h, 4, 1e-12);
  EXPECT_NEAR(r->sections[0].reynolds, re, 1e-9);
}

TEST_F(Calculation, AnErrorStoresNothingAndNamesTheRecord) {
  ASSERT_TRUE(netdesk::calculate(*db).ok);
  const auto before = netdesk::load_results(*db);
  db->put("nodes", {{"number", "62"}, {"x", "10"}, {"y", "10"}}, std::nullopt);
  const netdesk::CalcOutcome out = netdesk::calculate(*db);
  ASSERT_FALSE(out.ok);
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0].table, "nodes");
  EXPECT_EQ(out.errors[0].number, 62);
  const auto after = netdesk::load_results(*db);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->summary.computed_at, before->summary.computed_at);
  EXPECT_EQ(after->summary.input_version, before->summary.input_version);
  EXPECT_NE(after->summary.input_version, db->input_version());  // stale, and can be told so
}

// A file of schema version 1, made before the result tables, is brought up
// to date when opened.
// A file older than the history has none of its tables.
void drop_history_tables(sqlite3* raw) {
  sqlite3_exec(raw, "DROP TABLE history", nullptr, nullptr, nullptr);
  for (const netdesk::Table& table : netdesk::tables())
    sqlite3_exec(raw, ("DROP TABLE history_" + std::string(table.name)).c_str(), nullptr, nullptr, nullptr);
}

TEST_F(Calculation, AnOlderDatabaseGetsTheResultTables) {
  db.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  for (const char* table :
       {"calc_run", "calc_warnings", "node_results", "section_results", "source_results", "sizing_undo"})
    sqlite3_exec(raw, (std::string("DROP TABLE ") + table).c_str(), nullptr, nullptr, nullptr);
  drop_history_tables(raw);
  sqlite3_exec(raw, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  Database reopened = Database::open(dir / "net.db");
  EXPECT_FALSE(netdesk::load_results(reopened));
  EXPECT_TRUE(netdesk::calculate(reopened).ok);
  EXPECT_TRUE(netdesk::load_results(reopened));
}

// Results stored by a version before the results screens get the loads and
// end pressures those screens sort by, from the input they stand beside.
TEST_F(Calculation, OlderStoredResultsGetTheirLoadsAndEndPressures) {
  ASSERT_TRUE(netdesk::calculate(*db).ok);
  db.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  for (const std::string& sql : ndtest::results_before_version_5())
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_exec(raw, "DROP TABLE sizing_undo", nullptr, nullptr, nullptr);
  sqlite3_exec(raw, "PRAGMA user_version = 4", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  Database reopened = Database::open(dir / "net.db");
  const auto stored = netdesk::load_results(reopened);
  netdesk::ResultQuery q;
  q.size = 0;
  const netdesk::ResultPage sections = netdesk::result_page(reopened, netdesk::ResultKind::Sections, q);
  ASSERT_EQ(sections.rows.size(), stored->sections.size());
  auto pressure = [&](double node) {
    for (const auto& n : stored->nodes)
      if (n.node == static_cast<std::int64_t>(node)) return n.pressure_kpa;
    return std::nan("");
  };
  for (const auto& row : sections.rows) {  // number, node1, node2, ..., P1 (6), P2 (7)
    EXPECT_EQ(row[6].number, pressure(row[1].number)) << row[0].number;
    EXPECT_EQ(row[7].number, pressure(row[2].number)) << row[0].number;
  }
  const netdesk::ResultPage nodes = netdesk::result_page(reopened, netdesk::ResultKind::Nodes, q);
  double total = 0;
  for (const auto& row : nodes.rows) total += row[4].number;
  EXPECT_NEAR(total, stored->summary.total_load_m3_h, 1e-9);
}

// A file of schema version 2 keeps its stored warnings (without a kind, so
// shown one by one) and stores the kinds of the next run's.
TEST_F(Calculation, AVersion2DatabaseKeepsItsWarningsAndStoresKindsFromNowOn) {
  auto general = db->get("general", 1).value();
  general.fields["min_pressure_kpa"] = "300";  // above the source's: every node warns
  db->put("general", general.fields, general.version);
  ASSERT_TRUE(netdesk::calculate(*db).ok);
  const std::size_t stored = netdesk::load_results(*db)->warnings.size();
  ASSERT_GT(stored, 0u);
  db.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "net.db").c_str(), &raw), SQLITE_OK);
  for (const std::string& sql : ndtest::results_before_version_5())
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  for (const char* sql : {"ALTER TABLE calc_warnings DROP COLUMN kind", "ALTER TABLE calc_warnings DROP COLUMN value",
                          "DROP TABLE sizing_undo", "PRAGMA user_version = 2"})
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  drop_history_tables(raw);
  sqlite3_close(raw);
  Database reopened = Database::open(dir / "net.db");
  const auto old = netdesk::load_results(reopened);
  ASSERT_EQ(old->warnings.size(), stored);
  EXPECT_EQ(old->warnings[0].kind, "");
  ASSERT_TRUE(netdesk::calculate(reopened).ok);
  const auto now = netdesk::load_results(reopened);
  EXPECT_EQ(now->warnings[0].kind, "below_min_pressure");
  EXPECT_GT(now->warnings[0].value, 0);
}

// razbor.txt goes through the real ressplit, and its work files say what the
// calculation said.
TEST_F(Calculation, ReportSplitsIntoWhatTheCalculationSaid) {
  ASSERT_TRUE(netdesk::calculate(*db).ok);
  const auto r = netdesk::load_results(*db);
  testkit::ScratchDir work;
  netdesk::write_workfiles(*db, work.path(), &*r);
  const netdesk::calc::ReportSummary s = netdesk::calc::write_report(*db, *r, work.path());
  EXPECT_EQ(s.sections, 76);
  EXPECT_TRUE(s.notes.empty());
  const std::string report = work.read("razbor.txt");
  EXPECT_EQ(report.rfind("'OBS',0,0,0,0,0,0,0,0,0,0,'", 0), 0u);
  // CP866 and CR LF throughout
  EXPECT_NE(report.find(",'\xe1\xe0\xa5\xa4\xad\xa5\xa5',"), std::string::npos);  // the category, CP866
  std::size_t lines = 0;
  for (std::size_t i = 0; i < report.size(); ++i)
    if (report[i] == '\n') {
      ++lines;
      ASSERT_EQ(report[i - 1], '\r');
    }
  EXPECT_EQ(lines, 1u + 1u + 76u + 61u);
  const ndtest::Run split = ndtest::run_program(RESSPLIT_BIN, {}, work.path());
  ASSERT_EQ(split.code, 6) << split.err;
  EXPECT_TRUE(netdesk::calc::check_split_files(netdesk::read_network_input(*db), *r, work.path()).empty());
  // and a changed flow in the results would be caught
  auto wrong = *r;
  wrong.sections[5].flow_m3_h += 1;
  EXPECT_FALSE(netdesk::calc::check_split_files(netdesk::read_network_input(*db), wrong, work.path()).empty());
}

// Values at the rounding midpoints of the written decimals (a load of
// 77.5335 m³/h, a flow of 12.0005) pass through razbor.txt and the real
// ressplit and are checked as written: the check rounds as the writer does.
// Random midpoints of every checked precision (loads, flows, pressures), on
// the sample and on a generated town (thousands of consumers, several on a
// node, so that the summed loads fall anywhere).
TEST(SplitCheck, ValuesAtRoundingMidpointsPassTheCheckOfRessplitsFiles) {
  std::mt19937_64 random(20);
  auto midpoint = [&](int decimals, double scale) {
    const double step = std::pow(10.0, -decimals);
    return (std::floor(std::uniform_real_distribution<double>(0, scale)(random) / step) + 0.5) * step;
  };
  namespace dec = workfiles::report_decimals;
  for (const long town : {0L, 1500L}) {
    testkit::ScratchDir dir;
    Database db = Database::create(dir / "net.db");
    if (town == 0) {
      netdesk::import_folder(db, ndtest::sample_csv());
    } else {
      const netgen::City city = netgen::generate_city({town, 7, netgen::Category::Low});
      std::filesystem::create_directory(dir / "city");
      for (const netgen::CsvFile& file : netgen::city_csv(city)) dir.write("city/" + file.name, file.text);
      netdesk::import_folder(db, dir / "city");
    }
    for (int round = 0; round < 3; ++round) {
      // every consumer's load at a midpoint of the loads' decimals, in one
      // write; a town's households take up to 2 m³/h, the sample's up to 60
      const std::string most = town == 0 ? "60000" : "2000";
      ASSERT_TRUE(ndtest::RawConnection(dir / "net.db")
                      .exec("UPDATE consumers SET load_m3_h = (abs(random()) % " + most + " + 0.5) / 1000"));
      ASSERT_TRUE(netdesk::calculate(db).ok) << town;
      auto r = *netdesk::load_results(db);
      for (auto& x : r.sections) x.flow_m3_h = (x.flow_m3_h < 0 ? -1 : 1) * midpoint(dec::kFlow, 500);
      for (auto& x : r.sources) x.flow_m3_h = midpoint(dec::kFlow, 5000);
      r.summary.total_load_m3_h = midpoint(dec::kFlow, 5000);
      r.summary.lowest_pressure_kpa = midpoint(dec::kPressure, 3);
      testkit::ScratchDir work;
      netdesk::write_workfiles(db, work.path(), &r);
      netdesk::calc::write_report(db, r, work.path());
      ASSERT_EQ(ndtest::run_program(RESSPLIT_BIN, {}, work.path()).code, 6);
      const std::vector<std::string> differ =
          netdesk::calc::check_split_files(netdesk::read_network_input(db), r, work.path());
      EXPECT_TRUE(differ.empty()) << town << ", round " << round << ": " << differ.front();
    }
  }
}

// Every field of razbor.txt that is not a quoted text is a plain decimal
// number (no exponent), and reads back within half of its last decimal of
// what the data and the results hold.
class ReportNumbers {
 public:
  explicit ReportNumbers(const std::filesystem::path& file) : raw_(file), db_(raw_.get()) {}

  void check(const std::string& report) {
    std::size_t at = 0;
    while (at < report.size()) {
      const std::size_t end = report.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      check_line(report.substr(at, end - at));
      at = end + 2;
    }
  }

 private:
  double single(const std::string& sql, std::int64_t key = 0) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    sqlite3_bind_int64(s, 1, key);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW) << sql << " " << key;
    const double v = sqlite3_column_double(s, 0);
    sqlite3_finalize(s);
    return v;
  }
  void near(const std::string& line, int field, double expected, int decimals) {
    const std::string text(workfiles::getfield(line, field));
    EXPECT_NEAR(std::stod(text), expected, 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + 1e-12)
        << "field " << field << " of " << line;
  }
  std::int64_t key(const std::string& line, int field) { return std::stoll(std::string(workfiles::getfield(line, field))); }

  void check_line(const std::string& line) {
    static const std::regex plain("-?[0-9]+(\\.[0-9]+)?");
    const workfiles::BlockLayout* block = workfiles::block_of(line);
    ASSERT_NE(block, nullptr) << line;
    const int last = block->kind == workfiles::Block::General ? block->last_field : block->last_field + 1;
    for (int n = 1; n <= last; ++n) {
      std::size_t start = 0;
      for (int commas = 0; start < line.size() && commas < n; ++start)
        if (line[start] == ',' && start > 0) ++commas;
      if (start < line.size() && line[start] == '\'') continue;  // a text, in quotes
      const std::string_view f = workfiles::getfield(line, n);
      EXPECT_TRUE(std::regex_match(std::string(f), plain)) << "field " << n << " «" << f << "» of " << line;
    }
    namespace d = workfiles::report_decimals;
    switch (block->kind) {
      case workfiles::Block::General:
        near(line, 13, single("SELECT density_kg_m3 FROM general"), d::kDensity);
        near(line, 14, single("SELECT local_loss_percent FROM general"), d::kPercent);
        near(line, 15, single("SELECT viscosity_m2_s FROM general"), d::kViscosity);
        near(line, 16, single("SELECT MAX(pressure_kpa) FROM sources"), d::kPressure);
        near(line, 20, single("SELECT SUM(length_m) FROM sections"), d::kLength);
        near(line, 21, single("SELECT SUM(load_m3_h) FROM consumers"), d::kFlow);
        near(line, 22, single("SELECT MIN(pressure_kpa) FROM node_results"), d::kPressure);
        break;
      case workfiles::Block::Source:
        near(line, 9, single("SELECT pressure_kpa FROM sources WHERE node = ?", key(line, 8)), d::kPressure);
        near(line, 10, single("SELECT flow_m3_h FROM source_results WHERE node = ?", key(line, 8)), d::kFlow);
        break;
      case workfiles::Block::Section:
        near(line, 4, single("SELECT length_m FROM sections WHERE number = ?", key(line, 1)), d::kLength);
        near(line, 5,
             single("SELECT outer_mm FROM pipes WHERE type = (SELECT pipe_type FROM sections WHERE number = ?)",
                    key(line, 1)),
             d::kDiameter);
        near(line, 6, single("SELECT flow_m3_h FROM section_results WHERE number = ?", key(line, 1)), d::kFlow);
        break;
      case workfiles::Block::Node:
        near(line, 9, single("SELECT COALESCE(SUM(load_m3_h), 0) FROM consumers WHERE node = ?", key(line, 8)),
             d::kFlow);
        break;
    }
  }
  ndtest::RawConnection raw_;
  sqlite3* db_;
};

TEST(Report, NumbersArePlainDecimalAndReadBack) {
  const struct {
    long nodes;  // 0: the sample
    netgen::Category category;
  } towns[] = {{0, netgen::Category::Medium}, {1500, netgen::Category::Low}, {4000, netgen::Category::Medium}};
  for (const auto& [town, category] : towns) {
    testkit::ScratchDir dir;
    Database db = Database::create(dir / "net.db");
    if (town == 0) {
      netdesk::import_folder(db, ndtest::sample_csv());
    } else {
      const netgen::City city = netgen::generate_city({town, static_cast<std::uint64_t>(town), category});
      std::filesystem::create_directory(dir / "city");
      for (const netgen::CsvFile& file : netgen::city_csv(city)) dir.write("city/" + file.name, file.text);
      netdesk::import_folder(db, dir / "city");
      // gas figures with many digits, a long name
      ASSERT_TRUE(ndtest::RawConnection(dir / "net.db")
                      .exec("UPDATE general SET density_kg_m3 = 0.72745, viscosity_m2_s = 1.4321e-05, "
                            "local_loss_percent = 7.5, name = 'Город с очень длинным названием сети газа'"));
    }
    const netdesk::CalcOutcome out = netdesk::calculate(db);
    ASSERT_TRUE(out.ok) << town << ": " << out.errors.at(0).text;
    const auto r = netdesk::load_results(db);
    netdesk::calc::ReportSummary summary;
    const std::string report = netdesk::calc::report_text(db, *r, summary);
    ReportNumbers(dir / "net.db").check(report);
    EXPECT_EQ(summary.notes.size(), town == 0 ? 0u : 1u) << town;  // the name, shortened
  }
}

TEST_F(Calculation, ReportRefusesStaleResults) {
  ASSERT_TRUE(netdesk::calculate(*db).ok);
  const auto r = netdesk::load_results(*db);
  db->put("consumers", {{"number", "900"}, {"node", "9"}, {"load_m3_h", "1"}}, std::nullopt);
  testkit::ScratchDir work;
  EXPECT_THROW(netdesk::calc::write_report(*db, *r, work.path()), netdesk::Refusal);
  EXPECT_FALSE(work.exists("razbor.txt"));
}

}  // namespace
