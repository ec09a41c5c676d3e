// The results screens, /results/nodes and /results/sections: the stored
// results as paged tables, sorted by any column (?sort=COLUMN&desc=1),
// filtered (?below=1, ?velocity=LIMIT, ?boundary=1, ?district=N) and
// searched by number (?number=N); each row links to its record and to the
// map centred on it; what a screen shows downloads as Excel CSV
// (/results/nodes.csv?same query) and as a workbook (/results/nodes.xlsx). Everything is read through the core's
// result pages, one page of SQL at a time.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "netdesk/calc/export.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/result_pages.hpp"
#include "netdesk/core/values.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/downloads.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

// Used when the request has no size or an empty one.
constexpr int kDefaultSize = 50;
// query_of clamps a requested size to 1..500: size=10000 gives 500 and size=0 gives 1. A request
// therefore cannot reach the 0 that selection sets itself to get the rows unpaged.
constexpr int kMaxSize = 500;

// What differs between the two screens as data; the handlers take a Screen and branch on kind for
// the rest. The views do not own their text, so they must refer to something that outlives the
// Screen, as the string literals below do.
struct Screen {
  ResultKind kind;
  std::string_view path;   // "/results/nodes"
  std::string_view title;
  std::string_view table;  // the record screen of a row
  std::string_view map;    // the map's parameter that centres it on a row
};

constexpr Screen kNodes{ResultKind::Nodes, "/results/nodes", "Результаты: узлы", "nodes", "node"};
constexpr Screen kSections{ResultKind::Sections, "/results/sections", "Результаты: участки", "sections", "section"};

// A request's parameters that were not understood: 400 with what is wrong.
struct BadParameter {
  // Written without the closing full stop: show and selection add it when they put the text on a
  // page.
  std::string message;
};

// A whole number parameter, or nothing; text that is not one is refused.
std::optional<std::int64_t> whole(const Exchange& ex, const char* name, const char* label) {
  auto text = ex.field(name);
  // An empty field counts as absent, because the filter form submits its text inputs even when
  // nothing was typed in them. Without this, pressing the button with a blank number would be
  // refused.
  if (!text || text->empty()) return std::nullopt;
  auto n = ex.number(name);
  if (!n) throw BadParameter{std::string(label) + ": «" + *text + "» — нужно целое число"};
  return *n;
}

// A page number: any whole number is taken, one past either end is the
// nearest page (an enormous one too); text that is not one is refused.
std::int64_t page_number(const Exchange& ex) {
  auto text = ex.field("page");
  if (!text || text->empty()) return 1;
  // The search starts after a leading minus, so "-5" passes as a whole number while "5a" and "1-2"
  // do not. A lone "-" has no wrong character either, hence the separate check on the length.
  std::size_t digits = text->find_first_not_of("0123456789", (*text)[0] == '-' ? 1 : 0);
  if (digits != std::string::npos || text->size() == ((*text)[0] == '-' ? 1u : 0u))
    throw BadParameter{"Страница: «" + *text + "» — нужно целое число"};
  // Any negative number lies before the first page, so its digits need not be converted.
  if ((*text)[0] == '-') return 1;
  // Longer text could overflow stoll, which would throw out_of_range instead of giving a page. Up
  // to 15 digits fit easily in 64 bits; half the maximum stands for "past the end" and leaves room
  // for adding to it.
  if (text->size() > 15) return std::numeric_limits<std::int64_t>::max() / 2;
  return std::stoll(*text);
}

