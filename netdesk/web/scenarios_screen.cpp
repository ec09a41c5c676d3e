// The scenario screen, /scenarios ("Сценарии"): the named scenarios of the
// database listed, created, edited and deleted (load multipliers for all,
// per district and per consumer, source pressures, outages), each
// calculated beside the base results, and two results compared: the
// pressure difference per node and the flow difference per section, the
// largest first, with the map's difference layer one link away. Every
// write goes through the core's scenario functions behind the page's token.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/downloads.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

constexpr const char* kTitle = "Сценарии";
// The rows of each comparison table shown; the CSV holds every one.
constexpr std::size_t kShownDifferences = 200;

namespace d = calc::decimals;

// Names are free text, so url_part encodes them; otherwise a "&" or "#" in a name would cut the
// address short.
std::string scenario_url(const char* what, const std::string& name) { return std::string("/scenarios/") + what + "?name=" + url_part(name); }

// Calculating and deleting change the database, so each is a small POST form with the token rather
// than a link. The id argument is written as a class, because the same button repeats in every row
// and an HTML id must be unique.
std::string post_button(const Exchange& ex, const char* action, const std::string& name, const char* id, const char* text) {
  return "<form method=\"post\" action=\"/scenarios/" + std::string(action) + "\" class=\"inline\">" + csrf_field(ex) +
         "<input type=\"hidden\" name=\"name\" value=\"" + esc(name) + "\"><button type=\"submit\" class=\"" + id + "\">" +
         text + "</button></form>";
}

// Lists the definitions and marks which of them have stored results. The two come from separate
// queries: a scenario can be defined without ever having been calculated.
std::string scenario_rows(const Exchange& ex, const Database& db) {
  const std::vector<ScenarioDefinition> all = list_scenarios(db);
  if (all.empty()) return message_box("info", "Сценариев нет: задайте первый ниже.", "no-scenarios");
  const std::vector<std::string> calculated = scenario_result_names(db);
  std::string html = "<table class=\"records\" id=\"scenarios\"><thead><tr><th>Имя</th><th>Множитель нагрузок</th>"
                     "<th>По районам</th><th>По потребителям</th><th>Давления источников, кПа</th><th>Отключения</th>"
                     "<th>Результаты</th><th></th></tr></thead><tbody>";
  for (const ScenarioDefinition& s : all) {
    const std::string q = url_part(s.name);
    // binary_search needs scenario_result_names in ascending order as std::string compares, that
    // is by bytes. With another order a calculated scenario could be shown as not calculated.
    const bool has = std::binary_search(calculated.begin(), calculated.end(), s.name);
    // Without results the row shows a plain note instead of the map and comparison links, which
    // would have nothing to display.
    html += "<tr data-name=\"" + esc(s.name) + "\"><td><a href=\"" + scenario_url("edit", s.name) + "\">" + esc(s.name) +
            "</a></td><td>" + calc::result_number(s.load_multiplier, 3) + "</td><td>" + esc(s.districts) + "</td><td>" +
            esc(s.consumers) + "</td><td>" + esc(s.sources) + "</td><td>" + esc(s.off) + "</td><td>" +
            (has ? "<a href=\"/map?scenario=" + q + "\">на карте</a>, <a href=\"/map?compare=base," + q +
                       "\">разность с основным на карте</a>, <a href=\"/scenarios/compare?a=base&amp;b=" + q +
                       "\">таблица разностей</a>"
                 : std::string("не рассчитан")) +
            "</td><td>" + post_button(ex, "calc", s.name, "calc", "Рассчитать") +
            post_button(ex, "delete", s.name, "delete", "Удалить") + "</td></tr>";
  }
  return html + "</tbody></table>\n";
}

// The results that can be compared: the base one and each scenario's.
std::string compare_form(const Database& db) {
  std::vector<std::string> names = scenario_result_names(db);
  // The base result alone leaves nothing to compare, so the form is omitted until some scenario
  // has been calculated.
  if (names.empty()) return "";
  // Both lists have the same choices and differ in the one preselected. At first А is the base and
  // Б the first calculated scenario, so the difference reads as the effect of that scenario.
  auto options = [&](const std::string& chosen) {
    std::string html = "<option value=\"base\"" + std::string(chosen == "base" ? " selected" : "") + ">основной расчёт</option>";
    for (const std::string& n : names)
      html += "<option value=\"" + esc(n) + "\"" + (n == chosen ? " selected" : "") + ">" + esc(n) + "</option>";
    return html;
  };
  return "<h2>Сравнить два расчёта</h2><form method=\"get\" action=\"/scenarios/compare\" id=\"compare-form\">"
         "<label>А: <select name=\"a\" id=\"compare-a\">" + options("base") + "</select></label> "
         "<label>Б: <select name=\"b\" id=\"compare-b\">" + options(names.front()) + "</select></label> "
         "<button type=\"submit\" id=\"compare\">Сравнить (Б − А)</button></form>\n";
}

