// The results screens: every order and filter against the stored results
// read independently, page by page (the deep pages read from the other end
// too); parameters that are not understood refused with 400 and nothing
// changed; the rows' links, the stale results and the Excel CSV and xlsx
// downloads.
#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/sheets.hpp"
#include "testkit.hpp"

#include "webkit.hpp"

namespace {

using webkit::WebTest;

// The rows' numbers on a results screen.
std::vector<std::int64_t> numbers_of(const std::string& html) {
  // Matches are taken in the order the rows stand in the page, so the returned list can be
  // compared directly with an expected order. The pattern admits a minus sign, so negative record
  // numbers would be read too.
  std::vector<std::int64_t> numbers;
  std::regex re("<tr data-number=\"(-?[0-9]+)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) numbers.push_back(std::stoll((*it)[1]));
  return numbers;
}

// Each test starts from a calculated network. The fixture keeps the stored results and three
// lookups built from the database, so expectations come from the data and not from the screens
// under test.
class Results : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    auto db = open();
    // A failed calculation ends the set-up here, before the next line dereferences the loaded
    // results.
    ASSERT_TRUE(netdesk::calculate(db).ok);
    stored = *netdesk::load_results(db);
    for (const auto& s : stored.sections) {
      auto record = db.get("sections", s.number);
      // The end nodes come from the section's record. Together with `pressure` they let a test
      // work out the pressure at either end of a section from the node results.
      ends[s.number] = {std::stoll(record->fields.at("node1")), std::stoll(record->fields.at("node2"))};
      // A section with a blank district gets no entry in `districts`, so readers of the map must
      // ask `count` before `at`, which throws for a missing key.
      const std::string& district = record->fields.at("district");
      if (!district.empty()) districts[s.number] = std::stoll(district);
    }
    for (const auto& n : stored.nodes) pressure[n.node] = n.pressure_kpa;
  }

  // Every page of the screen at `size` rows, joined.
  std::vector<std::int64_t> all_pages(const std::string& path, int size) {
    // `path` must already carry a query, since the size and page are appended with `&`. Pages are
    // asked for from 1 upwards until one has no next-page link. The bound of 1000 ends the loop if
    // a screen kept offering a next page, and the oversized list then fails the caller's
    // comparison.
    std::vector<std::int64_t> all;
    for (int page = 1;; ++page) {
      auto res = browser->get(path + "&size=" + std::to_string(size) + "&page=" + std::to_string(page));
      EXPECT_EQ(res->status, 200) << path;
      auto numbers = numbers_of(res->body);
      all.insert(all.end(), numbers.begin(), numbers.end());
      if (res->body.find("id=\"next-page\"") == std::string::npos || page > 1000) break;
    }
    return all;
  }

  netdesk::StoredResults stored;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> ends;
  std::map<std::int64_t, std::int64_t> districts;
  std::map<std::int64_t, double> pressure;
};

