// The results map: the page /map (a thin client, assets/map.js) and the JSON
// interface it draws from, which scripts and tests call without a browser:
//   /api/network        the schematic (nodes, sections, sources, consumers)
//                       and the stored results, in compact arrays
//   /api/node/N         every value of one node, with its record's address
//   /api/section/N      every value of one section

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "netdesk/core/results.hpp"
#include "netdesk/core/table_rows.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

using nlohmann::json;

double number_of(const Fields& fields, std::string_view column, double otherwise = NAN) {
  auto it = fields.find(column);
  if (it == fields.end() || it->second.empty()) return otherwise;
  try {
    return std::stod(it->second);
  } catch (const std::exception&) {
    return otherwise;
  }
}

json nullable(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

void send_json(Exchange& ex, const json& body, int status = 200) {
  ex.res.status = status;
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

json general_json(const Database& db) {
  json general = json::object();
  auto page = db.list("general", 1, 1);
  if (page.records.empty()) return general;
  const Fields& f = page.records.front().fields;
  general["name"] = f.count("name") ? f.at("name") : "";
  general["category"] = f.count("category") ? f.at("category") : "";
  general["min_pressure_kpa"] = nullable(number_of(f, "min_pressure_kpa"));
  return general;
}

json results_json(const Database& db) {
  auto results = load_results(db);
  if (!results) return nullptr;
  const CalcSummary& s = results->summary;
  json out;
  out["summary"] = {{"converged", s.converged},
                    {"iterations", s.iterations},
                    {"lowest_pressure_kpa", s.lowest_pressure_kpa},
                    {"lowest_node", s.lowest_node},
                    {"total_load_m3_h", s.total_load_m3_h},
                    {"computed_at", s.computed_at},
                    {"stale", s.input_version != db.input_version()}};
  json nodes = json::array();
  for (const NodeResult& n : results->nodes) nodes.push_back({n.node, n.pressure_kpa});
  json sections = json::array();
  for (const SectionResult& r : results->sections) sections.push_back({r.number, r.flow_m3_h, r.velocity_m_s, r.dp_kpa});
  json sources = json::array();
  for (const SourceResult& r : results->sources) sources.push_back({r.node, r.flow_m3_h});
  out["nodes"] = std::move(nodes);
  out["sections"] = std::move(sections);
  out["sources"] = std::move(sources);
  return out;
}

// A stored value of a row of read_tables() as a number (NaN when empty).
double cell_number(const std::vector<std::string>& row, std::size_t at) {
  return row[at].empty() ? NAN : std::strtod(row[at].c_str(), nullptr);
}

void network(Exchange& ex) {
  auto db = ex.app.pool.lease();
  json nodes = json::array(), sections = json::array(), sources = json::array(), consumers = json::array();
  // The four tables in one snapshot, without paging: a city's 10⁵ sections
  // read a thousand at a time cost OFFSET scans of the whole table.
  const TablesRead read = read_tables(*db, {&table_named("nodes"), &table_named("sections"), &table_named("sources"),
                                            &table_named("consumers")});
  for (const auto& r : read.tables[0].rows)
    nodes.push_back({std::strtoll(r[0].c_str(), nullptr, 10), nullable(cell_number(r, 1)), nullable(cell_number(r, 2))});
  for (const auto& r : read.tables[1].rows)
    sections.push_back({std::strtoll(r[0].c_str(), nullptr, 10), nullable(cell_number(r, 1)), nullable(cell_number(r, 2))});
  for (const auto& r : read.tables[2].rows) sources.push_back(std::strtoll(r[0].c_str(), nullptr, 10));
  std::map<std::int64_t, double> load;
  for (const auto& r : read.tables[3].rows) {  // number, node, load_m3_h, name
    const double node = cell_number(r, 1), m3_h = cell_number(r, 2);
    if (std::isfinite(node)) load[static_cast<std::int64_t>(node)] += std::isfinite(m3_h) ? m3_h : 0.0;
  }
  for (auto [node, total] : load) consumers.push_back({node, total});
  json columns = json::object();
  for (const Table& t : tables()) {
    json list = json::array();
    for (const Column& c : t.columns) list.push_back({{"name", c.name}, {"label", c.label}, {"unit", c.unit}});
    columns[std::string(t.name)] = std::move(list);
  }
  json body = {{"general", general_json(*db)},
               {"columns", std::move(columns)},
               {"nodes", std::move(nodes)},
               {"sections", std::move(sections)},
               {"sources", std::move(sources)},
               {"consumers", std::move(consumers)},
               {"results", results_json(*db)}};
  send_json(ex, body);
}

json fields_json(const Fields& fields) {
  json out = json::object();
  for (const auto& [k, v] : fields) out[k] = v;
  return out;
}

std::string link(std::string_view table, std::int64_t number) {
  return "/table/" + std::string(table) + "?record=" + std::to_string(number);
}

void node(Exchange& ex) {
  auto db = ex.app.pool.lease();
  std::int64_t number = std::stoll(ex.path_part(1));
  auto record = db->get("nodes", number);
  if (!record) {
    send_json(ex, {{"error", "Узла " + std::to_string(number) + " нет."}}, 404);
    return;
  }
  json out = {{"kind", "node"}, {"number", number}, {"fields", fields_json(record->fields)}, {"link", link("nodes", number)}};
  if (auto source = db->get("sources", number)) out["source"] = fields_json(source->fields);
  json consumers = json::array();
  for (auto n : db->numbers_where("consumers", "node", number)) {
    if (auto c = db->get("consumers", n)) consumers.push_back({{"fields", fields_json(c->fields)}, {"link", link("consumers", n)}});
  }
  out["consumers"] = std::move(consumers);
  const Table& sections = *find_table("sections");
  auto attached = db->numbers_where(sections.name, "node1", number);
  for (auto n : db->numbers_where(sections.name, "node2", number)) attached.push_back(n);
  std::sort(attached.begin(), attached.end());
  out["sections"] = attached;
  out["pressure_kpa"] = nullptr;
  if (auto results = load_results(*db)) {
    for (const NodeResult& r : results->nodes) {
      if (r.node == number) out["pressure_kpa"] = r.pressure_kpa;
    }
    json minimum = general_json(*db).value("min_pressure_kpa", json());
    if (out["pressure_kpa"].is_number() && minimum.is_number()) out["below_minimum"] = out["pressure_kpa"].get<double>() < minimum.get<double>();
    out["stale"] = results->summary.input_version != db->input_version();
  }
  send_json(ex, out);
}

void section(Exchange& ex) {
  auto db = ex.app.pool.lease();
  std::int64_t number = std::stoll(ex.path_part(1));
  auto record = db->get("sections", number);
  if (!record) {
    send_json(ex, {{"error", "Участка " + std::to_string(number) + " нет."}}, 404);
    return;
  }
  json out = {{"kind", "section"}, {"number", number}, {"fields", fields_json(record->fields)}, {"link", link("sections", number)}};
  double type = number_of(record->fields, "pipe_type");
  if (std::isfinite(type)) {
    if (auto pipe = db->get("pipes", static_cast<std::int64_t>(type))) out["pipe"] = fields_json(pipe->fields);
  }
  out["result"] = nullptr;
  if (auto results = load_results(*db)) {
    for (const SectionResult& r : results->sections) {
      if (r.number != number) continue;
      out["result"] = {{"flow_m3_h", r.flow_m3_h}, {"velocity_m_s", r.velocity_m_s}, {"dp_kpa", r.dp_kpa},
                       {"reynolds", r.reynolds}, {"lambda", r.lambda}};
    }
    out["stale"] = results->summary.input_version != db->input_version();
  }
  send_json(ex, out);
}

void map_page(Exchange& ex) {
  std::string head =
      "<link rel=\"stylesheet\" href=\"/assets/leaflet/leaflet.css\">\n"
      "<script src=\"/assets/leaflet/leaflet.js\" defer></script>\n"
      "<script src=\"/assets/map.js\" defer></script>\n";
  std::string body =
      "<div class=\"map-tools\">"
      "<form id=\"find-form\" class=\"search\" role=\"search\">"
      "<select id=\"find-kind\" aria-label=\"Что искать\"><option value=\"node\">Узел</option><option value=\"section\">Участок</option></select>"
      "<input type=\"text\" id=\"find-number\" inputmode=\"numeric\" aria-label=\"Номер\">"
      "<button type=\"submit\" id=\"find-button\">Найти</button></form>"
      "<label for=\"quantity\">Участки:</label><select id=\"quantity\">"
      "<option value=\"flow\">расход</option><option value=\"velocity\">скорость</option><option value=\"dp\">перепад давления</option>"
      "</select>"
      "<span id=\"map-status\" role=\"status\"></span></div>\n"
      "<div id=\"map-frame\"><div id=\"map\"></div><div id=\"legend\"></div></div>\n"
      "<noscript>" + message_box("warning", "Карте нужен JavaScript; остальные экраны работают без него.") + "</noscript>\n"
      "<p class=\"licence\">Карта: <a href=\"/assets/leaflet/LICENSE\">Leaflet</a> (BSD-2-Clause).</p>";
  send_page(ex, 200, "Карта результатов", body, head);
}

}  // namespace

void add_map_routes(Routes& routes) {
  routes.get("/map", map_page);
  routes.get("/api/network", network);
  routes.get(R"(/api/node/(-?\d{1,9}))", node);
  routes.get(R"(/api/section/(-?\d{1,9}))", section);
}

}  // namespace netdesk::web