// The state of the edit form, filled from a stored scenario, from a refused request, or left at
// its defaults for a new one.
struct Form {
  ScenarioDefinition def;
  // Kept as text beside def.load_multiplier so that input which is not a number can be shown again
  // exactly as typed.
  std::string load_text = "1";
  bool existing = false;  // editing a stored one: its name stays
};

// The name serves as the input's id too, so it must be unique on the page. Only the value is
// escaped: label and hint have to be fixed text, as they are in edit_form.
std::string text_field(const char* name, const char* label, const std::string& value, const char* hint) {
  return "<p><label>" + std::string(label) + ": <input name=\"" + name + "\" id=\"" + name + "\" value=\"" + esc(value) +
         "\" maxlength=\"1000000\" placeholder=\"" + hint + "\"></label></p>";
}

// One form serves creating and editing. The hidden "existing" field tells save which of the two it
// is.
std::string edit_form(const Exchange& ex, const Form& f) {
  std::string html = "<form method=\"post\" action=\"/scenarios/save\" id=\"scenario-form\">" + csrf_field(ex);
  // The name is readonly rather than disabled because browsers do not submit disabled inputs, and
  // save needs the name to know which scenario to write.
  html += "<p><label>Имя: <input name=\"name\" id=\"name\" value=\"" + esc(f.def.name) + "\" maxlength=\"200\" required" +
          (f.existing ? " readonly" : "") + "></label></p>";
  if (f.existing) html += "<input type=\"hidden\" name=\"existing\" value=\"1\">";
  html += text_field("load", "Множитель всех нагрузок (0 – 1000000)", f.load_text, "1");
  html += text_field("districts", "Множители по районам", f.def.districts, "РАЙОН=МНОЖИТЕЛЬ,… например 2=1.3");
  html += text_field("consumers", "Множители по потребителям", f.def.consumers, "ПОТРЕБИТЕЛЬ=МНОЖИТЕЛЬ,… например 15=0");
  html += text_field("sources", "Давления источников, кПа", f.def.sources, "УЗЕЛ=кПа,… например 1=280");
  html += text_field("off", "Отключения", f.def.off, "section:12,source:5");
  return html + "<button type=\"submit\" id=\"save\">Записать сценарий</button> <a href=\"/scenarios\">Отмена</a></form>\n";
}

// Takes top as finished HTML, so callers must have escaped it. It is also the answer after
// deleting and calculating, which is why the status is a parameter.
void list_page(Exchange& ex, int status, const std::string& top) {
  // Takes a lease of its own; remove and calculate end theirs before calling, so that one request
  // does not hold two.
  auto db = ex.app.pool.lease();
  std::string body = top + scenario_rows(ex, *db) + compare_form(*db);
  body += "<h2>Новый сценарий</h2>" + edit_form(ex, Form{});
  send_page(ex, status, kTitle, body);
}

void edit_page(Exchange& ex) {
  const std::string name = ex.field("name").value_or("");
  auto db = ex.app.pool.lease();
  auto def = get_scenario(*db, name);
  if (!def) return send_message_page(ex, 404, kTitle, "Сценария «" + name + "» нет в базе данных.");
  // Six decimals here against three in the list, because save reads this text back as the new
  // multiplier: 1.2345 shown as 1.235 would be changed by saving the form untouched.
  Form f{*def, calc::result_number(def->load_multiplier, 6), true};
  send_page(ex, 200, "Сценарий «" + name + "»", edit_form(ex, f));
}

