// The map's JSON interface and the built-in assets, read as the map page
// reads them.
#include <nlohmann/json.hpp>

#include "netdesk/calc/calculation.hpp"

#include "webkit.hpp"

namespace {

using nlohmann::json;
using webkit::WebTest;

class Api : public WebTest {
 protected:
  json get_json(const std::string& path, int status = 200) {
    auto result = browser->get(path);
    EXPECT_TRUE(result);
    EXPECT_EQ(result->status, status) << path;
    EXPECT_NE(result->get_header_value("Content-Type").find("application/json"), std::string::npos) << path;
    return json::parse(result->body);
  }
};

// The page asks for its two halves at once; together they are the whole,
// with the results and without, for the base results and a named query.
TEST_F(Api, TheMapsTwoPartsMakeTheWhole) {
  for (bool calculated : {false, true}) {
    if (calculated) {
      auto db = open();
      ASSERT_TRUE(netdesk::calculate(db).ok);
    }
    for (const std::string query : {"", "scenario=none", "outage=1"}) {
      const std::string and_ = query.empty() ? "" : "&" + query;
      json whole = get_json("/api/network" + (query.empty() ? "" : "?" + query));
      json drawing = get_json("/api/network?part=drawing" + and_), results = get_json("/api/network?part=results" + and_);
      EXPECT_FALSE(drawing.contains("results")) << query;
      EXPECT_FALSE(results.contains("nodes")) << query;
      json joined = drawing;
      joined.update(results);
      // An outage is calculated for each request, and stamped with its time.
      for (json* answer : {&joined, &whole})
        if ((*answer)["results"].is_object()) (*answer)["results"]["summary"].erase("computed_at");
      EXPECT_EQ(joined, whole) << "calculated " << calculated << ", query " << query;
    }
  }
}

TEST_F(Api, TheNetworkIsEveryNodeSectionSourceAndConsumer) {
  auto db = open();
  // A second consumer on a node that has one: the map shows their sum.
  auto first = db.list("consumers", 1, 1).records.front();
  db.put("consumers", {{"number", "5000"}, {"node", first.fields.at("node")}, {"load_m3_h", "2.25"}, {"name", ""}}, std::nullopt);
  json net = get_json("/api/network");
  ASSERT_EQ(net["nodes"].size(), static_cast<std::size_t>(db.list("nodes", 1, 1).total));
  ASSERT_EQ(net["sections"].size(), static_cast<std::size_t>(db.list("sections", 1, 1).total));
  // Every row as its record holds it, with the version the editor writes against.
  for (const auto& n : net["nodes"]) {
    auto node = db.get("nodes", n[0].get<std::int64_t>());
    ASSERT_TRUE(node) << n;
    EXPECT_EQ(n[1].get<double>(), std::stod(node->fields.at("x"))) << n;
    EXPECT_EQ(n[2].get<double>(), std::stod(node->fields.at("y"))) << n;
    EXPECT_EQ(n[3].get<std::int64_t>(), node->version) << n;
  }
  for (const auto& x : net["sections"]) {
    auto section = db.get("sections", x[0].get<std::int64_t>());
    ASSERT_TRUE(section) << x;
    EXPECT_EQ(x[1].get<std::int64_t>(), std::stoll(section->fields.at("node1"))) << x;
    EXPECT_EQ(x[2].get<std::int64_t>(), std::stoll(section->fields.at("node2"))) << x;
    EXPECT_EQ(x[3].get<std::int64_t>(), section->version) << x;
    EXPECT_EQ(x[4].get<double>(), std::stod(section->fields.at("length_m"))) << x;
  }
  EXPECT_EQ(net["sources"], json::array({nodes[0]}));
  double load = 0;
  for (const auto& c : net["consumers"]) {
    if (c[0].get<long long>() == std::stoll(first.fields.at("node"))) load = c[1];
  }
  EXPECT_DOUBLE_EQ(load, 1.5 + 2.25);
  EXPECT_EQ(net["general"]["min_pressure_kpa"], 2.0);
  EXPECT_TRUE(net["results"].is_null()) << "no calculation was run";
  EXPECT_EQ(net["columns"]["nodes"][0]["name"], "number");
}

TEST_F(Api, ANodesValuesNameItsSectionsConsumersAndRecord) {
  json source = get_json("/api/node/" + std::to_string(nodes[0]));
  EXPECT_EQ(source["link"], "/table/nodes?record=" + std::to_string(nodes[0]));
  EXPECT_EQ(source["source"]["name"], "ГРП-1");
  // The parallel pair and the coincident twin both end at this node.
  auto sections = source["sections"].get<std::vector<long long>>();
  EXPECT_GE(sections.size(), 4u);
  EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end()));
  json consumer_node = get_json("/api/node/" + std::to_string(nodes[1]));
  ASSERT_EQ(consumer_node["consumers"].size(), 1u);
  EXPECT_EQ(consumer_node["consumers"][0]["fields"]["load_m3_h"].get<std::string>().substr(0, 3), "1.5");
  EXPECT_TRUE(consumer_node["pressure_kpa"].is_null());
  get_json("/api/node/11", 404);
  EXPECT_EQ(browser->get("/api/node/abc")->status, 404);
}

TEST_F(Api, ASectionsValuesNameItsPipe) {
  json section = get_json("/api/section/1");
  EXPECT_EQ(section["link"], "/table/sections?record=1");
  EXPECT_EQ(section["pipe"]["type"], "2");
  EXPECT_TRUE(section["result"].is_null());
  get_json("/api/section/999999", 404);
}

TEST_F(Api, TheMapPageLoadsOnlyWhatTheServerHolds) {
  auto page = browser->get("/map");
  ASSERT_EQ(page->status, 200);
  for (const char* asset : {"/assets/leaflet/leaflet.js", "/assets/leaflet/leaflet.css", "/assets/map.js", "/assets/style.css"}) {
    EXPECT_NE(page->body.find(asset), std::string::npos) << asset;
    auto file = browser->get(asset);
    ASSERT_EQ(file->status, 200) << asset;
    EXPECT_GT(file->body.size(), 1000u) << asset;
  }
  EXPECT_EQ(page->body.find("src=\"http"), std::string::npos);
  EXPECT_EQ(page->body.find("href=\"http"), std::string::npos);
  EXPECT_NE(browser->get("/assets/leaflet/leaflet.js")->body.find("Leaflet"), std::string::npos);
  EXPECT_NE(browser->get("/assets/leaflet/LICENSE")->body.find("BSD-2-clause"), std::string::npos);
  auto png = browser->get("/assets/leaflet/images/layers.png");
  EXPECT_EQ(png->body.substr(1, 3), "PNG");
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(browser->get("/assets/nothing.js")->status, 404);
}

}  // namespace
