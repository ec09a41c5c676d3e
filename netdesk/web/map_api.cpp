// The results map: the page /map (a thin client, assets/map.js) and the JSON
// interface it draws from, which scripts and tests call without a browser:
//   /api/network        the schematic (nodes, sections, sources, consumers)
//                       and the stored results, in compact arrays; with
//                       ?scenario=NAME that scenario's results, ?outage=N the
//                       outage of section N computed (not stored), and
//                       ?compare=A,B the difference B − A of two results
//                       (base: the base results) as the nodes' and sections'
//                       values; with the outage study's effect per section
//   /api/network.bin    the same as one buffer of typed arrays (map_binary.hpp),
//                       which the page reads
//   /api/node/N         every value of one node, with its record's address
//   /api/section/N      every value of one section

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/core/map_drawing.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/web/json_reply.hpp"
#include "netdesk/web/map_binary.hpp"

namespace netdesk::web {
namespace {

using nlohmann::json;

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

// The results the map is asked for, with what they are for the legend.
struct Shown {
  std::optional<StoredResults> results;
  std::string label;        // "" for the base results
  bool difference = false;  // values are differences B − A
};

Shown shown(const Exchange& ex, const Database& db) {
  if (auto name = ex.field("scenario"); name && !name->empty())
    return {load_scenario_results(db, *name), "Сценарий «" + *name + "»", false};
  if (auto section = ex.number("outage")) {
    gascalc::Outage off;
    off.sections.push_back(*section);
    return {calc::outage_preview(db, off), "Отключён участок " + std::to_string(*section), false};
  }
  if (auto pair = ex.field("compare")) {
    const auto comma = pair->find(',');
    if (comma == std::string::npos) return {std::nullopt, "", true};
    const std::string a = pair->substr(0, comma), b = pair->substr(comma + 1);
    try {
      const calc::ComparisonRows rows = calc::compare_stored(db, a, b);
      StoredResults r = *(a == "base" || a.empty() ? load_results(db) : load_scenario_results(db, a));
      r.nodes.clear();
      r.sections.clear();
      for (const auto& n : rows.nodes) r.nodes.push_back({n.id, n.difference});
      for (const auto& x : rows.sections) r.sections.push_back({x.id, x.difference, NAN, NAN, NAN, NAN, false});
      return {std::move(r), "Разность «" + b + "» − «" + a + "»", true};
    } catch (const Refusal&) {
      return {std::nullopt, "", true};
    }
  }
  return {load_results(db), "", false};
}

// One array of arrays of numbers as JSON text, a row per item.
template <typename Items, typename Row>
void append_rows(std::string& out, const Items& items, Row row) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    out += '[';
    row(item);
    out += ']';
  }
  out += ']';
}
void append_numbers(std::string& out, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) out += ',';
    first = false;
    append_number(out, v);
  }
}

// An object dumped to text with members of raw JSON text added at its end:
// the map's arrays of 10^5 rows written straight to text, not as a tree.
std::string with_raw(const json& object, const std::vector<std::pair<std::string, std::string>>& raw) {
  std::string out = object.dump(-1, ' ', false, json::error_handler_t::replace);
  out.pop_back();  // the closing brace
  for (const auto& [name, text] : raw) {
    if (out.size() > 1) out += ',';
    out += json(name).dump();
    out += ':';
    out += text;
  }
  out += '}';
  return out;
}

// What the legend says of the results shown, and the sources' flows: the
// results' small members, in the JSON and in the binary answer alike.
json results_meta(const Database& db, const Shown& what) {
  const CalcSummary& s = what.results->summary;
  json out;
  out["summary"] = {{"converged", s.converged},
                    {"iterations", s.iterations},
                    {"lowest_pressure_kpa", s.lowest_pressure_kpa},
                    {"lowest_node", s.lowest_node},
                    {"total_load_m3_h", s.total_load_m3_h},
                    {"computed_at", s.computed_at},
                    {"stale", s.input_version != db.input_version()}};
  out["label"] = what.label;
  out["difference"] = what.difference;
  json sources = json::array();
  for (const SourceResult& r : what.results->sources) sources.push_back({r.node, r.flow_m3_h});
  out["sources"] = std::move(sources);
  return out;
}