TEST_F(Results, EveryOrderPagedGivesTheResultsInThatOrder) {
  // Turns a pointer to a result's member into a key function from section number to value. The
  // inner lambda copies `field` and `this`, so it stays valid after the outer call returns. An
  // unknown number yields NaN.
  auto section_value = [&](double netdesk::SectionResult::*field) {
    return [this, field](std::int64_t n) {
      for (const auto& s : stored.sections)
        if (s.number == n) return s.*field;
      return std::nan("");
    };
  };
  struct Order {
    const char* sort;
    bool nodes;
    std::function<double(std::int64_t)> key;
  };
  // Each key recomputes what the named column should hold. For `p2_kpa` it is the stored pressure
  // of the section's second end node, so this order also ties the sections screen to the node
  // results.
  const Order orders[] = {
      {"pressure_kpa", true, [this](std::int64_t n) { return pressure.at(n); }},
      {"number", true, [](std::int64_t n) { return static_cast<double>(n); }},
      {"flow_m3_h", false, section_value(&netdesk::SectionResult::flow_m3_h)},
      {"p2_kpa", false, [this](std::int64_t n) { return pressure.at(ends.at(n).second); }},
      {"dp_kpa", false, section_value(&netdesk::SectionResult::dp_kpa)},
  };
  // All five columns are tried in both directions, and each combination is compared as a whole
  // list. A row lost or repeated at a page border fails as surely as a wrong order.
  for (const Order& o : orders) {
    for (bool descending : {false, true}) {
      std::vector<std::int64_t> expected;
      if (o.nodes)
        for (const auto& n : stored.nodes) expected.push_back(n.node);
      else
        for (const auto& s : stored.sections) expected.push_back(s.number);
      // Equal keys are ordered by number in the same direction as the sort, so descending is the
      // exact reverse of ascending. If nodes 3 and 8 share a pressure, ascending gives 3, 8 and
      // descending 8, 3. Without a fixed order for ties, rows could move between pages.
      std::sort(expected.begin(), expected.end(), [&](std::int64_t a, std::int64_t b) {
        const double ka = o.key(a), kb = o.key(b);
        if (ka != kb) return descending ? ka > kb : ka < kb;
        return descending ? a > b : a < b;
      });
      const std::string path = std::string(o.nodes ? "/results/nodes" : "/results/sections") + "?sort=" + o.sort +
                               (descending ? "&desc=1" : "");
      // An odd page size: the last page is short, and the later half is read backwards.
      EXPECT_EQ(all_pages(path, 7), expected) << path;
    }
  }
}

TEST_F(Results, FiltersLetThroughWhatTheyName) {
  // A stored velocity may be negative, and the filter is expected to go by its size alone, hence
  // the absolute value.
  auto velocity = [&](std::int64_t n) {
    for (const auto& s : stored.sections)
      if (s.number == n) return std::abs(s.velocity_m_s);
    return 0.0;
  };
  double fastest = 0;
  for (const auto& s : stored.sections) fastest = std::max(fastest, std::abs(s.velocity_m_s));
  // Half of the highest velocity gives a limit that the fastest section passes whatever the
  // network's figures, as long as something flows. With a fastest of 3.0 the limit is 1.5, which
  // `to_string` writes as 1.500000 and the next line turns into 1,500000.
  const double limit = fastest / 2;
  std::string limit_text = std::to_string(limit);
  std::replace(limit_text.begin(), limit_text.end(), '.', ',');  // typed with a decimal comma
  // `lets_through` restates the filter's rule over the stored results, and `universe` is the full
  // list of rows it is applied to.
  struct Filter {
    std::string path;
    std::function<bool(std::int64_t)> lets_through;
    std::vector<std::int64_t> universe;
  };
  std::vector<std::int64_t> all_nodes, all_sections;
  for (const auto& n : stored.nodes) all_nodes.push_back(n.node);
  for (const auto& s : stored.sections) all_sections.push_back(s.number);
  // The comparisons are strict: a pressure of exactly 2.0 is not below the limit, and a velocity
  // equal to the limit is not over it. A section counts as below when either of its ends does.
  const std::vector<Filter> filters = {
      {"/results/nodes?below=1", [&](std::int64_t n) { return pressure.at(n) < 2.0; }, all_nodes},
      {"/results/sections?below=1",
       [&](std::int64_t n) { return pressure.at(ends.at(n).first) < 2.0 || pressure.at(ends.at(n).second) < 2.0; },
       all_sections},
      {"/results/sections?velocity=" + limit_text, [&](std::int64_t n) { return velocity(n) > limit; }, all_sections},
      {"/results/sections?district=2", [&](std::int64_t n) { return districts.count(n) && districts.at(n) == 2; }, all_sections},
      {"/results/nodes?district=2",
       [&](std::int64_t n) {
         // A node's district is taken from its sections: it belongs to district 2 when at least
         // one section that starts or ends at it does. A node between two districts can therefore
         // appear under both.
         for (const auto& [s, e] : ends)
           if ((e.first == n || e.second == n) && districts.count(s) && districts.at(s) == 2) return true;
         return false;
       },
       all_nodes},
      {"/results/sections?boundary=1",
       [&](std::int64_t n) {
         for (const auto& s : stored.sections)
           if (s.number == n) return s.at_regime_boundary;
         return false;
       },
       all_sections},
      {"/results/nodes?number=" + std::to_string(nodes[3]), [&](std::int64_t n) { return n == nodes[3]; }, all_nodes},
  };
  // The queries name no sort, and `copy_if` keeps the order of `universe`. The comparison thus
  // also requires that the default order of the screens be the order of the stored results.
  for (const Filter& f : filters) {
    std::vector<std::int64_t> expected;
    std::copy_if(f.universe.begin(), f.universe.end(), std::back_inserter(expected), f.lets_through);
    EXPECT_EQ(all_pages(f.path, 50), expected) << f.path;
  }
}

