// The map's JSON interface and the built-in assets, read as the map page
// reads them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// The map's buffer read by its documented layout, apart from the writer.
struct MapBuffer {
  std::string magic;
  std::uint32_t version = 0, counts[5] = {};
  json meta;
  std::vector<std::vector<double>> columns;  // in the layout's order
  std::size_t size = 0, end = 0;             // the answer's bytes, where the last column ended

  explicit MapBuffer(const std::string& body) : size(body.size()) {
    auto u32 = [&](std::size_t at) {
      std::uint32_t v;
      std::memcpy(&v, body.data() + at, 4);
      return v;
    };
    if (body.size() < 32) return;
    magic = body.substr(0, 4);
    version = u32(4);
    const std::uint32_t meta_bytes = u32(8);
    for (int k = 0; k < 5; ++k) counts[k] = u32(12 + 4 * k);
    meta = json::parse(body.substr(32, meta_bytes));
    std::size_t at = 32 + (meta_bytes + 7) / 8 * 8;
    const int per_count[5] = {4, 5, 2, 2, 4};
    for (int k = 0; k < 5; ++k) {
      for (int c = 0; c < per_count[k]; ++c) {
        std::vector<double> column(counts[k]);
        if (at + 8 * column.size() > body.size()) return;
        if (!column.empty()) std::memcpy(column.data(), body.data() + at, 8 * column.size());
        at += 8 * column.size();
        columns.push_back(std::move(column));
      }
    }
    end = at;
  }
};

// A JSON number as the buffer holds it: null as NaN.
double as_double(const json& v) { return v.is_null() ? NAN : v.get<double>(); }
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The buffer holds what the JSON holds, column by column, for the whole and
// each half, with results and without, base and an outage (NaN where the
// JSON says null): its header's counts, its small members, every row.
TEST_F(Api, TheMapsBufferHoldsWhatItsJsonHolds) {
  for (bool calculated : {false, true}) {
    if (calculated) {
      auto db = open();
      ASSERT_TRUE(netdesk::calculate(db).ok);
    }
    for (const std::string query : {"", "part=drawing", "part=results", "outage=1&part=results"}) {
      const std::string where = "calculated " + std::to_string(calculated) + ", " + query;
      auto answer = browser->get("/api/network.bin" + (query.empty() ? "" : "?" + query));
      ASSERT_EQ(answer->status, 200) << where;
      EXPECT_EQ(answer->get_header_value("Content-Type"), "application/octet-stream");
      EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
      const MapBuffer buffer(answer->body);
      ASSERT_EQ(buffer.magic, "NDMP") << where;
      EXPECT_EQ(buffer.version, 1u);
      ASSERT_EQ(buffer.end, buffer.size) << where << ": the columns fill the answer to its end";
      json net = get_json("/api/network" + (query.empty() ? "" : "?" + query));
      const json no_rows = json::array();
      const json& results = net.value("results", json());
      const json* rows[5] = {net.contains("nodes") ? &net["nodes"] : &no_rows,
                             net.contains("sections") ? &net["sections"] : &no_rows,
                             net.contains("consumers") ? &net["consumers"] : &no_rows,
                             results.is_object() ? &results["nodes"] : &no_rows,
                             results.is_object() ? &results["sections"] : &no_rows};
      std::size_t column = 0;
      for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(buffer.counts[k], rows[k]->size()) << where << ", count " << k;
        const std::size_t width = k == 1 ? 5 : k == 0 || k == 4 ? 4 : 2;
        for (std::size_t c = 0; c < width; ++c, ++column) {
          for (std::size_t r = 0; r < rows[k]->size(); ++r)
            ASSERT_TRUE(same(buffer.columns[column][r], as_double((*rows[k])[r][c])))
                << where << ", count " << k << " column " << c << " row " << r;
        }
      }
      // The small members are the JSON's, the rows left out.
      for (const char* name : {"general", "columns", "sources", "shown_error", "outages"})
        EXPECT_EQ(buffer.meta.value(name, json()), net.value(name, json())) << where << ", " << name;
      if (results.is_object()) {
        json small = results;
        small.erase("nodes");
        small.erase("sections");
        json got = buffer.meta.at("results");
        for (json* r : {&small, &got}) (*r)["summary"].erase("computed_at");
        EXPECT_EQ(got, small) << where;
      } else {
        EXPECT_EQ(buffer.meta.value("results", json()), results) << where;
      }
    }
  }
  // A known node read straight from the buffer against its record.
  const MapBuffer whole(browser->get("/api/network.bin?part=drawing")->body);
  auto record = open().get("nodes", nodes[1]);
  ASSERT_TRUE(record);
  std::size_t row = 0;
  while (row < whole.counts[0] && whole.columns[0][row] != double(nodes[1])) ++row;
  ASSERT_LT(row, whole.counts[0]);
  EXPECT_EQ(whole.columns[1][row], std::stod(record->fields.at("x")));
  EXPECT_EQ(whole.columns[2][row], std::stod(record->fields.at("y")));
  EXPECT_EQ(whole.columns[3][row], double(record->version));
}

// The page fetches its data with itself: its preload addresses carry the
// page's own choice of results, escaped for the page and for the query.
TEST_F(Api, TheMapPagePreloadsItsData) {
  const std::pair<std::string, std::string> cases[] = {
      {"/map", "/api/network.bin?part=results"},
      {"/map?outage=7", "/api/network.bin?outage=7&amp;part=results"},
      {"/map?scenario=%22%3C%26", "/api/network.bin?scenario=%22%3C%26&amp;part=results"},
      {"/map?compare=base,b&layer=outage", "/api/network.bin?compare=base%2Cb&amp;part=results"},
  };
  for (const auto& [page, results] : cases) {
    auto answer = browser->get(page);
    ASSERT_EQ(answer->status, 200) << page;
    EXPECT_NE(answer->body.find("id=\"map-data-drawing\" href=\"/api/network.bin?part=drawing\""), std::string::npos) << page;
    EXPECT_NE(answer->body.find("id=\"map-data-results\" href=\"" + results + "\""), std::string::npos)
        << page << "\n" << answer->body.substr(0, 1500);
  }
}

}  // namespace