// Turns the request into the query for result_page, throwing BadParameter at the first value it
// cannot read. Both show and selection call it inside a try for that reason, and a new caller must
// do the same.
ResultQuery query_of(const Exchange& ex, ResultKind kind) {
  ResultQuery q;
  std::string sort = ex.field("sort").value_or("number");
  if (sort.empty()) sort = "number";
  // The sort name comes from the address, so it is checked against the known columns of this kind
  // before it enters the query. The refusal lists the names that would be accepted.
  if (!find_result_column(kind, sort)) {
    std::string names;
    for (const ResultColumn& c : result_columns(kind)) {
      if (!names.empty()) names += ", ";
      names += c.name;
    }
    throw BadParameter{"Нет столбца «" + sort + "» для сортировки; столбцы: " + names};
  }
  q.sort = std::move(sort);
  q.descending = ex.field("desc").value_or("") == "1";
  q.page = page_number(ex);
  // The clamp works on the 64-bit value before the cast, so a huge size cannot wrap when narrowed
  // to int.
  q.size = static_cast<int>(std::clamp<std::int64_t>(whole(ex, "size", "Строк на странице").value_or(kDefaultSize), 1, kMaxSize));
  q.filter.below_minimum = ex.field("below").value_or("") == "1";
  // The boundary and velocity filters apply to sections; on the nodes screen the two parameters
  // are ignored rather than refused.
  q.filter.at_regime_boundary = kind == ResultKind::Sections && ex.field("boundary").value_or("") == "1";
  q.filter.district = whole(ex, "district", "Район");
  q.filter.number = whole(ex, "number", "Номер");
  if (auto v = ex.field("velocity"); v && !v->empty() && kind == ResultKind::Sections) {
    // Read as every number typed on the screens is (a decimal comma too).
    static constexpr Column kLimit{"velocity", ColumnType::Real, false, "Скорость", "м/с"};
    Value limit;
    // parse_field returns an error text, so empty means it succeeded. The kind is still checked,
    // since limit.real has a meaning only for a Real value, and infinity or NaN would make no
    // usable limit.
    if (!parse_field(kLimit, *v, limit).empty() || limit.kind != Value::Real || !std::isfinite(limit.real))
      throw BadParameter{"Скорость: «" + *v + "» — нужно число (м/с)"};
    q.filter.velocity_above = limit.real;
  }
  return q;
}

// The query's parameters as they stand in a link, with some of them changed.
std::string query_string(const Exchange& ex, std::initializer_list<std::pair<const char*, std::string>> changed) {
  // The fixed list sets the order of parameters in a link and drops anything else the request
  // carried. A name in changed that is missing here has no effect, so a new filter must be added
  // to this list to survive sorting and paging.
  static constexpr const char* kept[] = {"sort", "desc", "size", "below", "velocity", "boundary", "district", "number", "page"};
  std::string out;
  auto add = [&](std::string_view name, const std::string& value) {
    // Leaving out empty values is also how a caller removes a parameter: from ?sort=number&page=3,
    // changing page to "" gives ?sort=number. If nothing is left the result is empty, without a
    // bare "?".
    if (value.empty()) return;
    out += out.empty() ? '?' : '&';
    out.append(name).append("=").append(url_part(value));
  };
  for (const char* name : kept) {
    bool replaced = false;
    for (const auto& [n, v] : changed)
      if (std::string_view(n) == name) {
        add(name, v);
        replaced = true;
      }
    // An unchanged parameter is copied as the user sent it, not as query_of understood it. The
    // result has a plain "&", so callers escape it before placing it in an attribute.
    if (!replaced) add(name, ex.field(name).value_or(""));
  }
  return out;
}

// Gives plain text for both the HTML table and the CSV, which keeps their figures the same; the
// table escapes it afterwards. A null cell becomes empty text, so a missing value never shows as
// zero.
std::string cell_text(const ResultCell& cell, const ResultColumn& c) {
  if (cell.null) return "";
  switch (c.type) {
    case ResultColumn::Text: return cell.text;
    case ResultColumn::Flag: return cell.number != 0 ? "да" : "";
    case ResultColumn::Integer: return std::to_string(static_cast<std::int64_t>(cell.number));
    case ResultColumn::Real: {
      // A negative count of decimals means the quantity has no fixed precision, and the number is
      // then written by format_real.
      const int decimals = calc::result_decimals(c.quantity);
      return decimals >= 0 ? calc::result_number(cell.number, decimals) : format_real(cell.number);
    }
  }
  return "";
}

