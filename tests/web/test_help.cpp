// The screens' help against a real server: every screen shows its section
// of the one help text, every record field the limits the core enforces
// (the refusal of a value past them says the same), the text's own syntax,
// and the record screen after an undo of its record.
#include <sqlite3.h>

#include <set>

#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"
#include "netdesk/web/help.hpp"
#include "netdesk/web/html.hpp"
#include "webkit.hpp"

namespace {

using webkit::WebTest;
using netdesk::web::HelpBlock;
using netdesk::web::HelpSection;

class Help : public WebTest {};

// The step's number in the answer of /api/undo or /api/redo.
std::string step_of(const std::string& json) {
  const auto at = json.find("\"step\":") + 7;
  return json.substr(at, json.find_first_not_of("0123456789", at) - at);
}

// Every screen a user opens from the menu bar or the main menu.
std::vector<std::string> screens() {
  std::vector<std::string> all = {"/", "/calc", "/results/nodes", "/results/sections", "/map", "/outages", "/history", "/service"};
  for (const netdesk::Table& t : netdesk::tables()) all.push_back("/table/" + std::string(t.name));
  return all;
}

TEST_F(Help, EveryScreenShowsItsOwnSection) {
  std::set<std::string> shown;
  for (const std::string& address : screens()) {
    auto page = browser->get(address);
    ASSERT_TRUE(page) << address;
    EXPECT_EQ(page->status, 200) << address;
    const auto panel = page->body.find("<details class=\"help\" id=\"help\">");
    ASSERT_NE(panel, std::string::npos) << address << " has no help";
    EXPECT_LT(page->body.find("</h1>"), panel) << address << ": the help stands under the title";
    bool found = false;
    for (const HelpSection& s : netdesk::web::help_sections()) {
      if (s.address != address) continue;
      found = true;
      ASSERT_FALSE(s.blocks.empty()) << address;
      // The first words of the section, as the text holds them (no marks in them).
      const std::string first = s.blocks.front().text.substr(0, s.blocks.front().text.find_first_of("*`«—("));
      EXPECT_NE(page->body.find(netdesk::web::esc(first.substr(0, 40))), std::string::npos) << address;
    }
    EXPECT_TRUE(found) << address;
    shown.insert(address);
  }
  // And no section for a screen that is not there (a renamed address).
  for (const HelpSection& s : netdesk::web::help_sections()) {
    if (s.address == "/table/*") continue;
    EXPECT_TRUE(shown.count(s.address)) << "a section for no screen: " << s.address;
  }
}

// The limits beside a field are the ones its check applies: a value past
// them is refused with the same words.
TEST_F(Help, TheLimitsBesideAFieldAreTheOnesEnforced) {
  struct Case {
    const char* table;
    const char* column;
    const char* past;  // a value just past the limits
    const char* range; // the range as the field and the refusal say it
  };
  const Case cases[] = {
      {"pipes", "outer_mm", "10000", "больше 0 и не больше 9999"},
      {"general", "local_loss_percent", "101", "от 0 до 100"},
      {"consumers", "load_m3_h", "-1", "не меньше 0"},
      {"sources", "pressure_kpa", "0", "больше 0"},
      {"districts", "number", "10000", "от 1 до 9999"},
  };
  for (const Case& c : cases) {
    const netdesk::Table& t = netdesk::table_named(c.table);
    const std::string limits = netdesk::limits_text(*netdesk::find_column(t, c.column));
    EXPECT_NE(limits.find(c.range), std::string::npos) << limits;
    auto screen = browser->get("/table/" + std::string(c.table) + "?new=1");
    ASSERT_TRUE(screen);
    EXPECT_NE(screen->body.find("<span class=\"limits\" id=\"l-" + std::string(c.column) + "\">" + netdesk::web::esc(limits)),
              std::string::npos)
        << c.table << "." << c.column;
    EXPECT_NE(screen->body.find("<dd data-column=\"" + std::string(c.column) + "\">" + netdesk::web::esc(limits)),
              std::string::npos)
        << "the help's field list, " << c.table << "." << c.column;
    try {
      auto db = open();
      auto record = db.list(c.table, 1, 1).records;
      netdesk::Fields fields = record.empty() ? netdesk::Fields{} : record.front().fields;
      fields[c.column] = c.past;
      if (std::string(c.table) == "districts" || record.empty()) fields["name"] = "проверка";
      db.put_over(c.table, fields);
      ADD_FAILURE() << c.table << "." << c.column << " took " << c.past;
    } catch (const netdesk::Refusal& refusal) {
      std::string said = refusal.what();
      for (const auto& e : refusal.errors) said += " " + e.message;
      EXPECT_NE(said.find(c.range), std::string::npos) << said;
    }
  }
  auto sections = browser->get("/table/sections?new=1");
  EXPECT_NE(sections->body.find(netdesk::web::esc("номер записи таблицы «Трубы»")), std::string::npos) << "a section's pipe type";
}

TEST(HelpText, ParsesSectionsParagraphsAndItems) {
  const auto sections = netdesk::web::parse_help(
      "# title\nnote to editors\n\n## Карта {#/map}\nfirst line\nsecond **bold**\n\n- item one\n  continued\n- item two\r\n"
      "## Сервис {#/service}\r\ntext\r\n");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "Карта");
  EXPECT_EQ(sections[0].address, "/map");
  const std::vector<std::pair<bool, std::string>> want = {{false, "first line second **bold**"}, {true, "item one continued"},
                                                          {true, "item two"}};
  ASSERT_EQ(sections[0].blocks.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(sections[0].blocks[i].item, want[i].first) << i;
    EXPECT_EQ(sections[0].blocks[i].text, want[i].second) << i;
  }
  EXPECT_EQ(sections[1].blocks.at(0).text, "text");

