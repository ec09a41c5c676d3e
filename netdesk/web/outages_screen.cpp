// The outage screen, /outages ("Аварийные режимы"): the outage of each
// section in turn, run on a thread of the server's while the page shows its
// progress, stored, and shown worst first or sorted by any column
// (?sort=COLUMN&desc=1); each section's row opens the map on that outage,
// and the map's layer colours every section by what its outage does.
#include <algorithm>
#include <cmath>
#include <limits>

#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/downloads.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

namespace d = calc::decimals;
constexpr const char* kJob = "outages";

// The columns of the study's CSV, in its order, each with its heading and
// the value it sorts by. A node without pressure (every node cut off) sorts
// below any pressure: it is the worse outage.
struct Column {
  const char* name;
  const char* title;
  double (*key)(const OutageRow&);
};

double pressure_key(const OutageRow& o) {
  return o.solved && !std::isnan(o.lowest_pressure_kpa) ? o.lowest_pressure_kpa : -std::numeric_limits<double>::infinity();
}

constexpr Column kColumns[] = {
    {"section", "Отключённый участок", [](const OutageRow& o) { return static_cast<double>(o.section); }},
    {"lowest_pressure_kpa", "Наименьшее давление, кПа", pressure_key},
    {"lowest_node", "В узле",
     [](const OutageRow& o) { return std::isinf(pressure_key(o)) ? pressure_key(o) : static_cast<double>(o.lowest_node); }},
    {"nodes_below_min", "Узлов ниже минимума", [](const OutageRow& o) { return static_cast<double>(o.nodes_below_min); }},
    {"nodes_cut_off", "Узлов без газа", [](const OutageRow& o) { return static_cast<double>(o.nodes_cut_off); }},
    {"load_cut_off_m3_h", "Нагрузка без газа, м³/ч", [](const OutageRow& o) { return o.load_cut_off_m3_h; }},
};

struct Order {
  const Column* column = nullptr;  // none: worst first, as stored
  bool descending = false;
};

Order order_of(const Exchange& ex) {
  Order order;
  order.descending = ex.field("desc").value_or("") == "1";
  const std::string sort = ex.field("sort").value_or("");
  if (sort.empty()) return order;
  for (const Column& c : kColumns)
    if (sort == c.name) order.column = &c;
  if (!order.column) {
    std::string names;
    for (const Column& c : kColumns) names += std::string(names.empty() ? "" : ", ") + c.name;
    throw Refusal("Нет столбца «" + sort + "» для сортировки аварийных режимов; столбцы: " + names);
  }
  return order;
}

// Stable: rows of one value keep the study's order, worst first.
void sort_rows(std::vector<OutageRow>& rows, const Order& order) {
  if (!order.column) {
    if (order.descending) std::reverse(rows.begin(), rows.end());
    return;
  }
  const auto key = order.column->key;
  std::stable_sort(rows.begin(), rows.end(), [&](const OutageRow& a, const OutageRow& b) {
    return order.descending ? key(a) > key(b) : key(a) < key(b);
  });
}

std::string cell(const std::string& text) { return "<td>" + text + "</td>"; }

std::string heading(const Column& c, const Order& order) {
  const bool sorted = order.column == &c;
  const bool next_desc = sorted && !order.descending;
  return std::string("<th") +
         (sorted ? std::string(" aria-sort=\"") + (order.descending ? "descending" : "ascending") + "\"" : "") +
         "><a href=\"/outages?sort=" + c.name + (next_desc ? "&amp;desc=1" : "") + "\" data-sort=\"" + c.name + "\">" +
         c.title + (sorted ? (order.descending ? " ▼" : " ▲") : "") + "</a></th>";
}

std::string study_table(OutageStudyRows study, std::int64_t current_input, const Order& order) {
  std::string html;
  if (study.input_version != current_input)
    html += message_box("warning", "Исходные данные изменены после этого расчёта: аварийные режимы устарели, "
                                   "рассчитайте их заново.", "stale");
  html += "<p>Рассчитано " + esc(study.computed_at) + ", режимов: " + std::to_string(study.rows.size()) +
          ". <a href=\"/outages\" id=\"worst-first\">Тяжелейшие первыми</a>. <a href=\"/map?layer=outage\" "
          "id=\"outage-layer\">Последствия отключения каждого участка на карте</a> · <a href=\"/outages.csv\" "
          "id=\"download-csv\">CSV</a> · <a href=\"/outages.xlsx\" id=\"download-xlsx\">книга Excel (.xlsx)</a></p>\n";
  html += "<table class=\"records\" id=\"outages\"><thead><tr>";
  for (const Column& c : kColumns) html += heading(c, order);
  html += "<th>Примечание</th></tr></thead><tbody>";
  sort_rows(study.rows, order);
  for (const OutageRow& o : study.rows) {
    const std::string n = std::to_string(o.section);
    const bool pressure = o.solved && !std::isnan(o.lowest_pressure_kpa);
    html += "<tr data-section=\"" + n + "\">" + cell("<a href=\"/map?outage=" + n + "\">" + n + "</a>") +
            cell(pressure ? calc::result_number(o.lowest_pressure_kpa, d::kPressure) : "") +
            cell(pressure ? std::to_string(o.lowest_node) : "") + cell(std::to_string(o.nodes_below_min)) +
            cell(std::to_string(o.nodes_cut_off)) + cell(calc::result_number(o.load_cut_off_m3_h, d::kFlow)) +
            cell(!o.solved ? esc(o.error) : !o.deliverable ? "давление падает ниже атмосферного" : "") + "</tr>";
  }
  return html + "</tbody></table>\n";
}

