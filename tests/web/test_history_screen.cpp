// The "История" screen against a real server: the steps newest first, a
// step's records before and after, undo, redo and "вернуть это состояние",
// and an undo refused with the records named.
#include <sqlite3.h>

#include "webkit.hpp"

namespace {

using webkit::WebTest;

class HistoryScreen : public WebTest {
 protected:
  int network_size() const override { return 0; }
  void SetUp() override {
    WebTest::SetUp();
    auto db = open();
    db.put("pipes", {{"type", "1"}, {"outer_mm", "57"}, {"wall_mm", "3"}, {"roughness_mm", "0.1"}}, std::nullopt);  // step 1
    for (int n = 1; n <= 3; ++n)  // steps 2-4
      db.put("nodes", {{"number", std::to_string(n)}, {"x", std::to_string(10 * n)}, {"y", "0"}}, std::nullopt);
    ASSERT_TRUE(browser->get("/history"));
  }
};

TEST_F(HistoryScreen, ListsTheStepsAndTakesTheDataBack) {
  auto page = browser->get("/history");
  ASSERT_EQ(page->status, 200);
  const auto newest = page->body.find("data-step=\"4\""), oldest = page->body.find("data-step=\"1\"");
  ASSERT_NE(newest, std::string::npos);
  EXPECT_LT(newest, oldest) << "newest first";
  EXPECT_EQ(page->body.find("id=\"history-return-4\""), std::string::npos) << "the state now is no step back";

  auto step = browser->get("/history?step=3");
  EXPECT_NE(step->body.find("<td>Координаты узлов</td><td>2</td><td>—</td><td>Номер узла: 2; Координата X: 20"),
            std::string::npos)
      << step->body;

  struct Action {
    httplib::Params form;
    int status;
    const char* message;
    std::vector<long long> nodes;  // present afterwards
  };
  const Action actions[] = {
      {{{"action", "undo"}}, 200, "Отменён шаг 4", {1, 2}},
      {{{"action", "redo"}}, 200, "Повторён шаг 4", {1, 2, 3}},
      {{{"action", "return"}, {"step", "2"}}, 200, "отменено шагов 2", {1}},
      {{{"action", "redo"}}, 200, "Повторён шаг 3", {1, 2}},
      {{{"action", "return"}, {"step", "99"}}, 409, "нет шага 99", {1, 2}},
  };
  for (const Action& a : actions) {
    auto result = browser->post("/history", a.form);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, a.status) << result->body;
    EXPECT_NE(result->body.find(a.message), std::string::npos) << a.message;
    EXPECT_EQ(open().list("nodes", 1, 10).total, static_cast<std::int64_t>(a.nodes.size())) << a.message;
    for (long long n : a.nodes) EXPECT_TRUE(open().get("nodes", n)) << a.message << " " << n;
  }
}

// A step whose record a script changed since (around netdesk, no step of
// its own): bringing the data back over it is refused, the record named,
// and nothing changes.
TEST_F(HistoryScreen, ReturningOverALaterChangeIsRefusedWithTheRecordNamed) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_file.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE nodes SET name = 'скрипт' WHERE number = 3", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  const std::int64_t input = open().input_version();
  auto refused = browser->post("/history", {{"action", "return"}, {"step", "2"}});
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(refused->body.find("после него изменены записи «Координаты узлов» 3"), std::string::npos) << refused->body;
  EXPECT_EQ(open().input_version(), input);
  EXPECT_EQ(open().list("nodes", 1, 10).total, 3);
  auto redo = browser->post("/history", {{"action", "redo"}});
  EXPECT_EQ(redo->status, 409);
  EXPECT_NE(redo->body.find("Повторять нечего"), std::string::npos);
}

}  // namespace