  for (const char* bad : {"## Без адреса\n", "## Адрес не с косой {#map}\n", "##  {#/map}\n"})
    EXPECT_THROW(netdesk::web::parse_help(bad), std::invalid_argument) << bad;
}

TEST(HelpText, TheManualSectionEscapesRoff) {
  const std::string roff = netdesk::web::help_roff();
  EXPECT_EQ(roff.rfind(".SH \"SCREEN HELP\"\n", 0), 0u);
  EXPECT_NE(roff.find(".SS \"Карта (/map)\""), std::string::npos);
  EXPECT_NE(roff.find("\\fBCtrl+Z\\fR"), std::string::npos);
  EXPECT_NE(roff.find("\\fBНаружный диаметр, мм\\fR"), std::string::npos);
  // No text line that roff would take for a request.
  std::size_t at = 0;
  while ((at = roff.find('\n', at)) != std::string::npos) {
    ++at;
    if (at < roff.size() && roff[at] == '.') {
      const std::string request = roff.substr(at, roff.find_first_of(" \n", at) - at);
      EXPECT_TRUE(request == ".SH" || request == ".SS" || request == ".PP" || request == ".IP" || request == ".TP" ||
                  request == ".B" || request == ".\\\"")
          << request;
    }
  }
}

// Ctrl+Z on a record screen comes back to the record with the step named;
// when the undo took the record away the table's first one is shown, not a
// "not found".
TEST_F(Help, ARecordScreenAfterAnUndoNamesTheStep) {
  auto db = open();
  db.set_origin("тест");
  db.put("districts", {{"number", "77"}, {"name", "Новый"}}, std::nullopt);
  ASSERT_TRUE(browser->get("/table/districts?record=77"));
  auto undone = browser->post_json("/api/undo", "{}");
  ASSERT_EQ(undone->status, 200) << undone->body;
  auto screen = browser->get("/table/districts?record=77&undone=" + step_of(undone->body));
  EXPECT_EQ(screen->status, 200);
  EXPECT_NE(screen->body.find("Отменён шаг"), std::string::npos) << screen->body;
  EXPECT_FALSE(open().get("districts", 77));
}

// What Ctrl+Z on a record screen posts, after a write on the screen, its
// undo and redo, and a script's change around netdesk: the undo is refused
// with the record named, and the script's change stays.
TEST_F(Help, AnUndoOverAScriptsLaterChangeIsRefused) {
  const std::string number = std::to_string(nodes.at(5));
  auto screen = browser->get("/table/nodes?record=" + number);
  ASSERT_EQ(screen->status, 200);
  auto written = browser->post("/table/nodes", {{"write", "1"}, {"number", number}, {"x", webkit::input_value(screen->body, "x")},
                                                {"y", webkit::input_value(screen->body, "y")}, {"name", "с экрана"},
                                                {"version", webkit::input_value(screen->body, "version")},
                                                {"original", number}, {"page", "1"}, {"size", "20"}});
  ASSERT_EQ(written->status, 303) << written->body;
  ASSERT_EQ(browser->post_json("/api/undo", "{}")->status, 200);
  auto redone = browser->post_json("/api/redo", "{}");
  ASSERT_EQ(redone->status, 200);
  // The screen as the script brings it back after the step.
  ASSERT_EQ(browser->get("/table/nodes?record=" + number + "&redone=" + step_of(redone->body))->status, 200);
  ASSERT_EQ(open().get("nodes", std::stoll(number))->fields.at("name"), "с экрана");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_file.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, ("UPDATE nodes SET name = 'скрипт' WHERE number = " + number).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto refused = browser->post_json("/api/undo", "{}");
  EXPECT_EQ(refused->status, 409) << refused->body;
  EXPECT_NE(refused->body.find("«Координаты узлов» " + number), std::string::npos) << refused->body;
  EXPECT_EQ(open().get("nodes", std::stoll(number))->fields.at("name"), "скрипт");
}

}  // namespace
