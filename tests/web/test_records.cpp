// The record screens over a real server: paging in the database, search,
// write with its refusals, cancel, delete with its confirmation and its
// refusal when the record is in use.
#include "netdesk/core/tables.hpp"
#include "webkit.hpp"

namespace {

using webkit::Browser;
using webkit::row_numbers;
using webkit::WebTest;

// Works the record screens as a browser would and checks each outcome in the database through
// open(). form_of loads a record's page and gathers its inputs into a form; a test changes fields
// with set, adds the button pressed (write, cancel or delete) and posts it. The version and
// original inputs carried by each form let the server tell a stale write, a changed number and a
// new record apart. Accepted writes, cancels and deletes answer with a redirect, while refusals
// answer with a page that gives the reason. Tests with two writers use a second Browser with its
// own session.
class Records : public WebTest {
 protected:
  // The stored record supplies only the column names; the values come from the page's inputs, so
  // posting the form unchanged sends what the screen showed. The record must exist, because its
  // fields are read without a check.
  httplib::Params form_of(const std::string& table, long long number) {
    auto page = browser->get("/table/" + table + "?record=" + std::to_string(number));
    EXPECT_EQ(page->status, 200);
    auto record = open().get(table, number);
    httplib::Params p{{"version", webkit::input_value(page->body, "version")}, {"original", webkit::input_value(page->body, "original")}};
    for (const auto& [k, v] : record->fields) p.emplace(k, webkit::input_value(page->body, k));
    return p;
  }
  // Params is a multimap, so emplace alone would add a second value beside the old one; erasing
  // first leaves exactly one.
  static void set(httplib::Params& p, const std::string& k, const std::string& v) {
    p.erase(k);
    p.emplace(k, v);
  }
};

// The expected page counts fit together only for 121 to 125 nodes: seven pages of 20, thirteen of
// 10 and five of 25. A change to the generated network's size would need new figures here.
TEST_F(Records, PagesComeFromTheDatabaseInKeyOrder) {
  const long long total = static_cast<long long>(nodes.size());  // sorted: numbers grow with creation
  const struct {
    std::string query;
    // It equals (page - 1) * size for the page really shown: page 2 of size 10 starts at 10, page
    // 13 at 120. A page outside the range is moved to the nearest valid one, and an unusable size
    // falls back to 20.
    std::size_t first_index;  // of the first row, in `nodes`
    std::size_t rows;
    std::string info;
  } cases[] = {
      {"", 0, 20, "Страница 1 из 7"},
      {"?page=2&size=10", 10, 10, "Страница 2 из 13"},
      {"?page=13&size=10", 120, static_cast<std::size_t>(total - 120), "Страница 13 из 13"},
      {"?page=999&size=10", 120, static_cast<std::size_t>(total - 120), "Страница 13 из 13"},  // past the end: the last
      {"?page=0&size=25", 0, 25, "Страница 1 из 5"},
      {"?page=-3", 0, 20, "Страница 1 из 7"},
      {"?size=0", 0, 20, "Страница 1 из 7"},
      {"?size=abc", 0, 20, "Страница 1 из 7"},
      {"?size=100000", 0, static_cast<std::size_t>(total), "Страница 1 из 1"},  // capped at 500 a page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto page = browser->get("/table/nodes" + c.query);
    ASSERT_EQ(page->status, 200);
    auto rows = row_numbers(page->body);
    // Stops the case on a wrong count, which also guarantees that front() below has a row to
    // return.
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.front(), nodes[c.first_index]);
    EXPECT_NE(webkit::element_text(page->body, "page-info").find(c.info), std::string::npos) << webkit::element_text(page->body, "page-info");
  }
}

TEST_F(Records, ARecordOpensOnItsPageWithItsNeighbours) {
  // A record in the middle is needed so that both neighbours exist. At the default 20 rows a page,
  // index 47 lies on the third page, which holds indexes 40 to 59.
  long long n = nodes[47];
  auto page = browser->get("/table/nodes?record=" + std::to_string(n) + "&search=1");
  ASSERT_EQ(page->status, 200);
  auto rows = row_numbers(page->body);
  EXPECT_NE(std::find(rows.begin(), rows.end(), n), rows.end());
  EXPECT_EQ(webkit::input_value(page->body, "original"), std::to_string(n));
  EXPECT_NE(page->body.find("id=\"previous\" rel=\"prev\" href=\"/table/nodes?record=" + std::to_string(nodes[46]) + "\""), std::string::npos);
  EXPECT_NE(page->body.find("id=\"next\" rel=\"next\" href=\"/table/nodes?record=" + std::to_string(nodes[48]) + "\""), std::string::npos);
  // The first record has no previous one, the last no next one.
  auto first = browser->get("/table/nodes?record=" + std::to_string(nodes.front()));
  EXPECT_EQ(first->body.find("id=\"previous\""), std::string::npos);
  // A page of 500 takes in the whole table, so its last record is the one with the highest number.
  auto last = browser->get("/table/nodes?record=" + std::to_string(open().list("nodes", 1, 500).records.back().number));
  EXPECT_EQ(last->body.find("id=\"next\""), std::string::npos);
}

