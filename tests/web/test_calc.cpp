// The calculation screen and the results the map draws: absent results are
// said plainly; a run stores them and the map's JSON carries them.
#include <nlohmann/json.hpp>
#include <algorithm>
#include <regex>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/results.hpp"

#include "webkit.hpp"

namespace {

using nlohmann::json;
using webkit::WebTest;

class Calc : public WebTest {};

TEST_F(Calc, BeforeAnyRunTheScreenAndTheMapSayThereAreNoResults) {
  auto page = browser->get("/calc");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("id=\"no-results\""), std::string::npos);
  EXPECT_TRUE(json::parse(browser->get("/api/network")->body)["results"].is_null());
  EXPECT_TRUE(json::parse(browser->get("/api/node/" + std::to_string(nodes[2]))->body)["pressure_kpa"].is_null());
}

TEST_F(Calc, ARunNeedsThePagesToken) {
  ASSERT_EQ(browser->get("/calc")->status, 200);
  EXPECT_EQ(browser->post("/calc", {{"run", "1"}, {"csrf", "forged"}})->status, 403);
  EXPECT_TRUE(json::parse(browser->get("/api/network")->body)["results"].is_null());
}

TEST_F(Calc, ARunStoresResultsThatTheMapCarries) {
  ASSERT_EQ(browser->get("/calc")->status, 200);
  auto run = browser->post("/calc", {{"run", "1"}});
  ASSERT_EQ(run->status, 200) << run->body;
  EXPECT_NE(run->body.find("id=\"summary\""), std::string::npos);
  json net = json::parse(browser->get("/api/network")->body);
  ASSERT_FALSE(net["results"].is_null());
  EXPECT_EQ(net["results"]["nodes"].size(), net["nodes"].size());
  EXPECT_EQ(net["results"]["sections"].size(), net["sections"].size());
  EXPECT_FALSE(net["results"]["summary"]["stale"].get<bool>());
  // Every value as stored, to the last bit: in the map's arrays (written as
  // text by hand) and in each record's click answer (its one row read).
  const auto stored = netdesk::load_results(open());
  ASSERT_EQ(net["results"]["nodes"].size(), stored->nodes.size());
  for (std::size_t i = 0; i < stored->nodes.size(); ++i) {
    const auto& n = stored->nodes[i];
    EXPECT_EQ(net["results"]["nodes"][i][0].get<std::int64_t>(), n.node);
    EXPECT_EQ(net["results"]["nodes"][i][1].get<double>(), n.pressure_kpa) << "node " << n.node;
    EXPECT_EQ(json::parse(browser->get("/api/node/" + std::to_string(n.node))->body)["pressure_kpa"].get<double>(), n.pressure_kpa);
  }
  for (std::size_t i = 0; i < stored->sections.size(); ++i) {
    const auto& x = stored->sections[i];
    const json shown = net["results"]["sections"][i];
    EXPECT_EQ(shown[0].get<std::int64_t>(), x.number);
    EXPECT_EQ(shown[1].get<double>(), x.flow_m3_h) << "section " << x.number;
    EXPECT_EQ(shown[2].get<double>(), x.velocity_m_s) << "section " << x.number;
    EXPECT_EQ(shown[3].get<double>(), x.dp_kpa) << "section " << x.number;
    const json result = json::parse(browser->get("/api/section/" + std::to_string(x.number))->body)["result"];
    EXPECT_EQ(result["flow_m3_h"].get<double>(), x.flow_m3_h) << "section " << x.number;
    EXPECT_EQ(result["lambda"].get<double>(), x.lambda) << "section " << x.number;
  }
  // A change of the input makes the stored results stale, on the screen and in the JSON.
  auto db = open();
  auto record = db.get("nodes", nodes[5]);
  auto fields = record->fields;
  fields["name"] = "изменён";
  db.put("nodes", fields, record->version);
  EXPECT_TRUE(json::parse(browser->get("/api/network")->body)["results"]["summary"]["stale"].get<bool>());
  EXPECT_NE(browser->get("/calc")->body.find("id=\"stale\""), std::string::npos);
}

// Hundreds of stored warnings of one kind (nodes below the lowest allowed
// pressure) are shown grouped as on the console: the kind, the count, the
// first ten records as links, "и ещё N"; after the run, on the screen later
// and after a run of the whole complex.
TEST_F(Calc, WarningsOfOneKindAreShownGrouped) {
  {
    auto db = open();
    auto general = db.get("general", 1).value();
    auto fields = general.fields;
    fields["category"] = "medium";
    fields["min_pressure_kpa"] = "150";  // above the source's: every node warns
    db.put("general", fields, general.version);
    auto source = db.get("sources", nodes[0]).value();
    fields = source.fields;
    fields["pressure_kpa"] = "100";
    db.put("sources", fields, source.version);
  }
  ASSERT_EQ(browser->get("/calc")->status, 200);
  auto run = browser->post("/calc", {{"run", "1"}});
  ASSERT_EQ(run->status, 200) << run->body;
  const std::size_t stored = netdesk::load_results(open())->warnings.size();
  ASSERT_GT(stored, 10u);
  const std::string calc_page = browser->get("/calc")->body;
  // the whole complex's run shows them as the calculation screen does
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto complex = browser->post("/service/run", {{"run", "1"}});
  for (const std::string& page : {run->body, calc_page, complex->body}) {
    std::smatch list;
    ASSERT_TRUE(std::regex_search(page, list, std::regex("<ul[^>]*id=\"warnings\">(.*?)</ul>")));
    const std::string items = list[1];
    const auto count = [&](const char* pattern) {
      const std::regex re(pattern);
      return std::distance(std::sregex_iterator(items.begin(), items.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(count("<li>"), 1) << items;
    EXPECT_NE(items.find("давление ниже наименьшего допустимого"), std::string::npos) << items;
    EXPECT_NE(items.find("узлов " + std::to_string(stored) + ": "), std::string::npos) << items;
    EXPECT_EQ(count("href=\"/table/nodes\\?record="), 10) << items;
    EXPECT_NE(items.find(" и ещё " + std::to_string(stored - 10) + "</li>"), std::string::npos) << items;
  }
}

TEST_F(Calc, ARefusedCalculationStoresNothingAndSaysWhy) {
  open().remove("sources", nodes[0], std::nullopt);
  ASSERT_EQ(browser->get("/calc")->status, 200);
  auto run = browser->post("/calc", {{"run", "1"}});
  EXPECT_EQ(run->status, 422);
  EXPECT_NE(run->body.find("id=\"errors\""), std::string::npos) << run->body;
  EXPECT_TRUE(json::parse(browser->get("/api/network")->body)["results"].is_null());
}

TEST_F(Calc, TheWholeComplexRunsInAFolderOfItsOwnAndItsFilesAreServed) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto run = browser->post("/service/run", {{"run", "1"}});
  ASSERT_EQ(run->status, 200) << run->body;
  EXPECT_NE(run->body.find("id=\"steps\""), std::string::npos);
  for (const char* file : {"TALVO.WK1", "TALVO.WK2", "razbor.txt", "uch.wrk", "schema.svg"}) {
    std::smatch link;
    ASSERT_TRUE(std::regex_search(run->body, link, std::regex("href=\"(/service/file/run-[^\"/]+/" + std::string(file) + ")\"")))
        << file << " is not listed";
    auto got = browser->get(link[1]);
    EXPECT_EQ(got->status, 200) << file;
    EXPECT_FALSE(got->body.empty()) << file;
  }
  // The run's results are the stored ones.
  EXPECT_FALSE(json::parse(browser->get("/api/network")->body)["results"].is_null());
}

}  // namespace
