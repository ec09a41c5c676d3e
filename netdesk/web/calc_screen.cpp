// The calculation screen, /calc: run it, see the summary of the stored
// results, and the warnings and errors as links to the records they name.
#include "netdesk/core/tables.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/console.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/words.hpp"

namespace netdesk::web {
namespace {

// The current input version comes in beside the summary because the stored figures alone cannot
// tell whether they still apply.
std::string summary_table(const CalcSummary& s, std::int64_t current_input) {
  std::string html = "<table class=\"summary\" id=\"summary\"><tbody>";
  // Values are inserted as HTML, so each caller escapes its own text; the lowest pressure row
  // relies on this to carry a link to its node.
  auto row = [&](std::string_view label, const std::string& value) {
    html += "<tr><th>" + std::string(label) + "</th><td>" + value + "</td></tr>";
  };
  row("Расчёт выполнен", esc(s.computed_at));
  row("Сходимость", s.converged ? "достигнута" : "не достигнута");
  row("Итераций", std::to_string(s.iterations));
  row("Ход расчёта", esc("Расчёт " + calc::convergence_text(s.iterations, s.direct)));
  namespace d = calc::decimals;
  row("Наибольший небаланс узла, м³/ч", esc(calc::imbalance_text(s.max_imbalance_m3_h)));
  row("Суммарная нагрузка, м³/ч", calc::result_number(s.total_load_m3_h, d::kFlow));
  row("Наименьшее давление, кПа", calc::result_number(s.lowest_pressure_kpa, d::kPressure) + " (узел <a href=\"/table/nodes?record=" +
                                      std::to_string(s.lowest_node) + "\">" + std::to_string(s.lowest_node) + "</a>)");
  html += "</tbody></table>\n";
  // Any difference counts as stale, not only a lower number. The figures stay visible above the
  // box.
  if (s.input_version != current_input) {
    html += stale_results_box();
  }
  return html;
}

// The scenarios with stored results (netdesk calc --scenario), each on the
// map alone and as its difference from the base results.
std::string scenario_list(const Database& db) {
  // Without stored scenarios the result is empty, so the page gets neither the heading nor the
  // link to the scenarios screen.
  const std::vector<std::string> names = scenario_result_names(db);
  if (names.empty()) return "";
  std::string html = "<h2>Сценарии</h2><ul id=\"scenarios\">";
  for (const std::string& name : names) {
    // The name is needed in two encodings: esc for the visible text, url_part for the query. The
    // comma after base is written outside the encoded part because it separates the two names: s1
    // gives compare=base,s1.
    const std::string q = url_part(name);
    html += "<li>" + esc(name) + ": <a href=\"/map?scenario=" + q + "\">на карте</a>, <a href=\"/map?compare=base," + q +
            "\">разность с основным расчётом</a></li>";
  }
  return html + "</ul><p><a href=\"/scenarios\" id=\"scenarios-screen\">Сценарии: задать, рассчитать, сравнить</a></p>\n";
}

std::string results_links() {
  return "<p class=\"results-links\"><a href=\"/results/nodes\">Результаты по узлам</a> · "
         "<a href=\"/results/sections\">Результаты по участкам</a> · <a href=\"/map\">Результаты на карте</a></p>";
}

// The form posts back to the page's own address and opens both the GET page and the outcome page,
// so a run can be repeated from either.
std::string run_form(const Exchange& ex) {
  return "<form method=\"post\" action=\"/calc\">" + csrf_field(ex) +
         "<button type=\"submit\" name=\"run\" value=\"1\" id=\"run\">Выполнить расчёт</button></form>\n";
}

// Shows what is stored and starts no calculation. Scenarios are listed only when base results
// exist, since each offers a comparison with them.
void show(Exchange& ex) {
  auto db = ex.app.pool.lease();
  std::string body = run_form(ex);
  if (auto results = load_results(*db)) {
    body += "<h2>Последний расчёт</h2>" + summary_table(results->summary, db->input_version());
    if (!results->warnings.empty()) body += "<h2>Предупреждения</h2>" + warning_list(results->warnings);
    body += results_links();
    body += scenario_list(*db);
  } else {
    body += message_box("info", "Результатов нет: расчёт ещё не выполнялся.", "no-results");
  }
  send_page(ex, 200, "Расчёт", body);
}

// Calculates within the request and answers with the outcome page directly, without a redirect, so
// reloading that page in a browser submits the form again.
void run(Exchange& ex) {
  auto db = ex.app.pool.lease();
  const CalcOutcome outcome = calculate(*db);
  std::string body = run_form(ex);
  // The outcome struct only refers to the two message lists, which live in `outcome` until the
  // page is sent. The summary is built for a successful run alone, and the input version is read
  // after calculating, so a mismatch still brings up the stale box.
  body += outcome_html({outcome.ok, "Расчёт выполнен, результаты записаны.", "Расчёт не выполнен: результаты не записаны.",
                        outcome.errors, outcome.warnings},
                       outcome.ok ? summary_table(outcome.summary, db->input_version()) : "");
  if (outcome.ok) body += results_links();
  // A refused run is still a full page with its errors listed; only the status, 422, tells a
  // program that nothing was written.
  send_page(ex, outcome.ok ? 200 : 422, "Расчёт", body);
}

}  // namespace

void add_calc_routes(Routes& routes) {
  routes.get("/calc", show);
  routes.post("/calc", run);
}

}  // namespace netdesk::web