TEST_F(Records, ASearchForAMissingRecordSaysSo) {
  // The four cases are a number not in the table, text, an empty value, and a number too large for
  // 64 bits. All must end as "not found" and none as a server error.
  for (const char* query : {"?record=11&search=1", "?record=abc&search=1", "?record=&search=1", "?record=99999999999999999999"}) {
    auto page = browser->get(std::string("/table/nodes") + query);
    EXPECT_EQ(page->status, 404) << query;
    EXPECT_NE(page->body.find("не найдена"), std::string::npos) << query;
  }
}

// Takes one write all the way round: form, database, redirect and the page it leads to.
TEST_F(Records, WriteStoresTheFormAndShowsIt) {
  long long n = nodes[3];
  auto before = open().get("nodes", n);
  auto form = form_of("nodes", n);
  set(form, "x", "1234");
  set(form, "name", "Колодец <№ 5> & \"К\"");
  // The server picks the action by the name of the button sent, so a form needs write, cancel or
  // delete added before it is posted.
  form.emplace("write", "1");
  auto result = browser->post("/table/nodes", form);
  ASSERT_EQ(result->status, 303);
  // The redirect makes the browser load the record with a GET, so that reloading the page does not
  // post the form again; written tells that page to confirm the write.
  EXPECT_EQ(result->get_header_value("Location"), "/table/nodes?record=" + std::to_string(n) + "&written=" + std::to_string(n));
  auto after = open().get("nodes", n);
  EXPECT_EQ(after->fields.at("x"), "1234");
  EXPECT_EQ(after->fields.at("name"), "Колодец <№ 5> & \"К\"");
  // Each write must give the record a new version, since that is how a form opened earlier is
  // recognised as stale.
  EXPECT_NE(after->version, before->version);
  auto shown = browser->get(result->get_header_value("Location"));
  // The name is stored exactly as typed and escaped only on output, so its quotes and brackets
  // cannot end the value attribute.
  EXPECT_NE(shown->body.find("value=\"Колодец &lt;№ 5&gt; &amp; &quot;К&quot;\""), std::string::npos);
  EXPECT_NE(shown->body.find("записана"), std::string::npos);
}

// A number typed with a decimal comma, as Russian users type it, is the
// number: the form follows the one rule of the core.
// So are digits grouped by a space or a no-break space ("1 200,5").
TEST_F(Records, ANumberTypedWithADecimalCommaIsWritten) {
  auto sections = open().list("sections", 1, 1);
  ASSERT_FALSE(sections.records.empty());
  const long long n = sections.records.front().number;
  for (const auto& [typed, stored] : {std::pair{" 300,5 ", "300.5"}, std::pair{"1 200,5", "1200.5"},
                                      std::pair{"12\u00A0345", "12345"}}) {
    // The form is loaded anew for each value, because the write before it changed the version and
    // an older form would be refused.
    auto form = form_of("sections", n);
    set(form, "length_m", typed);
    form.emplace("write", "1");
    ASSERT_EQ(browser->post("/table/sections", form)->status, 303) << typed;
    EXPECT_EQ(open().get("sections", n)->fields.at("length_m"), stored) << typed;
  }
  // A space is accepted only as a separator of thousands: "1 200,5" has three digits after it, "1
  // 20,5" has two and is refused rather than read as 120.5.
  auto form = form_of("sections", n);
  set(form, "length_m", "1 20,5");
  form.emplace("write", "1");
  auto refused = browser->post("/table/sections", form);
  EXPECT_EQ(refused->status, 422);
  EXPECT_NE(refused->body.find("по три цифры"), std::string::npos) << refused->body;
}