// "1.5" or, as a Russian keyboard writes it, "1,5".
std::optional<double> decimal(std::string text) {
  // A comma is always the decimal sign, never a thousands separator: "1,000" is read as 1. After
  // the replacement from_chars parses the same way whatever the locale.
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is compared to refuse "1.5x"
  // or "1,2,3". It also accepts "inf" and "nan", which isfinite turns away.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Copies the whole request into the Form before checking anything, so that a refusal returns the
// page with all that was typed. Checks go from the multiplier to the name to the core's own rules,
// stopping at the first failure.
void save(Exchange& ex) {
  Form f;
  f.def.name = ex.field("name").value_or("");
  f.existing = ex.has("existing");
  f.load_text = ex.field("load").value_or("1");
  f.def.districts = ex.field("districts").value_or("");
  f.def.consumers = ex.field("consumers").value_or("");
  f.def.sources = ex.field("sources").value_or("");
  f.def.off = ex.field("off").value_or("");
  // Answers with the form and the reason, so the caller must return straight after it. It reads f
  // by reference and therefore shows the fields as they are at the moment of the call.
  auto refuse = [&](const std::string& why) {
    send_page(ex, 422, f.existing ? "Сценарий «" + f.def.name + "»" : std::string(kTitle),
              message_box("error", "Сценарий не записан: " + why, "message") + edit_form(ex, f));
  };
  const auto load = decimal(f.load_text);
  if (!load) return refuse("множитель нагрузок «" + f.load_text + "» — не число.");
  f.def.load_multiplier = *load;
  auto db = ex.app.pool.lease();
  // put_scenario is used for new and edited scenarios alike, so this test is what stops a new one
  // from being written under a name already taken.
  if (!f.existing && get_scenario(*db, f.def.name))
    return refuse("сценарий «" + f.def.name + "» уже есть; чтобы изменить его, откройте его из списка.");
  try {
    put_scenario(*db, f.def);
  } catch (const Refusal& bad) {
    return refuse(bad.what());
  }
  // The redirect makes the browser fetch the list with GET, so reloading the page does not send
  // the form again.
  ex.res.set_redirect("/scenarios", 303);
}

void remove(Exchange& ex) {
  const std::string name = ex.field("name").value_or("");
  {
    // The inner block ends the lease before list_page takes its own, and the list read afterwards
    // no longer has the scenario.
    auto db = ex.app.pool.lease();
    delete_scenario(*db, name);
  }
  list_page(ex, 200, message_box("ok", "Сценарий «" + name + "» и его результаты удалены.", "message"));
}

void calculate(Exchange& ex) {
  const std::string name = ex.field("name").value_or("");
  // Declared outside the block so that the outcome outlives the lease. It is set whenever the code
  // below is reached, because the other way out of the block is an exception.
  std::optional<CalcOutcome> out;
  {
    auto db = ex.app.pool.lease();
    auto def = get_scenario(*db, name);
    if (!def) throw Refusal("Сценария «" + name + "» нет в базе данных: рассчитывать нечего");
    out = calc::calculate_scenario(*db, *def);
  }
  const std::string written = "Сценарий «" + name + "» рассчитан, его результаты записаны рядом с основными.";
  // A failed calculation is an ordinary outcome, not an exception: the list is shown again with
  // status 422 and the errors above it. Warnings are passed on in both cases.
  list_page(ex, out->ok ? 200 : 422,
            outcome_html({out->ok, written, "Сценарий «" + name + "» не рассчитан: результаты не записаны.", out->errors,
                          out->warnings}));
}

// The rows kept for display, with the count before shortening, so that the table can say how many
// were left out.
struct Largest {
  std::vector<calc::ComparisonRows::Row> rows;
  std::size_t all = 0;
};

// The largest differences first; a record present in only one (NaN) after them.
Largest largest(std::vector<calc::ComparisonRows::Row> rows) {
  // Sorts by absolute value, with -1 for NaN, which is below any real size: -5, NaN, 2 come out as
  // -5, 2, NaN. Comparing NaN directly would also break the ordering that stable_sort requires.
  auto size = [](const calc::ComparisonRows::Row& r) { return std::isnan(r.difference) ? -1.0 : std::abs(r.difference); };
  // Stable, so equal differences keep the order in which compare_stored gave them.
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& x, const auto& y) { return size(x) > size(y); });
  Largest out{std::move(rows), 0};
  // The count must be taken before the resize below, or it could not exceed the number shown.
  out.all = out.rows.size();
  if (out.rows.size() > kShownDifferences) out.rows.resize(kShownDifferences);
  return out;
}

// A value absent from one of the results is NaN and leaves its cell empty, so it is not mistaken
// for zero.
std::string number_cell(double value, int decimals) {
  return "<td>" + (std::isnan(value) ? std::string() : calc::result_number(value, decimals)) + "</td>";
}