std::string results_text(const Database& db, const Shown& what) {
  if (!what.results) return "null";
  std::string nodes, sections;
  append_rows(nodes, what.results->nodes, [&](const NodeResult& n) {
    append_numbers(nodes, {double(n.node), n.pressure_kpa});
  });
  append_rows(sections, what.results->sections, [&](const SectionResult& r) {
    append_numbers(sections, {double(r.number), r.flow_m3_h, r.velocity_m_s, r.dp_kpa});
  });
  return with_raw(results_meta(db, what), {{"nodes", std::move(nodes)}, {"sections", std::move(sections)}});
}

// Per section, what its outage does (the load losing supply or getting it
// below the minimum), from the last study; empty without one.
json outages_json(const Database& db) {
  json out = json::array();
  if (auto study = load_outages(db))
    for (const OutageRow& o : study->rows) out.push_back({o.section, o.load_cut_off_m3_h + o.load_below_min_m3_h});
  return out;
}

// A part of the map's JSON: its small members and the large ones as text.
struct Part {
  json members = json::object();
  std::vector<std::pair<std::string, std::string>> raw;
};

// What the map draws beside the records: the sources, the general data and
// the columns' labels.
void add_drawing_members(json& members, const Database& db, const MapDrawing& drawing) {
  json sources = json::array();
  for (std::int64_t node : drawing.sources) sources.push_back(node);
  json columns = json::object();
  for (const Table& t : tables()) {
    json list = json::array();
    for (const Column& c : t.columns) list.push_back({{"name", c.name}, {"label", c.label}, {"unit", c.unit}});
    columns[std::string(t.name)] = std::move(list);
  }
  members["general"] = general_json(db);
  members["columns"] = std::move(columns);
  members["sources"] = std::move(sources);
}

// What the map draws: the nodes and sections with their versions (for the
// editor's writes), the sources, the consumers' load per node, the general
// data and the columns' labels. The four tables are read in one snapshot,
// without paging (a city's 10^5 sections read a thousand at a time cost
// OFFSET scans of the whole table), as numbers.
void add_drawing(Part& part, const Database& db) {
  const MapDrawing drawing = read_map_drawing(db);
  std::string nodes, sections;
  nodes.reserve(drawing.nodes.size() * 24);
  sections.reserve(drawing.sections.size() * 32);
  append_rows(nodes, drawing.nodes, [&](const DrawnNode& n) {
    append_numbers(nodes, {double(n.number), n.x, n.y, double(n.version)});
  });
  append_rows(sections, drawing.sections, [&](const DrawnSection& x) {
    append_numbers(sections, {double(x.number), x.node1, x.node2, double(x.version), x.length_m});
  });
  json consumers = json::array();
  for (auto [node, total] : drawing.node_loads) consumers.push_back({node, total});
  add_drawing_members(part.members, db, drawing);
  part.members["consumers"] = std::move(consumers);
  part.raw.emplace_back("nodes", std::move(nodes));
  part.raw.emplace_back("sections", std::move(sections));
}

// Why the results asked for are not shown; "" when they are, or none were asked for.
std::string shown_error(const Shown& what) {
  const bool asked = !what.label.empty() || what.difference;
  return !asked || what.results ? ""
         : what.difference      ? "Сравнение недоступно: у одного из результатов нет расчёта."
                                : what.label + ": результатов нет (расчёт не выполнен или отвергнут).";
}

// The results the page's query asks for, why there are none, and the
// outage study's effect per section.
void add_results(Part& part, const Exchange& ex, const Database& db) {
  const Shown what = shown(ex, db);
  part.members["shown_error"] = shown_error(what);
  part.members["outages"] = outages_json(db);
  part.raw.emplace_back("results", results_text(db, what));
}

// The whole, or with ?part=drawing or ?part=results one half: the map page
// asks for both halves at once, which the server answers side by side.
void network(Exchange& ex) {
  auto db = ex.app.pool.lease();
  const std::string which = ex.field("part").value_or("");
  Part part;
  if (which != "results") add_drawing(part, *db);
  if (which != "drawing") add_results(part, ex, *db);
  send_json_text(ex, with_raw(part.members, part.raw));
}

