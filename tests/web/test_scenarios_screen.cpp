// The scenario screen against a real server: scenarios created, edited,
// refused with the reason, calculated beside the base results, compared
// (the differences table, its CSV and the map's link) and deleted with their
// results; every write behind the page's token.
#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/scenarios.hpp"
#include "netdesk/core/sheets.hpp"
#include "testkit.hpp"
#include "webkit.hpp"

namespace {

using webkit::WebTest;

class ScenarioScreen : public WebTest {};

// The name as URL-encoded UTF-8. It is also searched for inside the pages' links, so the server
// has to write the same form, with upper-case hex digits.
const std::string kWinter = "%D0%B7%D0%B8%D0%BC%D0%B0";  // «зима»

TEST_F(ScenarioScreen, CreatesEditsCalculatesComparesAndDeletes) {
  {
    // The base results must exist before any comparison. The block closes this handle before the
    // browser's first request.
    auto db = open();
    ASSERT_TRUE(netdesk::calculate(db).ok);
  }
  auto page = browser->get("/scenarios");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("id=\"no-scenarios\""), std::string::npos);

  // writes: refused with the reason (the form kept), or stored as given
  const struct {
    // The cases build on one another: the fourth creates the scenario, the fifth is refused
    // because the name is now taken, and the sixth carries `existing` and so replaces it.
    // Reordering them changes the expected answers.
    httplib::Params form;
    int status;
    const char* says;
  } writes[] = {
      {{{"name", "зима"}, {"load", "полтора"}}, 422, "множитель нагрузок «полтора» — не число"},
      {{{"name", "зима"}, {"load", "-1"}}, 422, "множитель нагрузок должен быть от 0 до 1000000"},
      {{{"name", ""}, {"load", "1"}}, 422, "Имя сценария должно быть от 1 до 200 байт"},
      {{{"name", "зима"}, {"load", "1,5"}, {"districts", "2=2"}}, 303, ""},
      {{{"name", "зима"}, {"load", "3"}}, 422, "сценарий «зима» уже есть"},
      {{{"name", "зима"}, {"existing", "1"}, {"load", "1,8"}, {"districts", "2=2"}}, 303, ""},
  };
  for (const auto& w : writes) {
    const auto r = browser->post("/scenarios/save", w.form);
    EXPECT_EQ(r->status, w.status) << w.says << r->body;
    // Cases that succeed have an empty text, which `find` locates at position 0, so for them this
    // check passes whatever the body.
    EXPECT_NE(r->body.find(w.says), std::string::npos) << r->body;
    if (w.status == 422) {
      EXPECT_NE(r->body.find("id=\"scenario-form\""), std::string::npos);
    }
  }
  // A forged token and a foreign origin are tried with otherwise valid values, so nothing but the
  // defence can refuse them. That neither stored the scenario is checked below.
  EXPECT_EQ(browser->post("/scenarios/save", {{"name", "лето"}, {"load", "0.5"}, {"csrf", "forged"}})->status, 403);
  EXPECT_EQ(browser->post("/scenarios/save", {{"name", "лето"}, {"load", "0.5"}}, {{"Origin", "http://evil.example"}})->status,
            403);
  // The multiplier is that of the last accepted write: 1,8 read with its decimal comma, in place
  // of the earlier 1,5. The refused 3 left no trace.
  auto winter = netdesk::get_scenario(open(), "зима");
  ASSERT_TRUE(winter);
  EXPECT_DOUBLE_EQ(winter->load_multiplier, 1.8);
  EXPECT_EQ(winter->districts, "2=2");
  EXPECT_FALSE(netdesk::get_scenario(open(), "лето"));

  const auto edit = browser->get("/scenarios/edit?name=" + kWinter);
  ASSERT_EQ(edit->status, 200);
  EXPECT_EQ(webkit::input_value(edit->body, "districts"), "2=2");
  EXPECT_EQ(browser->get("/scenarios/edit?name=none")->status, 404);

  // calculate: beside the base results, never over them
  const auto base = netdesk::load_results(open());
  // The base results were loaded just before this request, so a calculation that overwrote them
  // would show up in the second load further down.
  const auto calc = browser->post("/scenarios/calc", {{"name", "зима"}});
  ASSERT_EQ(calc->status, 200) << calc->body;
  EXPECT_NE(calc->body.find("Сценарий «зима» рассчитан"), std::string::npos);
  const auto twice = netdesk::load_scenario_results(open(), "зима");
  ASSERT_TRUE(twice);
  // The scenario raises the loads, so its total must exceed the base. An equal total would mean
  // that the multipliers were not applied.
  EXPECT_GT(twice->summary.total_load_m3_h, base->summary.total_load_m3_h);
  EXPECT_EQ(netdesk::load_results(open())->summary.total_load_m3_h, base->summary.total_load_m3_h);
  EXPECT_NE(browser->get("/scenarios")->body.find("href=\"/map?compare=base," + kWinter + "\""), std::string::npos);

