// The outage screen and the map's other results: the study run behind the
// page's token, shown worst first, each outage opened on the map; a named
// scenario and the difference of two results as the map's values.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/sheets.hpp"
#include "testkit.hpp"
#include "webkit.hpp"

namespace {

using nlohmann::json;
using webkit::WebTest;

// Runs the outage study and the map's result views against a live server, then compares what the
// pages and JSON show with what open() reads from the database. A POST only starts the study, so
// each test that needs its results calls finished_job before load_outages. The first fixture
// covers the single study, its downloads, its map and the scenario comparison. The second sets its
// own network size and covers sorting and the progress address, using shown_rows to cut the HTML
// table into cells and figure to turn a cell into a comparable number.
class OutageScreen : public WebTest {};

// The job's state as the page's bar reads it, until it has ended (bounded).
json finished_job(webkit::Browser& browser, const std::string& kind) {
  json state;
  // 6000 polls with a 10 ms pause after each give the job at least 60 s, more by the time the
  // requests take.
  for (int i = 0; i < 6000; ++i) {
    state = json::parse(browser.get("/progress/" + kind)->body);
    if (!state["running"].get<bool>()) return state;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The failure is recorded without stopping the test, as a fatal assertion cannot be used in a
  // function that returns a value. The caller then goes on with the last state read, where running
  // is still true.
  ADD_FAILURE() << kind << " still running after 60 s";
  return state;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each node of the results is an array with its number at 0 and its pressure at 1, and a null
// pressure marks a node that has none. The results must be present, so the caller asserts that
// they are not null before counting.
std::size_t null_pressures(const json& net) {
  return static_cast<std::size_t>(std::count_if(net["results"]["nodes"].begin(), net["results"]["nodes"].end(),
                                                [](const json& n) { return n[1].is_null(); }));
}

// Follows the study from a database without one to the map of its worst outage. The order matters:
// the empty state is checked first, then the start, the wait, and only then the stored rows.
TEST_F(OutageScreen, TheStudyRunsBehindTheTokenAndEachOutageOpensOnTheMap) {
  auto page = browser->get("/outages");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("id=\"no-results\""), std::string::npos);
  // With no study stored there is nothing to download, so both formats answer 404 instead of an
  // empty file.
  EXPECT_EQ(browser->get("/outages.csv")->status, 404);
  EXPECT_EQ(browser->get("/outages.xlsx")->status, 404);
  EXPECT_EQ(browser->post("/outages", {{"run", "1"}, {"csrf", "forged"}})->status, 403);
  EXPECT_FALSE(netdesk::load_outages(open()));

  // The accepted start answers with a redirect while the job runs in the background; the stored
  // study may not be read before the wait below has ended.
  auto started = browser->post("/outages", {{"run", "1"}});
  ASSERT_EQ(started->status, 303) << started->body;
  EXPECT_EQ(started->get_header_value("Location"), "/outages");
  const json job = finished_job(*browser, "outages");
  EXPECT_TRUE(job["started"].get<bool>());
  EXPECT_EQ(job["error"], "");
  EXPECT_EQ(job["done"], job["total"]);
  auto run = browser->get("/outages");
  ASSERT_EQ(run->status, 200) << run->body;
  EXPECT_NE(run->body.find("Аварийные режимы рассчитаны и записаны."), std::string::npos);
  const auto study = netdesk::load_outages(open());
  ASSERT_TRUE(study);
  // The study holds one row for each section of the network, so the network's own count is the
  // measure for both the stored rows and the table rows.
  const std::size_t sections = json::parse(browser->get("/api/network")->body)["sections"].size();
  EXPECT_EQ(study->rows.size(), sections);
  EXPECT_EQ(count_of(run->body, "<tr data-section="), sections);
  // worst first: the first row is the study's first
  const std::string worst = std::to_string(study->rows.front().section);
  // The closing quote and bracket belong to the searched text: without them section 1 would also
  // match the row of section 12.
  EXPECT_LT(run->body.find("<tr data-section=\"" + worst + "\">"), run->body.find("<tr data-section=\"" +
                                                                                std::to_string(study->rows[1].section)));
  EXPECT_NE(run->body.find("href=\"/map?outage=" + worst + "\""), std::string::npos);
  EXPECT_NE(browser->get("/outages")->body.find("id=\"outages\""), std::string::npos);
  // the downloads: the stored study as `outages --csv` and `--xlsx` write it
  const auto csv = browser->get("/outages.csv");
  ASSERT_EQ(csv->status, 200);
  EXPECT_EQ(csv->body, netdesk::calc::outages_csv(*study));
  const auto book = browser->get("/outages.xlsx");
  ASSERT_EQ(book->status, 200);
  EXPECT_EQ(book->get_header_value("Content-Disposition"), "attachment; filename=\"outages.xlsx\"");
  // An xlsx workbook is a ZIP archive, and those begin with the letters PK.
  EXPECT_EQ(book->body.substr(0, 2), "PK");
#ifdef TALVO_HAVE_GDAL
  // Reading the workbook back depends on GDAL; a build without it stops at the header and the
  // first two bytes.
  testkit::ScratchDir got;
  got.write("got.xlsx", book->body);
  const auto sheets = netdesk::sheets::read(got / "got.xlsx");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows.size(), sections + 1);
#endif

  // the map of that outage: its cut-off nodes without pressure, the base results untouched
  EXPECT_EQ(browser->get("/map?outage=" + worst)->status, 200);
  const json off = json::parse(browser->get("/api/network?outage=" + worst)->body);
  ASSERT_FALSE(off["results"].is_null());
  EXPECT_EQ(off["results"]["label"], "Отключён участок " + worst);
  // The count ties two sources together: the map's null pressures for this outage and the cut-off
  // figure stored in the study's first row.
  EXPECT_EQ(null_pressures(off), static_cast<std::size_t>(study->rows.front().nodes_cut_off));
  // Neither the study nor the map of an outage may leave base results behind; none were calculated
  // in this test, so none may be found.
  EXPECT_FALSE(netdesk::load_results(open()));
  // the layer of every section's outage
  const json net = json::parse(browser->get("/api/network")->body);
  ASSERT_EQ(net["outages"].size(), sections);
  // The layer keeps the study's order, so its first entry, whose element 0 is the section number,
  // is the worst outage.
  EXPECT_EQ(net["outages"][0][0].get<long long>(), study->rows.front().section);
}

// Stores a base result and one scenario, then checks that the map gives the scenario as it is and
// the comparison as the second result minus the first.
TEST_F(OutageScreen, TheMapShowsAScenarioAndTheDifferenceOfTwo) {
  {
    // The block ends the life of db before the results are loaded again and the server is asked.
    auto db = open();
    ASSERT_TRUE(netdesk::calculate(db).ok);
    ASSERT_TRUE(netdesk::calc::calculate_scenario(db, {"двойная", 2}).ok);
  }
  const auto base = netdesk::load_results(open());
  const auto twice = netdesk::load_scenario_results(open(), "двойная");
  // The query holds the scenario's name as percent-encoded UTF-8, two bytes for each Cyrillic
  // letter; the label must come back decoded.
  const json scenario = json::parse(browser->get("/api/network?scenario=%D0%B4%D0%B2%D0%BE%D0%B9%D0%BD%D0%B0%D1%8F")->body);
  EXPECT_EQ(scenario["results"]["label"], "Сценарий «двойная»");
  EXPECT_DOUBLE_EQ(scenario["results"]["summary"]["total_load_m3_h"].get<double>(), twice->summary.total_load_m3_h);
  const json diff =
      json::parse(browser->get("/api/network?compare=base,%D0%B4%D0%B2%D0%BE%D0%B9%D0%BD%D0%B0%D1%8F")->body);
  ASSERT_FALSE(diff["results"].is_null());
  EXPECT_TRUE(diff["results"]["difference"].get<bool>());
  const auto& shown = diff["results"]["nodes"];
  ASSERT_EQ(shown.size(), base->nodes.size());
  // Nodes are matched by index, so the number is compared first: a different order would otherwise
  // set one node's difference against another's. With a base pressure of 2.5 and a scenario
  // pressure of 2.1 the value shown is -0.4.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i][0].get<long long>(), base->nodes[i].node);
    EXPECT_NEAR(shown[i][1].get<double>(), twice->nodes[i].pressure_kpa - base->nodes[i].pressure_kpa, 1e-9);
  }
  EXPECT_NEAR(diff["results"]["sections"][0][1].get<double>(),
              twice->sections[0].flow_m3_h - base->sections[0].flow_m3_h, 1e-9);
  // the calculation screen says how the run went and lists the scenario with both links
  const std::string calc = browser->get("/calc")->body;
  EXPECT_NE(calc.find("<th>Ход расчёта</th><td>Расчёт сошёлся за "), std::string::npos) << calc;
  const std::string q = "%D0%B4%D0%B2%D0%BE%D0%B9%D0%BD%D0%B0%D1%8F";
  EXPECT_NE(calc.find("href=\"/map?scenario=" + q + "\""), std::string::npos) << calc;
  EXPECT_NE(calc.find("href=\"/map?compare=base," + q + "\""), std::string::npos) << calc;
  // a scenario that was never calculated shows no results, and says so in the JSON
  EXPECT_TRUE(json::parse(browser->get("/api/network?scenario=none")->body)["results"].is_null());
  EXPECT_TRUE(json::parse(browser->get("/api/network?compare=base,none")->body)["results"].is_null());
  const json missing = json::parse(browser->get("/api/network?outage=999999")->body);
  EXPECT_TRUE(missing["results"].is_null());
  EXPECT_EQ(missing["shown_error"], "Отключён участок 999999: результатов нет (расчёт не выполнен или отвергнут).");
  // The plain network asks for no particular result, so its error text stays empty even though the
  // request above had one.
  EXPECT_EQ(json::parse(browser->get("/api/network")->body)["shown_error"], "");
}