// Draws both the node and the section table. The link argument is an address prefix that the
// record's number is appended to, so it has to end with "record=".
std::string difference_table(const char* id, const char* what, const char* unit, const Largest& rows, int decimals,
                             const char* link) {
  std::string html = "<h2>" + std::string(what) + "</h2>";
  // With 350 differing records the note reads 200 of 350; with 200 or fewer it is not needed.
  if (rows.all > rows.rows.size())
    html += "<p>Показаны " + std::to_string(rows.rows.size()) + " наибольших разностей из " + std::to_string(rows.all) +
            "; все — в CSV.</p>";
  html += "<table class=\"records\" id=\"" + std::string(id) + "\"><thead><tr><th>Номер</th><th>А, " + unit +
          "</th><th>Б, " + unit + "</th><th>Б − А, " + unit + "</th></tr></thead><tbody>";
  for (const auto& r : rows.rows)
    html += "<tr data-id=\"" + std::to_string(r.id) + "\"><td><a href=\"" + link + std::to_string(r.id) + "\">" +
            std::to_string(r.id) + "</a></td>" + number_cell(r.a, decimals) + number_cell(r.b, decimals) +
            number_cell(r.difference, decimals) + "</tr>";
  return html + "</tbody></table>\n";
}

// An empty name is labelled as the base result too, since value_or in compare replaces a missing
// parameter but not an empty one. The text is not escaped here.
std::string result_name(const std::string& name) { return name == "base" || name.empty() ? "основной расчёт" : "«" + name + "»"; }

// Serves the page, the CSV and the workbook. The comparison is read first in one place and the
// path then chooses the format, so the three hold the same figures.
void compare(Exchange& ex) {
  const std::string a = ex.field("a").value_or("base"), b = ex.field("b").value_or("base");
  calc::ComparisonRows rows;
  {
    // The lease covers the reading alone; rows is declared outside the block and outlives it.
    auto db = ex.app.pool.lease();
    try {
      rows = calc::compare_stored(*db, a, b);
    } catch (const Refusal& bad) {
      // Raised when the two results cannot be compared; its text becomes the page. This happens
      // before the format is chosen, so a download gets the same 404.
      return send_message_page(ex, 404, kTitle, bad.what());
    }
  }
  if (ex.req.path == "/scenarios/compare.xlsx")
    return send_workbook(ex, "compare.xlsx", calc::comparison_sheets(rows, a, b));
  if (ex.req.path == "/scenarios/compare.csv") {
    ex.res.set_header("Content-Disposition", "attachment; filename=\"compare.csv\"");
    return ex.res.set_content(calc::comparison_csv(rows), "text/csv; charset=utf-8");
  }
  // Already has "&amp;" for use inside an attribute, so it must not be escaped again.
  const std::string q = "a=" + url_part(a) + "&amp;b=" + url_part(b);
  // The headline takes its maxima from compare_stored rather than from the sorted tables, so it
  // does not depend on how many rows are shown.
  std::string body = "<p id=\"largest\">Б = " + esc(result_name(b)) + ", А = " + esc(result_name(a)) +
                     ". Наибольшая разность давлений " +
                     calc::result_number(rows.largest_pressure_difference_kpa, d::kPressure) + " кПа в узле " +
                     std::to_string(rows.largest_pressure_node) + ", расходов " +
                     calc::result_number(rows.largest_flow_difference_m3_h, d::kFlow) + " м³/ч на участке " +
                     std::to_string(rows.largest_flow_section) + ".</p><p><a href=\"/map?compare=" + url_part(a) + "," +
                     url_part(b) + "\" id=\"difference-map\">Разность на карте</a> · <a href=\"/scenarios/compare.csv?" + q +
                     "\" id=\"difference-csv\">CSV</a> · <a href=\"/scenarios/compare.xlsx?" + q +
                     "\" id=\"difference-xlsx\">книга Excel (.xlsx)</a> · <a href=\"/scenarios\">Сценарии</a></p>";
  // largest takes its rows by value, so sorting and shortening work on a copy and leave the
  // comparison as it was read.
  body += difference_table("node-differences", "Давление в узлах", "кПа", largest(rows.nodes), d::kPressure,
                           "/table/nodes?record=");
  body += difference_table("section-differences", "Расход на участках", "м³/ч", largest(rows.sections), d::kFlow,
                           "/table/sections?record=");
  send_page(ex, 200, "Сравнение: " + result_name(b) + " − " + result_name(a), body);
}

}  // namespace

// The screens are read with GET and the changes go through POST. compare is registered under three
// paths and tells them apart by comparing the path text, so renaming a download here means
// changing the same string there, or the page would be sent instead of the file.
void add_scenario_routes(Routes& routes) {
  routes.get("/scenarios", [](Exchange& ex) { list_page(ex, 200, ""); });
  routes.get("/scenarios/edit", edit_page);
  routes.get("/scenarios/compare", compare);
  routes.get("/scenarios/compare.csv", compare);
  routes.get("/scenarios/compare.xlsx", compare);
  routes.post("/scenarios/save", save);
  routes.post("/scenarios/delete", remove);
  routes.post("/scenarios/calc", calculate);
}

}  // namespace netdesk::web