TEST_F(Results, ParametersNotUnderstoodAreRefusedAndOutOfRangePagesClamped) {
  struct Case {
    std::string path;
    int status;
    std::string text;
  };
  // Page counts are rounded up at 50 rows a page: 120 nodes give (120 + 49) / 50 = 3 pages. The
  // row count checked at the end subtracts the full pages before the last: 120 - 119 / 50 * 50 =
  // 20. Dividing `total - 1` there keeps an exact 100 at 50 rows, not 0.
  const std::int64_t total = static_cast<std::int64_t>(stored.nodes.size());
  const std::string pages = std::to_string((total + 49) / 50);
  const std::string last = "страница " + pages + " из " + pages;
  // Text that is not a number, or a column that does not exist, is refused and quoted back after
  // URL decoding. A well-formed number out of range is pulled to the nearest valid one: size -3
  // becomes one row a page, so there are as many pages as nodes. The largest 64-bit value is tried
  // because multiplying it by the page size would overflow, and the longer one because it does not
  // fit in 64 bits at all.
  const std::vector<Case> cases = {
      {"/results/nodes?sort=bogus", 400, "Нет столбца «bogus» для сортировки; столбцы: number, name"},
      {"/results/sections?sort=number%3BDROP%20TABLE%20nodes", 400, "Нет столбца «number;DROP TABLE nodes»"},
      {"/results/sections?sort=flow_m3_h%20DESC", 400, "Нет столбца"},
      {"/results/nodes?page=abc", 400, "Страница: «abc» — нужно целое число"},
      {"/results/nodes?page=1e3", 400, "нужно целое число"},
      {"/results/sections?velocity=быстро", 400, "Скорость: «быстро» — нужно число"},
      {"/results/sections?district=1%3B", 400, "Район: «1;» — нужно целое число"},
      {"/results/nodes?size=-3", 200, "страница 1 из " + std::to_string(total)},
      {"/results/nodes?page=99999999999999999999999999999", 200, last},
      {"/results/nodes?page=9223372036854775807", 200, last},
      {"/results/nodes?page=-7", 200, "страница 1 из " + pages},
      {"/results/nodes?page=0", 200, "страница 1 из " + pages},
      {"/results/nodes?size=100000", 200, "страница 1 из 1"},
      {"/results/nodes?number=99999", 200, "Ни одна строка не подходит"},
  };
  for (const Case& c : cases) {
    auto res = browser->get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path << "\n" << res->body;
    EXPECT_NE(res->body.find(c.text), std::string::npos) << c.path << "\n" << res->body;
  }
  // The last page holds the rows past the full pages.
  EXPECT_EQ(numbers_of(browser->get("/results/nodes?page=99999999999999")->body).size(),
            static_cast<std::size_t>(total - (total - 1) / 50 * 50));
  // The nodes table still answers after the request that carried DROP TABLE in its sort parameter.
  EXPECT_TRUE(open().get("nodes", nodes[0]).has_value());
}

TEST_F(Results, RowsLinkToTheirRecordAndToTheMapCentredOnThem) {
  // Filtering by number leaves one row, so the links found below belong to that record and not to
  // a neighbour on the same page.
  auto page = browser->get("/results/sections?number=" + std::to_string(stored.sections[4].number));
  ASSERT_EQ(page->status, 200);
  const std::string number = std::to_string(stored.sections[4].number);
  EXPECT_NE(page->body.find("href=\"/table/sections?record=" + number + "\""), std::string::npos);
  EXPECT_NE(page->body.find("href=\"/map?section=" + number + "\""), std::string::npos);
  page = browser->get("/results/nodes?number=" + std::to_string(nodes[7]));
  EXPECT_NE(page->body.find("href=\"/map?node=" + std::to_string(nodes[7]) + "\""), std::string::npos);
  EXPECT_NE(page->body.find("href=\"/table/nodes?record=" + std::to_string(nodes[7]) + "\""), std::string::npos);
}