  // compare: the largest differences first, the same figures as the core's comparison
  const auto cmp = browser->get("/scenarios/compare?a=base&b=" + kWinter);
  ASSERT_EQ(cmp->status, 200) << cmp->body;
  const auto rows = netdesk::calc::compare_stored(open(), "base", "зима");
  // The comma after the number ends it: without it, node 12 would also be found in a text about
  // node 120.
  EXPECT_NE(cmp->body.find("узле " + std::to_string(rows.largest_pressure_node) + ","), std::string::npos) << cmp->body;
  // The search for a row starts at the table's own id, so rows of other tables earlier in the page
  // are passed over. The row's opening text is 13 characters long, which puts `substr` at the
  // first digit, and `stoll` stops at the closing quote.
  const auto first = cmp->body.find("<tr data-id=\"", cmp->body.find("id=\"node-differences\""));
  EXPECT_EQ(std::stoll(cmp->body.substr(first + 13)), rows.largest_pressure_node);
  EXPECT_NE(cmp->body.find("href=\"/map?compare=base," + kWinter + "\" id=\"difference-map\""), std::string::npos);
  const auto csv = browser->get("/scenarios/compare.csv?a=base&b=" + kWinter);
  ASSERT_EQ(csv->status, 200);
  // The download must equal the core's CSV byte for byte, so the web layer may add nothing of its
  // own.
  EXPECT_EQ(csv->body, netdesk::calc::comparison_csv(rows));
  const auto book = browser->get("/scenarios/compare.xlsx?a=base&b=" + kWinter);
  ASSERT_EQ(book->status, 200);
  EXPECT_EQ(book->body.substr(0, 2), "PK");
#ifdef TALVO_HAVE_GDAL
  testkit::ScratchDir got;
  got.write("got.xlsx", book->body);
  const auto sheets = netdesk::sheets::read(got / "got.xlsx");
  // Nodes are on the first sheet and sections on the second, each with one header row above the
  // compared rows, hence the + 1.
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].rows.size(), rows.nodes.size() + 1);
  EXPECT_EQ(sheets[1].rows.size(), rows.sections.size() + 1);
#endif
  EXPECT_EQ(browser->get("/scenarios/compare?a=base&b=none")->status, 404);

  // delete: the definition and its results
  EXPECT_EQ(browser->post("/scenarios/delete", {{"name", "зима"}, {"csrf", "forged"}})->status, 403);
  // Follows a delete with a forged token, so this success also shows that the refused one had left
  // the scenario in place.
  const auto gone = browser->post("/scenarios/delete", {{"name", "зима"}});
  ASSERT_EQ(gone->status, 200) << gone->body;
  EXPECT_FALSE(netdesk::get_scenario(open(), "зима"));
  EXPECT_FALSE(netdesk::load_scenario_results(open(), "зима"));
  // The base results have to survive the deletion of a scenario compared with them.
  EXPECT_TRUE(netdesk::load_results(open()));
  // Deleting what is already gone is reported as a conflict, not passed over as a success.
  EXPECT_EQ(browser->post("/scenarios/delete", {{"name", "зима"}})->status, 409);
}

TEST_F(ScenarioScreen, AScenarioThatCannotBeCalculatedSaysWhyAndStoresNothing) {
  {
    auto db = open();
    // The definition can be stored although it names a section the calculation cannot use. The
    // problem comes to light when the scenario is calculated.
    netdesk::put_scenario(db, {"сбой", 1, "", "", "", "section:999999"});
  }
  // Opened first so that the browser has a page whose token it can send with the post.
  const auto r = browser->get("/scenarios");
  ASSERT_EQ(r->status, 200);
  const auto calc = browser->post("/scenarios/calc", {{"name", "сбой"}});
  EXPECT_EQ(calc->status, 422) << calc->body;
  EXPECT_NE(calc->body.find("не рассчитан: результаты не записаны"), std::string::npos) << calc->body;
  EXPECT_NE(calc->body.find("id=\"errors\""), std::string::npos) << calc->body;
  // The failed calculation must leave no partial results that a later comparison could pick up.
  EXPECT_FALSE(netdesk::load_scenario_results(open(), "сбой"));
}

}  // namespace