// The rows of the page's table, as the section numbers and one column's texts.
struct Shown {
  // Both vectors grow together, one entry per table row in page order, so the same index means the
  // same row.
  std::vector<long long> sections;
  std::vector<std::string> cells;
};

// The column counts from 0. Cells are found by a bare <td>, so a cell with attributes would not be
// counted and the later columns would shift.
Shown shown_rows(const std::string& html, std::size_t column) {
  Shown out;
  for (auto at = html.find("<tr data-section=\""); at != std::string::npos; at = html.find("<tr data-section=\"", at + 1)) {
    // 18 is the length of the searched text up to and including the quote; stoll then reads the
    // digits and stops at the closing quote.
    out.sections.push_back(std::stoll(html.substr(at + 18)));
    auto cell = at;
    // Column 0 takes one step to the first cell, column 2 takes three steps to the third.
    for (std::size_t c = 0; c <= column; ++c) cell = html.find("<td>", cell + 1);
    out.cells.push_back(html.substr(cell + 4, html.find("</td>", cell) - cell - 4));
  }
  return out;
}

// A cell's figure; its link's text for the section's cell; below any for an empty one.
double figure(const std::string& cell) {
  // An empty cell counts as minus infinity, so it must come first in ascending order and last in
  // descending order.
  if (cell.empty()) return -INFINITY;
  // For a link the number starts after the first closing bracket: from <a href="...">17</a> stod
  // reads 17 and stops at the next tag.
  if (cell.front() == '<') return std::stod(cell.substr(cell.find('>') + 1));
  return std::stod(cell);
}