// The same answer as one buffer of typed arrays (map_binary.hpp): the JSON's
// small members as its text, the rows as columns of numbers. What the map
// page reads; the JSON stays for scripts.
void network_binary(Exchange& ex) {
  auto db = ex.app.pool.lease();
  const std::string which = ex.field("part").value_or("");
  json members = json::object();
  std::optional<MapDrawing> drawing;
  Shown what;
  if (which != "results") {
    drawing = read_map_drawing(*db);
    add_drawing_members(members, *db, *drawing);
  }
  if (which != "drawing") {
    what = shown(ex, *db);
    members["shown_error"] = shown_error(what);
    members["outages"] = outages_json(*db);
    members["results"] = what.results ? results_meta(*db, what) : json();
  }
  const std::string meta = members.dump(-1, ' ', false, json::error_handler_t::replace);
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(map_binary(meta, drawing ? &*drawing : nullptr, what.results ? &*what.results : nullptr),
                     "application/octet-stream");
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
  json out = {
      {"kind", "node"}, {"number", number}, {"fields", fields_json(record->fields)}, {"link", link("nodes", number)}};
  if (auto source = db->get("sources", number)) out["source"] = fields_json(source->fields);
  json consumers = json::array();
  for (auto n : db->numbers_where("consumers", "node", number)) {
    if (auto c = db->get("consumers", n))
      consumers.push_back({{"fields", fields_json(c->fields)}, {"link", link("consumers", n)}});
  }
  out["consumers"] = std::move(consumers);
  const Table& sections = *find_table("sections");
  auto attached = db->numbers_where(sections.name, "node1", number);
  for (auto n : db->numbers_where(sections.name, "node2", number)) attached.push_back(n);
  std::sort(attached.begin(), attached.end());
  out["sections"] = attached;
  out["pressure_kpa"] = nullptr;
  if (auto results = load_node_result(*db, number)) {
    for (const NodeResult& r : results->nodes) {
      if (r.node == number) out["pressure_kpa"] = r.pressure_kpa;
    }
    json minimum = general_json(*db).value("min_pressure_kpa", json());
    if (out["pressure_kpa"].is_number() && minimum.is_number())
      out["below_minimum"] = out["pressure_kpa"].get<double>() < minimum.get<double>();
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
  json out = {{"kind", "section"},
              {"number", number},
              {"fields", fields_json(record->fields)},
              {"link", link("sections", number)}};
  double type = number_of(record->fields, "pipe_type");
  if (std::isfinite(type)) {
    if (auto pipe = db->get("pipes", static_cast<std::int64_t>(type))) out["pipe"] = fields_json(pipe->fields);
  }
  out["result"] = nullptr;
  if (auto results = load_section_result(*db, number)) {
    for (const SectionResult& r : results->sections) {
      if (r.number != number) continue;
      out["result"] = {{"flow_m3_h", r.flow_m3_h},
                       {"velocity_m_s", r.velocity_m_s},
                       {"dp_kpa", r.dp_kpa},
                       {"reynolds", r.reynolds},
                       {"lambda", r.lambda}};
    }
    out["stale"] = results->summary.input_version != db->input_version();
  }
  send_json(ex, out);
}

// The two halves of the map's data the page will ask for, fetched with the
// page itself instead of after its scripts (a fresh browser takes a quarter
// of a second to have them): the results' address carries the page's own
// choice of results, which the script reads back from these links.
std::string data_preloads(const Exchange& ex) {
  std::string results = "/api/network.bin?";
  for (const char* name : {"scenario", "outage", "compare"})
    if (auto value = ex.field(name)) results += std::string(name) + "=" + url_part(*value) + "&";
  results += "part=results";
  auto link = [](std::string_view part, const std::string& href) {
    return "<link rel=\"preload\" as=\"fetch\" crossorigin=\"anonymous\" id=\"map-data-" + std::string(part) +
           "\" href=\"" + esc(href) + "\">\n";
  };
  return link("drawing", "/api/network.bin?part=drawing") + link("results", results);
}

void map_page(Exchange& ex) {
  // The scripts before the data: a fresh browser opens six connections to
  // a server, and the scripts are small and answered at once.
  std::string head =
      "<link rel=\"stylesheet\" href=\"/assets/leaflet/leaflet.css\">\n"
      "<script src=\"/assets/leaflet/leaflet.js\" defer></script>\n"
      "<script src=\"/assets/map.js\" defer></script>\n"
      "<script src=\"/assets/map-edit.js\" defer></script>\n" +
      data_preloads(ex) +
      "<meta name=\"csrf-token\" content=\"" +
      esc(ex.csrf) + "\">\n";
  std::string body =
      "<div class=\"map-tools\">"
      "<form id=\"find-form\" class=\"search\" role=\"search\">"
      "<select id=\"find-kind\" aria-label=\"Что искать\"><option value=\"node\">Узел</option><option "
      "value=\"section\">Участок</option></select>"
      "<input type=\"text\" id=\"find-number\" inputmode=\"numeric\" aria-label=\"Номер\">"
      "<button type=\"submit\" id=\"find-button\">Найти</button></form>"
      "<label for=\"quantity\">Участки:</label><select id=\"quantity\">"
      "<option value=\"flow\">расход</option><option value=\"velocity\">скорость</option><option value=\"dp\">перепад "
      "давления</option>"
      "<option value=\"outage\">последствия отключения</option>"
      "</select>"
      "<span id=\"map-status\" role=\"status\"></span></div>\n"
      "<div class=\"edit-tools\" role=\"toolbar\" aria-label=\"Правка на карте\">"
      "<button type=\"button\" class=\"edit-mode\" data-mode=\"view\" id=\"edit-view\">Выбор</button>"
      "<button type=\"button\" class=\"edit-mode\" data-mode=\"node\" id=\"edit-node\">Узел (N)</button>"
      "<button type=\"button\" class=\"edit-mode\" data-mode=\"section\" id=\"edit-section\">Участок (S)</button>"
      "<button type=\"button\" class=\"edit-mode\" data-mode=\"split\" id=\"edit-split\">Разделить участок</button>"
      "<button type=\"button\" id=\"edit-delete\">Удалить (Delete)</button>"
      "<button type=\"button\" id=\"edit-undo\">Отменить (Ctrl+Z)</button>"
      "<button type=\"button\" id=\"edit-redo\">Повторить (Ctrl+Y)</button>"
      "<label><input type=\"checkbox\" id=\"edit-grid\"> сетка, шаг</label>"
      "<input type=\"text\" id=\"edit-grid-step\" value=\"10\" size=\"4\" inputmode=\"numeric\" aria-label=\"Шаг "
      "сетки\">"
      "<span id=\"edit-message\" class=\"edit-message\" role=\"status\"></span></div>\n"
      "<div id=\"map-frame\"><div id=\"map\"></div><div id=\"legend\"></div>"
      "<aside id=\"edit-panel\" hidden><h2 id=\"edit-title\"></h2><form id=\"edit-form\"></form></aside></div>\n"
      "<p class=\"shortcuts\">Клавиши: N — новый узел, S — участок от узла к узлу, Delete — удалить выбранное, "
      "Esc — отмена, Ctrl+Z — отменить, Ctrl+Y — повторить. Узел перетаскивается мышью; щелчок ближе 10 точек к узлу — "
      "по узлу.</p>\n"
      "<noscript>" +
      message_box("warning", "Карте нужен JavaScript; остальные экраны работают без него.") +
      "</noscript>\n"
      "<p class=\"licence\">Карта: <a href=\"/assets/leaflet/LICENSE\">Leaflet</a> (BSD-2-Clause).</p>";
  send_page(ex, 200, "Карта результатов", body, head);
}

}  // namespace

void add_map_routes(Routes& routes) {
  routes.get("/map", map_page);
  routes.get("/api/network", network);
  routes.get("/api/network.bin", network_binary);
  routes.get(R"(/api/node/(-?\d{1,9}))", node);
  routes.get(R"(/api/section/(-?\d{1,9}))", section);
}

}  // namespace netdesk::web