// Builds the heading links. They keep the filters and the page size, but clear the page, because a
// page number means nothing once the order changes.
std::string header(const Exchange& ex, const Screen& s, const ResultQuery& q) {
  std::string html = "<thead><tr>";
  for (const ResultColumn& c : result_columns(s.kind)) {
    const bool sorted = q.sort == c.name;
    // The direction the link asks for, not the current one. Clicking the column already sorted
    // ascending asks for desc=1; clicking it again, or any other column, asks for ascending.
    const bool next_desc = sorted && !q.descending;
    std::string label = esc(c.label) + (c.unit.empty() ? "" : ", " + esc(c.unit));
    std::string mark = sorted ? (q.descending ? " ▼" : " ▲") : "";
    std::string aria;  // appended: GCC 12 warns of the + chain (-Wstringop-overflow)
    if (sorted) aria.append(" aria-sort=\"").append(q.descending ? "descending" : "ascending").append("\"");
    html += "<th data-column=\"" + std::string(c.name) + "\"" + aria + "><a href=\"" + std::string(s.path) +
            esc(query_string(ex, {{"sort", std::string(c.name)}, {"desc", next_desc ? "1" : ""}, {"page", ""}})) +
            "\">" + label + mark + "</a></th>";
  }
  return html + "<th>Ссылки</th></tr></thead>";
}

// Relies on the cells standing in the same order as result_columns for this kind, since cells and
// columns are paired by index.
std::string row_html(const Screen& s, const std::vector<ResultCell>& row) {
  const auto columns = result_columns(s.kind);
  // Column 0 must stay the record's number: its text identifies the row and is the id in both
  // links.
  const std::string number = cell_text(row[0], columns[0]);
  // The position is fixed by hand: column 6 of the node results has to be the flag for pressure
  // below the minimum. Inserting or moving a column before it requires changing this index. A null
  // flag leaves the row unmarked.
  const bool below = s.kind == ResultKind::Nodes && !row[6].null && row[6].number != 0;
  std::string html = "<tr data-number=\"" + number + "\"" + (below ? " class=\"below-min\"" : "") + ">";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const bool numeric = columns[i].type == ResultColumn::Integer || columns[i].type == ResultColumn::Real;
    html += std::string("<td") + (numeric ? " class=\"num\"" : "") + ">" + esc(cell_text(row[i], columns[i])) + "</td>";
  }
  html += "<td><a class=\"record-link\" href=\"/table/" + std::string(s.table) + "?record=" + number +
          "\">запись</a> <a class=\"map-link\" href=\"/map?" + std::string(s.map) + "=" + number + "\">на карте</a></td>";
  return html + "</tr>";
}

// Submitting a GET form replaces the whole query string, so the current order travels in hidden
// inputs. The page is left out on purpose of the new filter: its results start from the first
// page.
std::string filter_form(const Exchange& ex, const Screen& s, const ResultQuery& q) {
  // Text inputs are refilled with what the user typed, while the checkboxes follow the parsed
  // query.
  auto value = [&](const char* name) { return esc(ex.field(name).value_or("")); };
  std::string html = "<form method=\"get\" action=\"" + std::string(s.path) + "\" class=\"filters\" id=\"filters\">";
  html += "<input type=\"hidden\" name=\"sort\" value=\"" + esc(q.sort) + "\">";
  if (q.descending) html += "<input type=\"hidden\" name=\"desc\" value=\"1\">";
  html += "<label>Номер <input type=\"text\" name=\"number\" id=\"f-number\" inputmode=\"numeric\" size=\"8\" value=\"" +
          value("number") + "\"></label>";
  html += std::string("<label><input type=\"checkbox\" name=\"below\" value=\"1\" id=\"f-below\"") +
          (q.filter.below_minimum ? " checked" : "") + "> " +
          (s.kind == ResultKind::Nodes ? "ниже допустимого давления" : "конец ниже допустимого давления") + "</label>";
  if (s.kind == ResultKind::Sections) {
    html += "<label>скорость больше <input type=\"text\" name=\"velocity\" id=\"f-velocity\" inputmode=\"decimal\" size=\"5\" value=\"" +
            value("velocity") + "\"> м/с</label>";
    html += std::string("<label><input type=\"checkbox\" name=\"boundary\" value=\"1\" id=\"f-boundary\"") +
            (q.filter.at_regime_boundary ? " checked" : "") + "> на границе режимов</label>";
  }
  html += "<label>район <input type=\"text\" name=\"district\" id=\"f-district\" inputmode=\"numeric\" size=\"5\" value=\"" +
          value("district") + "\"></label>";
  // The reset link carries no query at all, so it clears the sort order as well as the filters.
  html += "<button type=\"submit\" id=\"apply\">Показать</button> <a href=\"" + std::string(s.path) + "\">сбросить</a></form>\n";
  return html;
}

