// The calculation screen, /calc: run it, see the summary of the stored
// results, and the warnings and errors as links to the records they name.
#include <algorithm>

#include "netdesk/core/tables.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/console.hpp"
#include "netdesk/calc/numbers.hpp"

namespace netdesk::web {
namespace {

std::string message_item(const CalcMessage& m) {
  std::string html = "<li>";
  if (const Table* t = find_table(m.table)) {
    html += "<a href=\"/table/" + std::string(t->name) + "?record=" + std::to_string(m.number) + "\">" + esc(t->title) +
            ", запись " + std::to_string(m.number) + "</a>: ";
  }
  return html + esc(m.text) + "</li>";
}

std::string message_list(const std::vector<CalcMessage>& messages, std::string_view kind, std::string_view id) {
  std::string html = "<ul class=\"calc-messages " + std::string(kind) + "\" id=\"" + std::string(id) + "\">";
  for (const CalcMessage& m : messages) html += message_item(m);
  return html + "</ul>\n";
}

std::string record_link(const CalcMessage& m) {
  const Table* t = find_table(m.table);
  if (!t) return std::to_string(m.number);
  return "<a href=\"/table/" + std::string(t->name) + "?record=" + std::to_string(m.number) + "\">" +
         std::to_string(m.number) + "</a>";
}

// The warnings grouped as on the console (calc::warning_groups): a kind, its
// count, its first records as links with their figures, "и ещё N"; a warning
// of no known kind as an item of its own.
std::string warning_list(const std::vector<CalcMessage>& warnings) {
  std::string html = "<ul class=\"calc-messages warning\" id=\"warnings\">";
  for (const calc::WarningGroup& g : calc::warning_groups(warnings)) {
    if (g.title.empty()) {
      html += message_item(*g.records.front());
      continue;
    }
    html += "<li>" + esc(g.title) + " — " + esc(g.records_word) + " " + std::to_string(g.records.size()) + ": ";
    const std::size_t listed = std::min(g.records.size(), calc::kListedRecords);
    for (std::size_t i = 0; i < listed; ++i)
      html += (i ? ", " : "") + record_link(*g.records[i]) + " (" + esc(g.figures[i]) + ")";
    if (g.records.size() > listed) html += " и ещё " + std::to_string(g.records.size() - listed);
    html += "</li>";
  }
  return html + "</ul>\n";
}

std::string summary_table(const CalcSummary& s, std::int64_t current_input) {
  std::string html = "<table class=\"summary\" id=\"summary\"><tbody>";
  auto row = [&](std::string_view label, const std::string& value) {
    html += "<tr><th>" + std::string(label) + "</th><td>" + value + "</td></tr>";
  };
  row("Расчёт выполнен", esc(s.computed_at));
  row("Сходимость", s.converged ? "достигнута" : "не достигнута");
  row("Итераций", std::to_string(s.iterations));
  namespace d = calc::decimals;
  row("Наибольший небаланс узла, м³/ч", esc(calc::imbalance_text(s.max_imbalance_m3_h)));
  row("Суммарная нагрузка, м³/ч", calc::result_number(s.total_load_m3_h, d::kFlow));
  row("Наименьшее давление, кПа", calc::result_number(s.lowest_pressure_kpa, d::kPressure) + " (узел <a href=\"/table/nodes?record=" +
                                      std::to_string(s.lowest_node) + "\">" + std::to_string(s.lowest_node) + "</a>)");
  html += "</tbody></table>\n";
  if (s.input_version != current_input) {
    html += message_box("warning", "Исходные данные изменены после этого расчёта: результаты устарели, выполните расчёт заново.", "stale");
  }
  return html;
}

std::string run_form(const Exchange& ex) {
  return "<form method=\"post\" action=\"/calc\">" + csrf_field(ex) +
         "<button type=\"submit\" name=\"run\" value=\"1\" id=\"run\">Выполнить расчёт</button></form>\n";
}

void show(Exchange& ex) {
  auto db = ex.app.pool.lease();
  std::string body = run_form(ex);
  if (auto results = load_results(*db)) {
    body += "<h2>Последний расчёт</h2>" + summary_table(results->summary, db->input_version());
    if (!results->warnings.empty()) body += "<h2>Предупреждения</h2>" + warning_list(results->warnings);
    body += "<p><a href=\"/map\">Результаты на карте</a></p>";
  } else {
    body += message_box("info", "Результатов нет: расчёт ещё не выполнялся.", "no-results");
  }
  send_page(ex, 200, "Расчёт", body);
}

void run(Exchange& ex) {
  auto db = ex.app.pool.lease();
  const CalcOutcome outcome = calculate(*db);
  std::string body = run_form(ex);
  if (outcome.ok) {
    body += message_box("ok", "Расчёт выполнен, результаты записаны.", "message");
    body += summary_table(outcome.summary, db->input_version());
  } else {
    body += message_box("error", "Расчёт не выполнен: результаты не записаны.", "message");
  }
  if (!outcome.errors.empty()) body += "<h2>Ошибки</h2>" + message_list(outcome.errors, "error", "errors");
  if (!outcome.warnings.empty()) body += "<h2>Предупреждения</h2>" + warning_list(outcome.warnings);
  if (outcome.ok) body += "<p><a href=\"/map\">Результаты на карте</a></p>";
  send_page(ex, outcome.ok ? 200 : 422, "Расчёт", body);
}

}  // namespace

void add_calc_routes(Routes& routes) {
  routes.get("/calc", show);
  routes.post("/calc", run);
}

}  // namespace netdesk::web
