// The sizing screen against a real server: the sections and types chosen in
// the form, the run on the server's thread with its progress, the report,
// its write behind the token as one step of the history, and its undo.
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "netdesk/core/history.hpp"
#include "webkit.hpp"

namespace {

using nlohmann::json;
using webkit::WebTest;

class SizingScreen : public WebTest {
 protected:
  int network_size() const override { return 200; }
  json finished() {
    json state;
    for (int i = 0; i < 6000; ++i) {
      state = json::parse(browser->get("/progress/sizing")->body);
      if (!state["running"].get<bool>()) return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "sizing still running after 60 s";
    return state;
  }
  std::map<long long, std::string> types() {
    std::map<long long, std::string> out;
    for (const netdesk::Record& r : open().list("sections", 1, 1000).records) out[r.number] = r.fields.at("pipe_type");
    return out;
  }
};

TEST_F(SizingScreen, RunsShowsTheReportAppliesAsOneStepAndUndoes) {
  auto page = browser->get("/sizing");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("name=\"type\" value=\"2\" checked"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("<option value=\"2\">2 — Окраина</option>"), std::string::npos) << page->body;
  const auto before = types();

  // the form's mistakes, each refused with what to do, nothing started
  const struct {
    httplib::Params form;
    const char* says;
  } bad[] = {
      {{{"run", "1"}, {"sections", "1;2"}, {"type", "1"}}, "ожидается список номеров через запятую"},
      {{{"run", "1"}, {"sections", "1-3"}}, "Отметьте хотя бы один тип трубы"},
      {{{"run", "1"}, {"district", "77"}, {"type", "1"}}, "В районе 77 нет участков"},
      // ranges that would make millions of numbers out of a few bytes
      {{{"run", "1"}, {"sections", "1-1000000,1-1000000,1-1000000"}, {"type", "1"}}, "ожидается список номеров"},
  };
  for (const auto& b : bad) {
    const auto r = browser->post("/sizing", b.form);
    EXPECT_EQ(r->status, 422) << b.says;
    EXPECT_NE(r->body.find(b.says), std::string::npos) << r->body;
  }
  EXPECT_FALSE(json::parse(browser->get("/progress/sizing")->body)["started"].get<bool>());
  EXPECT_EQ(browser->post("/sizing", {{"run", "1"}, {"type", "1"}, {"type", "2"}, {"csrf", "forged"}})->status, 403);

  // the sections of district 2 and section 1, from either type
  ASSERT_EQ(browser->post("/sizing", {{"run", "1"}, {"sections", "1"}, {"district", "2"}, {"type", "1"}, {"type", "2"}})->status,
            303);
  EXPECT_EQ(finished()["error"], "");
  page = browser->get("/sizing");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("id=\"summary\">Участков "), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("id=\"after\""), std::string::npos) << page->body;
  EXPECT_EQ(types(), before) << "nothing written before the apply";
  const bool changes = page->body.find("id=\"apply\"") != std::string::npos;
  ASSERT_TRUE(changes) << "the generated network's district is oversized: " << page->body;
  EXPECT_NE(page->body.find("«Ø57×3,0»"), std::string::npos);

  // apply: a stale report is refused; the one shown is written as one step
  const std::string report = webkit::input_value(page->body, "report");
  EXPECT_EQ(report, "1");
  EXPECT_EQ(browser->post("/sizing", {{"apply", "1"}, {"report", "0"}})->status, 409);
  EXPECT_EQ(types(), before);
  const auto applied = browser->post("/sizing", {{"apply", "1"}, {"report", report}});
  ASSERT_EQ(applied->status, 200) << applied->body;
  EXPECT_NE(applied->body.find("Записано в базу"), std::string::npos);
  const auto after = types();
  EXPECT_NE(after, before);
  auto steps = netdesk::history::steps(open(), std::nullopt, std::nullopt, 1);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].origin, "экран «Подбор диаметров»");
  EXPECT_EQ(steps[0].what.rfind("подбор диаметров: участки ", 0), 0u) << steps[0].what;
  // written once: the same report again is refused over the input it changed
  EXPECT_EQ(browser->post("/sizing", {{"apply", "1"}, {"report", report}})->status, 409);
  EXPECT_EQ(types(), after);

  // undo
  const auto undone = browser->post("/sizing", {{"undo", "1"}});
  ASSERT_EQ(undone->status, 200) << undone->body;
  EXPECT_NE(undone->body.find("Подбор диаметров отменён"), std::string::npos);
  EXPECT_EQ(types(), before);
  const auto nothing = browser->post("/sizing", {{"undo", "1"}});
  EXPECT_EQ(nothing->status, 409);
  EXPECT_NE(nothing->body.find("Отменять нечего"), std::string::npos) << nothing->body;
}

}  // namespace