// Works from the page number result_page reports, not the one requested, so the links stay right
// when the request lay past the end. On page 2 of 3 both links appear; on a single page, neither.
std::string pager(const Exchange& ex, const Screen& s, const ResultPage& p) {
  std::string html = "<nav class=\"pager\" id=\"pager\">";
  auto link = [&](std::int64_t page, const char* id, const char* text) {
    html += "<a id=\"" + std::string(id) + "\" href=\"" + std::string(s.path) +
            esc(query_string(ex, {{"page", std::to_string(page)}})) + "\">" + text + "</a> ";
  };
  if (p.page > 1) link(p.page - 1, "previous-page", "← предыдущая");
  html += "<span id=\"page-info\">страница " + std::to_string(p.page) + " из " + std::to_string(p.pages) + ", строк " +
          std::to_string(p.total) + "</span> ";
  if (p.page < p.pages) link(p.page + 1, "next-page", "следующая →");
  return html + "</nav>\n";
}

// Answers in order of what can be shown: 400 for a bad parameter, then a hint to calculate when
// there are no results, then the table with its warnings.
void show(Exchange& ex, const Screen& s) {
  std::string body = "<p class=\"result-tabs\"><a href=\"/results/nodes\">Узлы</a> · <a href=\"/results/sections\">Участки</a></p>\n";
  ResultQuery q;
  ResultPage p;
  try {
    q = query_of(ex, s.kind);
    // The lease lives only inside the try block, so the connection is given back before any HTML
    // is built. Everything below must therefore work from p alone.
    auto db = ex.app.pool.lease();
    p = result_page(*db, s.kind, q);
  } catch (const BadParameter& bad) {
    body += message_box("error", bad.message + ".", "message");
    return send_page(ex, 400, s.title, body);
  }
  if (!p.present) {
    body += message_box("info", "Результатов нет: расчёт ещё не выполнялся. Выполните его на экране «Расчёт».", "no-results");
    body += "<p><a href=\"/calc\">Расчёт</a></p>";
    return send_page(ex, 200, s.title, body);
  }
  if (p.stale) body += stale_results_box();
  // Without this message an empty table would look like good news, although there is simply no
  // limit to compare the pressures with.
  if (q.filter.below_minimum && !p.min_pressure_kpa)
    body += message_box("warning", "Наименьшее допустимое давление не задано в общих данных: ниже него нет ни одного узла.", "no-minimum");
  body += filter_form(ex, s, q);
  body += pager(ex, s, p);
  body += "<table class=\"results\" id=\"results\">" + header(ex, s, q) + "<tbody>";
  for (const auto& row : p.rows) body += row_html(s, row);
  body += "</tbody></table>\n";
  // Different from the case above where p.present is false: results exist here, but the filter
  // matches none of them. The form stays on the page so that it can be changed.
  if (p.rows.empty()) body += message_box("info", "Ни одна строка не подходит под условия.", "empty");
  // The links keep the sort and filters and drop the page, since a download is not paged.
  body += "<p class=\"downloads\">Скачать показанное (все страницы): <a id=\"download-csv\" href=\"" + std::string(s.path) +
          ".csv" + esc(query_string(ex, {{"page", ""}})) + "\">CSV для Excel</a> · <a id=\"download-xlsx\" href=\"" +
          std::string(s.path) + ".xlsx" + esc(query_string(ex, {{"page", ""}})) + "\">книга Excel (.xlsx)</a></p>";
  send_page(ex, 200, s.title, body);
}