class OutageTable : public WebTest {
 protected:
  int network_size() const override { return 300; }
};

TEST_F(OutageTable, SortsByEveryColumnOfTheCsvAndRefusesAnUnknownOne) {
  ASSERT_EQ(browser->get("/outages")->status, 200);
  ASSERT_EQ(browser->post("/outages", {{"run", "1"}})->status, 303);
  // a second start while the first runs is refused and starts nothing
  const auto again = browser->post("/outages", {{"run", "1"}});
  // The first run may already have ended when the second request arrives, and then a new start is
  // rightly accepted with 303. The refusal is therefore checked only when the answer is something
  // else.
  if (again->status != 303) {
    EXPECT_EQ(again->status, 409);
    EXPECT_NE(again->body.find("второй расчёт не запущен"), std::string::npos) << again->body;
    EXPECT_NE(again->body.find("id=\"job-progress\""), std::string::npos);
  }
  finished_job(*browser, "outages");
  const auto study = netdesk::load_outages(open());
  ASSERT_TRUE(study);
  const std::size_t rows = study->rows.size();
  // The order must be that of the table's cells, since the index serves both as the sort name and
  // as the column that shown_rows cuts out.
  const char* columns[] = {"section", "lowest_pressure_kpa", "lowest_node", "nodes_below_min", "nodes_cut_off",
                           "load_cut_off_m3_h"};
  for (std::size_t c = 0; c < std::size(columns); ++c) {
    for (const bool desc : {false, true}) {
      const std::string query = std::string("/outages?sort=") + columns[c] + (desc ? "&desc=1" : "");
      const auto page = browser->get(query);
      ASSERT_EQ(page->status, 200) << query;
      const Shown shown = shown_rows(page->body, c);
      ASSERT_EQ(shown.cells.size(), rows) << query;
      for (std::size_t i = 1; i < rows; ++i) {
        const double a = figure(shown.cells[i - 1]), b = figure(shown.cells[i]);
        // Equal neighbours are allowed in both directions, as several outages can share a figure
        // such as zero nodes cut off.
        EXPECT_TRUE(desc ? a >= b : a <= b) << query << " row " << i << ": " << shown.cells[i - 1] << " then " << shown.cells[i];
      }
      // the heading of the sorted column offers the other direction
      EXPECT_NE(page->body.find(std::string("href=\"/outages?sort=") + columns[c] + (desc ? "\"" : "&amp;desc=1\"")),
                std::string::npos)
          << query;
    }
  }
  // no sort: worst first, as stored; desc: the mildest first
  const Shown stored = shown_rows(browser->get("/outages")->body, 0), reversed = shown_rows(browser->get("/outages?desc=1")->body, 0);
  ASSERT_EQ(stored.sections.size(), rows);
  for (std::size_t i = 0; i < rows; ++i) {
    EXPECT_EQ(stored.sections[i], study->rows[i].section);
    // With three rows the reversed page must show the study's rows 2, 1, 0.
    EXPECT_EQ(reversed.sections[i], study->rows[rows - 1 - i].section);
  }
  // %3B is a semicolon, so the server sees "rank;--". An unknown column is an error that names the
  // valid ones, not a page in some default order.
  const auto bad = browser->get("/outages?sort=rank%3B--");
  EXPECT_EQ(bad->status, 400);
  EXPECT_NE(bad->body.find("Нет столбца «rank;--» для сортировки аварийных режимов; столбцы: section, "), std::string::npos)
      << bad->body;
}

TEST_F(OutageTable, TheProgressIsReadOnlyAndKnowsOnlyTheScreensJobs) {
  const json idle = json::parse(browser->get("/progress/outages")->body);
  // A known kind that has never run still answers with a state, while an unknown kind below gets
  // 404.
  EXPECT_FALSE(idle["started"].get<bool>());
  EXPECT_FALSE(idle["running"].get<bool>());
  EXPECT_EQ(browser->get("/progress/other")->status, 404);
  // a start from another site is refused and runs nothing
  EXPECT_EQ(browser->post("/outages", {{"run", "1"}}, {{"Origin", "http://evil.example"}})->status, 403);
  // The job's state is asked rather than the database, because a started study would write its
  // rows only later.
  EXPECT_FALSE(json::parse(browser->get("/progress/outages")->body)["started"].get<bool>());
}

}  // namespace
