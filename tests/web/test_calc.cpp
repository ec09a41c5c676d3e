// The calculation screen and the results the map draws: absent results are
// said plainly; a run stores them and the map's JSON carries them.
#include <nlohmann/json.hpp>
#include <regex>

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
  json node = json::parse(browser->get("/api/node/" + std::to_string(nodes[5]))->body);
  EXPECT_TRUE(node["pressure_kpa"].is_number());
  // A change of the input makes the stored results stale, on the screen and in the JSON.
  auto db = open();
  auto record = db.get("nodes", nodes[5]);
  auto fields = record->fields;
  fields["name"] = "изменён";
  db.put("nodes", fields, record->version);
  EXPECT_TRUE(json::parse(browser->get("/api/network")->body)["results"]["summary"]["stale"].get<bool>());
  EXPECT_NE(browser->get("/calc")->body.find("id=\"stale\""), std::string::npos);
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