// Every row the screen's filter and order give; nothing when the request is
// answered already (a bad parameter, no results).
std::optional<ResultPage> selection(Exchange& ex, const Screen& s) {
  // Shares query_of with the screen, so a download has the same filter and order as the table it
  // was started from. A wrong page is still refused here, even though its value is then replaced.
  ResultQuery q;
  try {
    q = query_of(ex, s.kind);
  } catch (const BadParameter& bad) {
    send_message_page(ex, 400, s.title, bad.message + ".");
    return std::nullopt;
  }
  // Set after query_of, whose clamp would turn a 0 into 1. Size 0 asks result_page for all rows at
  // once instead of one page.
  q.size = 0;
  q.page = 1;
  auto db = ex.app.pool.lease();
  ResultPage p = result_page(*db, s.kind, q);
  if (!p.present) {
    // A download has nothing to deliver without results, so this is a 404, whereas the screen
    // answers 200 with a hint.
    send_message_page(ex, 404, s.title, "Результатов нет: расчёт ещё не выполнялся.");
    return std::nullopt;
  }
  return p;
}

std::string_view file_stem(const Screen& s) { return s.kind == ResultKind::Nodes ? "node_results" : "section_results"; }

// The selection as Russian Excel opens a CSV (UTF-8 with a byte-order mark,
// «;», decimal commas).
void download_csv(Exchange& ex, const Screen& s) {
  const std::optional<ResultPage> p = selection(ex, s);
  // selection has already written the answer, so the response must be left as it is.
  if (!p) return;
  std::vector<std::string> cells;
  for (const ResultColumn& c : result_columns(s.kind))
    cells.push_back(std::string(c.label) + (c.unit.empty() ? "" : ", " + std::string(c.unit)));
  // The heading line carries the units, as the table's headings do, because the cells hold bare
  // numbers.
  std::string text = csv::line(cells);
  for (const auto& row : p->rows) {
    cells.clear();
    // Walks the row in step with the columns; the pairing by position is the same as in row_html.
    std::size_t i = 0;
    for (const ResultColumn& c : result_columns(s.kind)) cells.push_back(cell_text(row[i++], c));
    text += csv::line(cells);
  }
  ex.res.status = 200;
  ex.res.set_header("Content-Disposition", "attachment; filename=\"" + std::string(file_stem(s)) + ".csv\"");
  ex.res.set_content(csv::for_excel(text), "text/csv; charset=utf-8");
}

// The same selection as a workbook of one sheet, written as export --xlsx
// writes its sheets.
void download_xlsx(Exchange& ex, const Screen& s) {
  const std::optional<ResultPage> p = selection(ex, s);
  if (!p) return;
  // The sheet is built from the ResultPage itself and not from cell_text, so a change to the text
  // of cells does not reach the workbook.
  send_workbook(ex, std::string(file_stem(s)) + ".xlsx", {calc::result_page_sheet(s.kind, *p)});
}

}  // namespace

// Binds each address to a handler and one of the two Screen constants. The paths must agree with
// Screen::path, from which the sorting, paging and download links are built by adding a query or
// ".csv" and ".xlsx".
void add_results_routes(Routes& routes) {
  routes.get("/results/nodes", [](Exchange& ex) { show(ex, kNodes); });
  routes.get("/results/sections", [](Exchange& ex) { show(ex, kSections); });
  routes.get("/results/nodes.csv", [](Exchange& ex) { download_csv(ex, kNodes); });
  routes.get("/results/sections.csv", [](Exchange& ex) { download_csv(ex, kSections); });
  routes.get("/results/nodes.xlsx", [](Exchange& ex) { download_xlsx(ex, kNodes); });
  routes.get("/results/sections.xlsx", [](Exchange& ex) { download_xlsx(ex, kSections); });
  // The bare address has no screen of its own and sends the browser to the nodes.
  routes.get("/results", [](Exchange& ex) {
    ex.res.status = 303;
    ex.res.set_header("Location", "/results/nodes");
  });
}

}  // namespace netdesk::web
