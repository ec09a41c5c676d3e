// The outage screen, /outages ("Аварийные режимы"): the outage of each
// section in turn, run on the server and stored, shown worst first; each
// section's row opens the map on that outage, and the map's layer colours
// every section by what its outage does.
#include <cmath>

#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

namespace d = calc::decimals;

std::string cell(const std::string& text) { return "<td>" + text + "</td>"; }

std::string study_table(const OutageStudyRows& study, std::int64_t current_input) {
  std::string html;
  if (study.input_version != current_input)
    html += message_box("warning", "Исходные данные изменены после этого расчёта: аварийные режимы устарели, "
                                   "рассчитайте их заново.", "stale");
  html += "<p>Рассчитано " + esc(study.computed_at) + ", режимов: " + std::to_string(study.rows.size()) +
          ". Тяжелейшие первыми. <a href=\"/map?layer=outage\" id=\"outage-layer\">Последствия отключения каждого "
          "участка на карте</a></p>\n";
  html += "<table class=\"records\" id=\"outages\"><thead><tr><th>Отключённый участок</th><th>Наименьшее давление, кПа</th>"
          "<th>В узле</th><th>Узлов ниже минимума</th><th>Узлов без газа</th><th>Нагрузка без газа, м³/ч</th>"
          "<th>Примечание</th></tr></thead><tbody>";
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

void show(Exchange& ex) {
  auto db = ex.app.pool.lease();
  std::string body = run_form(ex);
  if (auto study = load_outages(*db)) body += study_table(*study, db->input_version());
  else body += message_box("info", "Аварийные режимы ещё не рассчитывались.", "no-results");
  send_page(ex, 200, "Аварийные режимы", body);
}

void run(Exchange& ex) {
  auto db = ex.app.pool.lease();
  const calc::OutagesOutcome out = calc::study_outages(*db, {});
  std::string body = run_form(ex);
  if (out.ok) {
    body += message_box("ok", "Аварийные режимы рассчитаны и записаны.", "message");
    body += study_table(out.study, db->input_version());
  } else {
    body += message_box("error", "Аварийные режимы не рассчитаны: результаты не записаны.", "message");
    body += "<h2>Ошибки</h2>" + message_list(out.errors, "error", "errors");
  }
  send_page(ex, out.ok ? 200 : 422, "Аварийные режимы", body);
}

}  // namespace

void add_outage_routes(Routes& routes) {
  routes.get("/outages", show);
  routes.post("/outages", run);
}

}  // namespace netdesk::web