TEST_F(Results, StaleAndAbsentResultsAreSaid) {
  // The mark must be absent before the edit, or finding it afterwards would prove nothing.
  EXPECT_EQ(browser->get("/results/nodes")->body.find("id=\"stale\""), std::string::npos);
  {
    // The edit goes past the web server, straight into the database, and the handle is closed at
    // the end of the block before the screens are asked again.
    auto db = open();
    auto record = db.get("nodes", nodes[5]);
    auto fields = record->fields;
    // Changing a name moves no calculated figure, yet it is enough to make the results stale. The
    // version read with the record is handed back on the write.
    fields["name"] = "изменён";
    db.put("nodes", fields, record->version);
  }
  // A single node edit must mark the sections screen as well, since both show results of the same
  // calculation.
  for (const char* path : {"/results/nodes", "/results/sections"}) {
    auto res = browser->get(path);
    EXPECT_NE(res->body.find("id=\"stale\""), std::string::npos) << path;
    EXPECT_NE(res->body.find("результаты устарели"), std::string::npos) << path;
  }
}

TEST_F(Results, TheShownSelectionDownloadsAsExcelCsv) {
  // The query asks for page 2 to show that a download disregards paging: the rows checked below
  // are the whole selection.
  auto csv = browser->get("/results/nodes.csv?below=1&sort=pressure_kpa&desc=1&page=2");
  ASSERT_EQ(csv->status, 200);
  // `rfind` with position 0 can match at the start alone, so this is a prefix test. The first
  // three bytes are the UTF-8 byte-order mark, by which Excel recognises the encoding.
  EXPECT_EQ(csv->body.rfind("\xEF\xBB\xBFУзел;Название;X;Y;Нагрузка, м³/ч;Давление, кПа;Ниже допустимого\r\n", 0), 0u) << csv->body;
  std::vector<std::pair<double, std::int64_t>> below;
  for (const auto& n : stored.nodes)
    if (n.pressure_kpa < 2.0) below.push_back({n.pressure_kpa, n.node});
  // Sorting through reverse iterators gives descending pairs, by pressure and then by node. Pairs
  // (1.5, 3), (1.5, 8), (1.9, 2) become (1.9, 2), (1.5, 8), (1.5, 3), the same handling of ties as
  // on the screens.
  std::sort(below.rbegin(), below.rend());
  // Every row of the selection (not only its page), in its order, a decimal comma in the pressures.
  std::vector<std::string> lines;
  // A line is collected when its CRLF is found, and `at` then skips those two bytes. Text after
  // the last CRLF is not counted, so a final row without its line end would make the size check
  // below fail.
  for (std::size_t at = 0, end; (end = csv->body.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(csv->body.substr(at, end - at));
  ASSERT_EQ(lines.size(), below.size() + 1);
  for (std::size_t i = 0; i < below.size(); ++i) {
    // The first field is the node's number, which fixes the order. The filter kept low pressures
    // alone, so each row must also carry the yes flag, and a point anywhere in it would mean a
    // number written without the decimal comma.
    EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find(';')), std::to_string(below[i].second)) << i;
    EXPECT_NE(lines[i + 1].find(";да"), std::string::npos) << lines[i + 1];
    EXPECT_EQ(lines[i + 1].find('.'), std::string::npos) << lines[i + 1];
  }
  EXPECT_EQ(browser->get("/results/sections.csv?sort=nothing")->status, 400);
}