std::string run_form(const Exchange& ex) {
  return "<form method=\"post\" action=\"/outages\">" + csrf_field(ex) +
         "<button type=\"submit\" name=\"run\" value=\"1\" id=\"run\">Рассчитать отключение каждого участка</button>"
         "</form>\n";
}

// The last run's outcome, while the server runs: its errors stay until the next.
std::string last_run(const Jobs::Status& job) {
  if (!job.started) return "";
  if (!job.error.empty())
    return message_box("error", "Аварийные режимы не рассчитаны (начато в " + job.started_at + " UTC): " + job.error,
                       "message");
  const auto* out = job.outcome ? std::any_cast<calc::OutagesOutcome>(job.outcome.get()) : nullptr;
  if (!out) return "";
  return outcome_html({out->ok, "Аварийные режимы рассчитаны и записаны.",
                       "Аварийные режимы не рассчитаны: результаты не записаны.", out->errors, no_messages()});
}

void show(Exchange& ex) {
  Order order;
  try {
    order = order_of(ex);
  } catch (const Refusal& bad) {
    return send_message_page(ex, 400, "Аварийные режимы", std::string(bad.what()) + ".");
  }
  const Jobs::Status job = ex.app.jobs.status(kJob);
  std::string body;
  if (job.running) body += progress_bar(job, kJob, "Идёт расчёт аварийных режимов");
  else body += run_form(ex) + last_run(job);
  auto db = ex.app.pool.lease();
  if (auto study = load_outages(*db)) body += study_table(std::move(*study), db->input_version(), order);
  else if (!job.running) body += message_box("info", "Аварийные режимы ещё не рассчитывались.", "no-results");
  send_page(ex, 200, "Аварийные режимы", body);
}

// The study runs on the server's thread; the page shows its bar. One at a
// time: a second start while it runs is refused, and the first goes on.
void run(Exchange& ex) {
  App& app = ex.app;
  const bool started = app.jobs.start(kJob, [&app](const Jobs::Progress& progress) -> std::any {
    auto db = app.pool.lease();
    calc::OutagesRun request;
    request.progress = progress;
    return calc::study_outages(*db, request);
  });
  if (!started) {
    const Jobs::Status job = app.jobs.status(kJob);
    const std::string body =
        message_box("warning", "Аварийные режимы уже рассчитываются (начато в " + job.started_at +
                                   " UTC): второй расчёт не запущен, дождитесь конца первого.", "message") +
        progress_bar(job, kJob, "Идёт расчёт аварийных режимов");
    return send_page(ex, 409, "Аварийные режимы", body);
  }
  ex.res.set_redirect("/outages", 303);
}

// The stored study in the order it is stored, worst first, as `netdesk
// outages --csv` and `--xlsx` write it.
void download(Exchange& ex, bool xlsx) {
  std::optional<OutageStudyRows> study;
  {
    auto db = ex.app.pool.lease();
    study = load_outages(*db);
  }
  if (!study) return send_message_page(ex, 404, "Аварийные режимы", "Аварийные режимы ещё не рассчитывались: скачивать нечего.");
  if (xlsx) return send_workbook(ex, "outages.xlsx", {calc::outages_sheet(*study)});
  ex.res.set_header("Content-Disposition", "attachment; filename=\"outages.csv\"");
  ex.res.set_content(calc::outages_csv(*study), "text/csv; charset=utf-8");
}

}  // namespace

void add_outage_routes(Routes& routes) {
  routes.get("/outages.csv", [](Exchange& ex) { download(ex, false); });
  routes.get("/outages.xlsx", [](Exchange& ex) { download(ex, true); });
  routes.get("/outages", show);
  routes.post("/outages", run);
}

}  // namespace netdesk::web
