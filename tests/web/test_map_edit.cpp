// Editing on the map through its JSON interface, against a real server: each
// action one step of the history with the map as its origin, the versions
// the page read checked, the token and Origin demanded as for every write.
#include <nlohmann/json.hpp>

#include "netdesk/core/history.hpp"
#include "netdesk/web/choices.hpp"
#include "webkit.hpp"

namespace {

using nlohmann::json;
using webkit::WebTest;

class MapEdit : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    ASSERT_TRUE(browser->get("/table/nodes"));  // the session and its token
  }
  httplib::Result edit(const std::string& action, const json& body) {
    return browser->post_json("/api/edit/" + action, body.dump());
  }
  std::int64_t version(const std::string& table, std::int64_t number) { return open().get(table, number)->version; }
  std::string field(const std::string& table, std::int64_t number, const std::string& name) {
    return open().get(table, number)->fields.at(name);
  }
  std::int64_t next(const std::string& table) {
    return json::parse(browser->get("/api/next/" + table)->body)["number"].get<std::int64_t>();
  }
};

// A town drawn on: a node, a section to it with a picked pipe, the node
// moved with the section's drawn length measured again, the section split,
// a section deleted, a node deleted with its sections; every action one
// step of the history ("карта"), the database checked after each.
TEST_F(MapEdit, EachActionIsOneStepOfTheMap) {
  auto db = open();
  const std::int64_t a = nodes[3];
  const std::int64_t node = next("nodes"), section = next("sections");
  const std::int64_t ax = std::stoll(field("nodes", a, "x")), ay = std::stoll(field("nodes", a, "y"));
  struct Step {
    std::string action;
    std::function<json()> body;
    std::function<void()> check;
  };
  const std::vector<Step> steps = {
      {"node", [&] { return json{{"number", node}, {"x", ax + 30}, {"y", ay + 40}}; },
       [&] { EXPECT_EQ(field("nodes", node, "x"), std::to_string(ax + 30)); }},
      {"section",
       [&] { return json{{"number", section}, {"node1", a}, {"node2", node}, {"length_m", "50"}, {"pipe_type", 1}}; },
       [&] { EXPECT_EQ(field("sections", section, "length_m"), "50"); }},
      {"move",
       [&] {
         return json{{"number", node}, {"version", version("nodes", node)}, {"x", ax + 60}, {"y", ay + 80},
                     {"relength", json::array({json::array({section, version("sections", section)})})}};
       },
       [&] {
         EXPECT_EQ(field("nodes", node, "y"), std::to_string(ay + 80));
         EXPECT_EQ(field("sections", section, "length_m"), "100");
       }},
      {"split",
       [&] {
         return json{{"section", section}, {"version", version("sections", section)}, {"new_section", section + 1},
                     {"node", {{"number", node + 1}, {"x", ax + 15}, {"y", ay + 20}}}};
       },
       [&] {
         EXPECT_EQ(field("sections", section, "node2"), std::to_string(node + 1));
         EXPECT_EQ(field("sections", section, "length_m"), "25");
         EXPECT_EQ(field("sections", section + 1, "node1"), std::to_string(node + 1));
         EXPECT_EQ(field("sections", section + 1, "node2"), std::to_string(node));
         EXPECT_EQ(field("sections", section + 1, "length_m"), "75");
         EXPECT_EQ(field("sections", section + 1, "pipe_type"), "1");
       }},
      {"delete-section", [&] { return json{{"number", section + 1}, {"version", version("sections", section + 1)}}; },
       [&] { EXPECT_FALSE(open().get("sections", section + 1)); }},
      {"delete-node",
       [&] {
         return json{{"number", node + 1},
                     {"version", version("nodes", node + 1)},
                     {"sections", json::array({json::array({section, version("sections", section)})})}};
       },
       [&] {
         EXPECT_FALSE(open().get("nodes", node + 1));
         EXPECT_FALSE(open().get("sections", section));
       }},
      {"record",
       [&] { return json{{"table", "nodes"}, {"fields", {{"number", node}, {"name", "Колодец"}}}, {"version", version("nodes", node)}}; },
       [&] { EXPECT_EQ(field("nodes", node, "name"), "Колодец"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    std::int64_t input = open().input_version();
    auto result = edit(step.action, step.body());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    step.check();
    EXPECT_GT(open().input_version(), input) << "the results are out of date";
    auto newest = netdesk::history::steps(open(), std::nullopt, std::nullopt, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].origin, "карта");
  }
  // Undo through the map takes the last step back, redo brings it again.
  ASSERT_EQ(browser->post_json("/api/undo", "{}")->status, 200);
  EXPECT_EQ(field("nodes", node, "name"), "");
  ASSERT_EQ(browser->post_json("/api/redo", "{}")->status, 200);
  EXPECT_EQ(field("nodes", node, "name"), "Колодец");
}

// Refused edits change nothing and say why: a version read before another
// write, a node a consumer needs, a section on a node that is not there, no
// token, a foreign page's Origin, a body that is not the edit's.
TEST_F(MapEdit, RefusedEditsChangeNothing) {
  auto db = open();
  const std::int64_t a = nodes[5];
  const std::int64_t consumer_node = std::stoll(db.list("consumers", 1, 1).records.front().fields.at("node"));
  const std::int64_t stale = version("nodes", a);
  db.put("nodes", {{"number", std::to_string(a)}, {"name", "другой пользователь"}}, stale);
  struct Refused {
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string message;
  };
  const Refused refused[] = {
      {"/api/edit/move", json{{"number", a}, {"version", stale}, {"x", 1}, {"y", 1}}.dump(), {}, 409, "изменена другим пользователем"},
      {"/api/edit/delete-node", json{{"number", consumer_node}, {"version", version("nodes", consumer_node)}}.dump(), {}, 409,
       "на неё ссылаются «Потребители»"},
      {"/api/edit/section",
       json{{"number", 90000}, {"node1", a}, {"node2", 9999}, {"length_m", 5}, {"pipe_type", 1}}.dump(), {}, 409,
       "нет записи 9999"},
      {"/api/edit/node", json{{"number", 5000}, {"x", 1}}.dump(), {}, 409, "нет целого поля «y»"},
      {"/api/edit/split", json{{"section", 1}, {"version", 1}}.dump(), {}, 422, "не хватает полей"},
      {"/api/edit/node", "[1,2]", {}, 409, "ожидался объект JSON"},
      {"/api/edit/node", json{{"number", 5000}, {"x", 1}, {"y", 1}}.dump(), {{"X-CSRF-Token", "0"}}, 403, ""},
      {"/api/edit/node", json{{"number", 5000}, {"x", 1}, {"y", 1}}.dump(), {{"Origin", "http://evil.example"}}, 403, ""},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.path + " " + r.body);
    const std::int64_t input = open().input_version();
    auto result = browser->post_json(r.path, r.body, r.headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, r.status) << result->body;
    EXPECT_NE(result->body.find(r.message), std::string::npos) << result->body;
    EXPECT_EQ(open().input_version(), input);
  }
  EXPECT_FALSE(open().get("nodes", 5000));
}

TEST_F(MapEdit, ChoicesNamePipesAndDistricts) {
  auto db = open();
  db.put_over("pipes", {{"type", "1"}, {"name", "сталь"}, {"outer_mm", "108"}, {"wall_mm", "4"}});
  json choices = json::parse(browser->get("/api/choices")->body);
  ASSERT_FALSE(choices["pipe_type"].empty());
  EXPECT_EQ(choices["pipe_type"][0], json::array({1, "Ø108×4,0 сталь"}));
  ASSERT_FALSE(choices["district"].empty());
  EXPECT_EQ(next("nodes"), db.neighbour("nodes", INT64_MAX, -1)->number + 1);

  // The record screen offers the same: the section's pipe type and district
  // as lists, the stored ones chosen; a town's nodes (more than a list holds)
  // stay numbers.
  db.put_over("sections", {{"number", "1"}, {"pipe_type", "1"}});
  std::string form = browser->get("/table/sections?record=1")->body;
  EXPECT_NE(form.find("<select id=\"f-pipe_type\" name=\"pipe_type\" aria-describedby=\"l-pipe_type\">"), std::string::npos);
  EXPECT_NE(form.find("<option value=\"1\" selected>Ø108×4,0 сталь</option>"), std::string::npos) << form;
  EXPECT_NE(form.find("<select id=\"f-district\" name=\"district\" aria-describedby=\"l-district\"><option value=\"\""),
            std::string::npos);
  const bool few_nodes = db.list("nodes", 1, 1).total <= netdesk::web::kMaxChoices;
  EXPECT_EQ(form.find("<select id=\"f-node1\"") != std::string::npos, few_nodes);
}

}  // namespace