// Each case spoils one field of an otherwise valid form, then checks the message, the kept input
// and the untouched record.
TEST_F(Records, ARefusedWriteChangesNothingAndSaysWhyBesideTheField) {
  long long n = nodes[4];
  const struct {
    const char* what;
    const char* column;
    const char* value;
    const char* error_field;  // where the message stands
  } cases[] = {
      {"not a number", "x", "abc", "x"},
      {"a required field left empty", "y", "", "y"},
      {"the record number changed", "number", "77777", "number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = open().get("nodes", n);
    auto form = form_of("nodes", n);
    set(form, c.column, c.value);
    form.emplace("write", "1");
    auto result = browser->post("/table/nodes", form);
    ASSERT_EQ(result->status, 422);
    // The message element is named after the column with e- in front, which shows that the error
    // stands beside the right field.
    EXPECT_NE(result->body.find("id=\"e-" + std::string(c.error_field) + "\""), std::string::npos) << result->body;
    // The form keeps what the user typed.
    EXPECT_EQ(webkit::input_value(result->body, c.column), c.value);
    auto after = open().get("nodes", n);
    EXPECT_EQ(after->fields, before->fields);
    EXPECT_EQ(after->version, before->version);
    // Matters for the changed number: the write must neither rename the record nor create a second
    // one under 77777.
    EXPECT_FALSE(open().get("nodes", 77777));
  }
}

// Both forms start from the same version, so whichever is posted second is stale.
TEST_F(Records, TheSecondOfTwoWritersIsRefusedInsteadOfOverwriting) {
  long long n = nodes[6];
  Browser other(live->port());
  auto mine = form_of("nodes", n);
  auto page = other.get("/table/nodes?record=" + std::to_string(n));
  // The copy is made before mine is changed, so both carry the same version; only the token is
  // replaced, as it belongs to the other browser's session.
  httplib::Params theirs = mine;
  set(theirs, "csrf", other.token());
  set(mine, "x", "111");
  mine.emplace("write", "1");
  ASSERT_EQ(browser->post("/table/nodes", mine)->status, 303);
  set(theirs, "x", "222");
  theirs.emplace("write", "1");
  auto refused = other.post("/table/nodes", theirs);
  EXPECT_EQ(refused->status, 422);
  // The first writer's 111 must survive; 222 here would mean that the later write silently
  // replaced it.
  EXPECT_EQ(open().get("nodes", n)->fields.at("x"), "111");
}

// The refused writer's screen: what is stored now beside what was typed,
// the typed values kept, and the stored version in the form, so that its
// next write goes over the newer record; a third writer in between is
// refused again. A record deleted meanwhile is written anew.
TEST_F(Records, ARefusedWriterSeesBothVersionsAndMayWriteOverKnowingly) {
  long long n = nodes[7];
  Browser other(live->port());
  auto mine = form_of("nodes", n);
  // Opens a page in the second browser first, so that its posts have a session to belong to.
  other.get("/table/nodes?record=" + std::to_string(n));
  // Reads the current version from the database right before posting, so this write is accepted
  // each time and leaves the first browser's form out of date.
  auto write_theirs = [&](const std::string& x) {
    auto record = open().get("nodes", n);
    httplib::Params theirs{{"write", "1"}, {"version", std::to_string(record->version)}, {"original", std::to_string(n)}};
    for (const auto& [k, v] : record->fields) theirs.emplace(k, k == "x" ? x : v);
    ASSERT_EQ(other.post("/table/nodes", theirs)->status, 303);
  };
  write_theirs("111");
  set(mine, "x", "333");
  set(mine, "name", "правка из первой вкладки");
  mine.emplace("write", "1");
  auto refused = browser->post("/table/nodes", mine);
  ASSERT_EQ(refused->status, 422);
  EXPECT_NE(refused->body.find("id=\"conflict\""), std::string::npos);
  // The conflict table sets the database's 111 beside the 333 still waiting in the form.
  EXPECT_NE(refused->body.find("<td class=\"stored\">111</td><td class=\"typed\">333</td>"), std::string::npos);
  EXPECT_EQ(webkit::input_value(refused->body, "x"), "333") << "the typed value is kept";
  EXPECT_EQ(webkit::input_value(refused->body, "name"), "правка из первой вкладки");
  // The refused page already carries the new version. Posting it again is thus a deliberate
  // overwrite, which succeeds unless yet another write comes first.
  EXPECT_EQ(webkit::input_value(refused->body, "version"), std::to_string(open().get("nodes", n)->version));
  EXPECT_EQ(open().get("nodes", n)->fields.at("x"), "111");

  // The refused page's form, posted as it stands.
  auto again_of = [&](const std::string& body) {
    // Rebuilds the form from the refused page's HTML; the record read from the database gives only
    // the names of the columns.
    httplib::Params p{{"write", "1"}, {"version", webkit::input_value(body, "version")}, {"original", webkit::input_value(body, "original")}};
    auto record = open().get("nodes", n);
    for (const auto& [k, v] : record->fields) p.emplace(k, webkit::input_value(body, k));
    return p;
  };
  auto second = again_of(refused->body);
  write_theirs("444");  // a third write comes between
  auto refused_again = browser->post("/table/nodes", second);
  // The second form held the version of the 111 write, so the 444 write made it stale in turn.
  ASSERT_EQ(refused_again->status, 422);
  EXPECT_NE(refused_again->body.find("<td class=\"stored\">444</td><td class=\"typed\">333</td>"), std::string::npos);
  // This form comes from the latest refusal and carries the version of the 444 write, so 333 now
  // replaces 444.
  auto written = browser->post("/table/nodes", again_of(refused_again->body));
  ASSERT_EQ(written->status, 303);
  EXPECT_EQ(open().get("nodes", n)->fields.at("x"), "333");
  EXPECT_EQ(open().get("nodes", n)->fields.at("name"), "правка из первой вкладки");

  // Deleted meanwhile: the form becomes a new record with the typed values.
  long long c = 5;
  // The form has to be taken before the record is removed, since its page can no longer be opened
  // afterwards.
  auto consumer = form_of("consumers", c);
  open().remove("consumers", c, std::nullopt);
  set(consumer, "name", "вернули");
  consumer.emplace("write", "1");
  auto gone = browser->post("/table/consumers", consumer);
  ASSERT_EQ(gone->status, 422);
  EXPECT_NE(gone->body.find("удалена другим пользователем"), std::string::npos);
  // An empty version marks the form as a new record: there is no stored one left to compare it
  // with.
  EXPECT_EQ(webkit::input_value(gone->body, "version"), "");
  httplib::Params anew{{"write", "1"}, {"version", ""}, {"original", webkit::input_value(gone->body, "original")}};
  // The column names come from the table's definition here, because the record that supplied them
  // elsewhere no longer exists.
  for (const auto& column : netdesk::find_table("consumers")->columns) {
    anew.emplace(std::string(column.name), webkit::input_value(gone->body, std::string(column.name)));
  }
  ASSERT_EQ(browser->post("/table/consumers", anew)->status, 303);
  EXPECT_EQ(open().get("consumers", c)->fields.at("name"), "вернули");
}

// The changed x travels with the form, but the cancel button makes the server ignore it and
// redirect to the stored record.
TEST_F(Records, CancelGoesBackToWhatIsStored) {
  long long n = nodes[8];
  auto before = open().get("nodes", n);
  auto form = form_of("nodes", n);
  set(form, "x", "999");
  form.emplace("cancel", "1");
  auto result = browser->post("/table/nodes", form);
  ASSERT_EQ(result->status, 303);
  EXPECT_EQ(result->get_header_value("Location"), "/table/nodes?record=" + std::to_string(n));
  EXPECT_EQ(open().get("nodes", n)->fields, before->fields);
  auto shown = browser->get(result->get_header_value("Location"));
  EXPECT_EQ(webkit::input_value(shown->body, "x"), before->fields.at("x"));
}

// Deleting takes two posts: the first only returns a page with the question, the second carries
// confirm and removes the record.
TEST_F(Records, DeleteAsksFirstThenRemoves) {
  auto consumers = open().list("consumers", 1, 5).records;
  long long n = consumers.front().number;
  auto form = form_of("consumers", n);
  form.emplace("delete", "1");
  auto ask = browser->post("/table/consumers", form);
  ASSERT_EQ(ask->status, 200);
  EXPECT_NE(ask->body.find("id=\"confirm-delete\""), std::string::npos);
  EXPECT_TRUE(open().get("consumers", n)) << "asking removed the record";
  // The confirmation needs the number and the version but none of the fields; the version comes
  // from the question's own page.
  httplib::Params confirm{{"delete", "1"}, {"confirm", "1"}, {"original", std::to_string(n)},
                          {"version", webkit::input_value(ask->body, "version")}};
  auto done = browser->post("/table/consumers", confirm);
  ASSERT_EQ(done->status, 303);
  EXPECT_FALSE(open().get("consumers", n));
  auto shown = browser->get(done->get_header_value("Location"));
  EXPECT_NE(shown->body.find("удалена"), std::string::npos);
}

TEST_F(Records, ADeleteOfARecordInUseIsRefusedWithTheReason) {
  long long n = nodes[0];  // the source's node, with sections
  auto form = form_of("nodes", n);
  httplib::Params confirm{{"delete", "1"}, {"confirm", "1"}, {"original", std::to_string(n)}, {"version", webkit::input_value(browser->get("/table/nodes?record=" + std::to_string(n))->body, "version")}};
  auto refused = browser->post("/table/nodes", confirm);
  // A record that others refer to is a conflict with the stored data and gets 409, while the
  // refused writes above get 422 with their form.
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(refused->body.find("не удалена"), std::string::npos);
  // The first and the last occurrence are at the same place only when the text appears exactly
  // once.
  EXPECT_EQ(refused->body.find("не удалена"), refused->body.rfind("не удалена")) << "said once";
  EXPECT_TRUE(open().get("nodes", n));
}

// The pressure class is shown in Russian beside the CSV word, in the form and
// the list, and a form may give it in Russian; it is stored as the CSV word.
TEST_F(Records, TheCategoryIsShownAndTakenInRussian) {
  auto page = browser->get("/table/general?record=1");
  ASSERT_EQ(page->status, 200);
  for (const char* option : {">низкое (low)</option>", ">среднее (medium)</option>", ">высокое (high)</option>"})
    EXPECT_NE(page->body.find(option), std::string::npos) << option;
  auto form = form_of("general", 1);
  set(form, "category", "высокое");
  form.emplace("write", "1");
  auto result = browser->post("/table/general", form);
  ASSERT_EQ(result->status, 303) << result->body;
  // The Russian word is only another way to enter the value; the database keeps the word that the
  // CSV files use.
  EXPECT_EQ(open().get("general", 1)->fields.at("category"), "high");
  EXPECT_NE(browser->get("/table/general")->body.find("<td>высокое (high)</td>"), std::string::npos);
}

TEST_F(Records, ANewRecordIsInsertedAndATakenNumberRefused) {
  browser->get("/table/districts?new=1");
  // Empty version and original fields mean that no stored record stands behind the form, so the
  // write is an insertion.
  httplib::Params fresh{{"write", "1"}, {"version", ""}, {"original", ""}, {"number", "9"}, {"name", "Новый"}};
  ASSERT_EQ(browser->post("/table/districts", fresh)->status, 303);
  EXPECT_EQ(open().get("districts", 9)->fields.at("name"), "Новый");
  // With original empty, number 1 is taken as a new record's number. It must be refused as taken
  // and not treated as an edit of district 1, whose name stays as it was.
  httplib::Params taken{{"write", "1"}, {"version", ""}, {"original", ""}, {"number", "1"}, {"name", "Захват"}};
  EXPECT_EQ(browser->post("/table/districts", taken)->status, 422);
  EXPECT_EQ(open().get("districts", 1)->fields.at("name"), "Центр");
}

TEST_F(Records, EveryTableHasItsScreenWithInputsNamedAsTheCsvColumns) {
  // The loop follows the core's own list of tables and columns, so one added there is checked here
  // without a change to the test.
  for (const auto& table : netdesk::tables()) {
    auto page = browser->get("/table/" + std::string(table.name));
    ASSERT_EQ(page->status, 200) << table.name;
    for (const auto& column : table.columns) {
      EXPECT_NE(page->body.find("name=\"" + std::string(column.name) + "\""), std::string::npos) << table.name << "." << column.name;
    }
    for (const char* control : {"write", "cancel", "search"}) {
      EXPECT_NE(page->body.find("name=\"" + std::string(control) + "\""), std::string::npos) << table.name << " " << control;
    }
  }
  // The general data are one record: no new record, no delete.
  auto general = browser->get("/table/general")->body;
  EXPECT_EQ(general.find("id=\"new\""), std::string::npos);
  EXPECT_EQ(general.find("name=\"delete\""), std::string::npos);
  EXPECT_NE(browser->get("/table/nodes")->body.find("name=\"delete\""), std::string::npos);
  // An unknown table name and an empty one both end in 404.
  EXPECT_EQ(browser->get("/table/nothing")->status, 404);
  EXPECT_EQ(browser->get("/table/")->status, 404);
}

}  // namespace