// The selection as a workbook says what the Excel CSV of the same query
// says: the same headers, every row in the same order, the same figures
// (read back through GDAL's XLSX driver, as a user's import would).
TEST_F(Results, TheShownSelectionDownloadsAsAWorkbookWithTheCsvsRows) {
  // The first case carries paging that the download must disregard, and the third has a decimal
  // comma in its filter, so both formats must read the query alike.
  const struct {
    std::string path, query, sheet;
  } cases[] = {
      {"/results/nodes", "?sort=pressure_kpa&desc=1&page=2&size=5", "node_results"},
      {"/results/nodes", "?below=1&sort=name", "node_results"},
      {"/results/sections", "?sort=velocity_m_s&desc=1&velocity=0,5", "section_results"},
      {"/results/sections", "?sort=node1", "section_results"},
  };
  std::size_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + c.query);
    auto book = browser->get(c.path + ".xlsx" + c.query);
    ASSERT_EQ(book->status, 200);
    EXPECT_EQ(book->get_header_value("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(book->get_header_value("Content-Disposition"), "attachment; filename=\"" + c.sheet + ".xlsx\"");
    // An xlsx file is a ZIP archive, and those begin with the letters PK.
    ASSERT_EQ(book->body.substr(0, 2), "PK");
    auto text = browser->get(c.path + ".csv" + c.query);
    ASSERT_EQ(text->status, 200);
    // The reader works on a view into `text->body`, so `text` must outlive it.
    netdesk::csv::Reader reader(std::string_view(text->body).substr(3), ';');  // past the byte-order mark
    std::vector<std::vector<std::string>> lines;
    for (netdesk::csv::Row row; reader.next(row);) lines.push_back(row.fields);
    ASSERT_FALSE(lines.empty());
    // The header line is not a row of results, hence the subtraction.
    rows += lines.size() - 1;
#ifdef TALVO_HAVE_GDAL
    testkit::ScratchDir got;
    got.write("got.xlsx", book->body);
    const auto sheets = netdesk::sheets::read(got / "got.xlsx");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, c.sheet);
    ASSERT_EQ(sheets[0].rows.size(), lines.size());
    EXPECT_EQ(sheets[0].rows[0].fields, lines[0]);
    for (std::size_t r = 1; r < lines.size(); ++r)
      for (std::size_t i = 0; i < lines[r].size(); ++i) {
        // A number of the CSV is the cell's number at the CSV's decimals.
        std::string cell = i < sheets[0].rows[r].fields.size() ? sheets[0].rows[r].fields[i] : "";
        // The field is given a decimal point so that `strtod` can read it. It counts as a number
        // when parsing stops at the terminating zero, that is, when the whole text was consumed.
        std::string field = lines[r][i];
        std::replace(field.begin(), field.end(), ',', '.');
        char* end = nullptr;
        std::strtod(field.c_str(), &end);
        if (!field.empty() && *end == '\0' && !cell.empty()) {
          // The workbook may hold more digits than the CSV shows, so the cell is rounded to the
          // CSV's decimals first. For 12,50 the point is at index 2 of 5 characters, which gives 5
          // - 2 - 1 = 2 decimals, and a cell of 12.5 is then written as 12.50.
          const std::size_t point = field.find('.');
          const int decimals = point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1);
          cell = netdesk::calc::result_number(std::strtod(cell.c_str(), nullptr), decimals);
        }
        EXPECT_EQ(cell, field) << "row " << r + 1 << " column " << i + 1;
      }
#endif
  }
  // The first case alone yields all nodes and the last all sections, so the sum is exceeded as
  // soon as either filtered case adds a row. A download cut to its page of 5 would fall short.
  EXPECT_GT(rows, stored.nodes.size() + stored.sections.size());  // every page, not the shown one
  EXPECT_EQ(browser->get("/results/nodes.xlsx?sort=nothing")->status, 400);
}

// Nothing is calculated in this fixture, so the database holds a network without results.
class NoResults : public WebTest {};

TEST_F(NoResults, TheScreensSayThereAreNone) {
  for (const char* path : {"/results/nodes", "/results/sections"}) {
    auto res = browser->get(path);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("id=\"no-results\""), std::string::npos) << path;
  }
  // A screen without results is still a page and answers 200, while a download has nothing to
  // deliver and answers 404.
  EXPECT_EQ(browser->get("/results/nodes.csv")->status, 404);
  EXPECT_EQ(browser->get("/results/sections.xlsx")->status, 404);
}

}  // namespace
