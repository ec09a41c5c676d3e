// Editing on the map: the JSON interface behind assets/map-edit.js. Every
// action is one call of the core's Database::apply (one transaction, one step
// of the history, the versions the page read checked), and answers with the
// records it wrote and removed, so that the page redraws only those:
//   POST /api/edit/node           {number, x, y}                 a new node
//   POST /api/edit/move           {number, version, x, y, relength: [[section, version]...]}
//   POST /api/edit/section        {number, node1, node2, length_m, pipe_type, district}
//   POST /api/edit/split          {section, version, node: {number, x, y}, new_section}
//   POST /api/edit/delete-node    {number, version, sections: [[section, version]...]}
//   POST /api/edit/delete-section {number, version}
//   POST /api/edit/record         {table, fields, version}       the side panel's write
//   POST /api/undo, /api/redo     the newest step / the step undone last
//   GET  /api/next/TABLE          the next free record number
//   GET  /api/choices             pipe types and districts to pick from
//   GET  /api/record/TABLE/N      one record with its version, for the panel
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "netdesk/core/history.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"
#include "netdesk/web/choices.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/json_reply.hpp"

namespace netdesk::web {
namespace {

using nlohmann::json;
using Change = Database::Change;

// An edit names a few records; anything larger is not the map's.
constexpr std::size_t kMaxEditBytes = 64u << 10;

// The size is checked before any parsing. With exceptions off, bad syntax gives a discarded value,
// which is not an object, so it meets the same refusal as an array or a bare number.
json parse_body(const Exchange& ex) {
  if (ex.req.body.size() > kMaxEditBytes) throw Refusal("Изменение слишком велико (больше 64 КиБ)");
  json body = json::parse(ex.req.body, nullptr, false);
  if (!body.is_object()) throw Refusal("Изменение не прочитано: ожидался объект JSON");
  return body;
}

// The JSON number itself must be an integer: 5 passes, while 5.0 and "5" are refused.
std::int64_t integer(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer()) throw Refusal(std::string("В изменении нет целого поля «") + name + "»");
  return it->get<std::int64_t>();
}

// Absent and null both mean no value; anything else must pass the check of integer, so a wrong
// kind is refused and not taken for absent.
std::optional<std::int64_t> optional_integer(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  return integer(body, name);
}

// Brings a JSON value to the text form that Fields holds: a string without its quotes, null as
// empty text, the number 12.5 as "12.5".
std::string text_of(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// Lengths as the drawing gives them: the distance between the nodes, to 0.1 m.
double drawn_length(double x1, double y1, double x2, double y2) {
  double length = std::round(std::hypot(x2 - x1, y2 - y1) * 10) / 10;
  // Nodes at one place, or so close that the distance rounds to 0, get the smallest step, so a
  // drawn length is never zero.
  return length > 0 ? length : 0.1;
}

// Rounding first keeps binary remainders of a subtraction out of the stored text: 12.34 goes to
// format_real as 12.3.
std::string metres(double value) { return format_real(std::round(value * 10) / 10); }

// Makes a missing record a Refusal, which run answers with 409. This happens while the edit is
// still being built, before anything is written.
Record stored(const Database& db, const std::string& table, std::int64_t number) {
  auto record = db.get(table, number);
  if (!record) throw Refusal("В таблице «" + std::string(table_named(table).title) + "» нет записи " + std::to_string(number));
  return *record;
}

// The version goes out with the fields because the page must send it back with its next change to
// the record. Edits and the single record's answer share this form.
json record_json(const std::string& table, const Record& r) {
  json fields = json::object();
  for (const auto& [k, v] : r.fields) fields[k] = v;
  return {{"table", table}, {"number", r.number}, {"version", r.version}, {"fields", fields}};
}

// What a builder hands to run: the changes in the order they are to be applied, and the
// description passed to apply with them.
struct Edit {
  std::vector<Change> changes;
  std::string what;
};

// The frame of the edit routes. `make` reads the database and builds the changes but writes
// nothing; the one write is apply, so a refusal while building leaves the data as it was. A new
// kind of edit needs just a builder of this signature and a route.
void run(Exchange& ex, const std::function<Edit(const Database&, const json&)>& make) {
  auto db = ex.app.pool.lease();
  try {
    Edit edit = make(*db, parse_body(ex));
    db->set_origin("карта");
    std::vector<Record> written = db->apply(edit.changes, edit.what);
    json out = {{"written", json::array()}, {"removed", json::array()}};
    // `written` has records for the puts alone, in the order of the changes, so w moves on a put
    // and not on a removal. A split's three puts take written[0], written[1] and written[2].
    std::size_t w = 0;
    for (const Change& change : edit.changes) {
      if (change.kind == Change::Remove) out["removed"].push_back({{"table", change.table}, {"number", change.number}});
      else out["written"].push_back(record_json(change.table, written[w++]));
    }
    send_json(ex, out);
  } catch (const json::exception&) {
    // Thrown by the JSON library itself, as when body.at finds no member; our own checks throw
    // Refusal and get 409 below.
    send_json(ex, {{"error", "Изменение не прочитано: в нём не хватает полей или они не того вида"}}, 422);
  } catch (const Refusal& refusal) {
    // Errors tied to a column go out separately, so that the page can match each message to its
    // field; the list is empty when there are none.
    json fields = json::array();
    for (const FieldError& e : refusal.errors) fields.push_back({{"column", e.column}, {"message", e.message}});
    send_json(ex, {{"error", refusal.what()}, {"fields", fields}}, 409);
  }
}

// A put carries its record's number in the fields, so the change's own number stays 0; removals
// give it there instead. The version is the one the page read, or none for a new record.
Change put(std::string table, Fields fields, std::optional<std::int64_t> version) {
  return Change{Change::Put, std::move(table), std::move(fields), 0, version};
}

// Coordinates go through integer, so a fractional one is refused. Splitting passes the inner node
// object here, not the whole body.
Fields point(std::int64_t number, const json& body) {
  return {{"number", std::to_string(number)}, {"x", std::to_string(integer(body, "x"))},
          {"y", std::to_string(integer(body, "y"))}};
}

Edit add_node(const Database&, const json& body) {
  std::int64_t number = integer(body, "number");
  return {{put("nodes", point(number, body), std::nullopt)}, "узел " + std::to_string(number) + " добавлен"};
}

Edit add_section(const Database&, const json& body) {
  Fields fields;
  // A name missing from the body stays out of the fields and is not sent as empty text, leaving
  // apply to judge what is required.
  for (const char* name : {"number", "node1", "node2", "length_m", "pipe_type", "district"})
    if (body.contains(name)) fields[name] = text_of(body[name]);
  std::string number = fields["number"];
  // The braces are evaluated left to right: put copies the fields before the description reads
  // node1 and node2 with [], which would add empty entries for missing ones.
  return {{put("sections", fields, std::nullopt)},
          "участок " + number + " от узла " + fields["node1"] + " к узлу " + fields["node2"] + " добавлен"};
}

// The node's new place and, for the sections the page names (those whose
// length was the drawing's), their lengths from the new place.
Edit move_node(const Database& db, const json& body) {
  std::int64_t number = integer(body, "number");
  // The node's own change comes first, and the count of changes below relies on it. Its version is
  // required here, unlike for a new node.
  Edit edit{{put("nodes", point(number, body), integer(body, "version"))}, "узел " + std::to_string(number) + " передвинут"};
  const double x = static_cast<double>(integer(body, "x")), y = static_cast<double>(integer(body, "y"));
  for (const json& item : body.value("relength", json::array())) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_number_integer() || !item[1].is_number_integer())
      throw Refusal("«relength»: ожидались пары [участок, версия]");
    Record section = stored(db, "sections", item[0].get<std::int64_t>());
    // Finds the far end by comparing text. For a section from 7 to 9, moving node 7 matches node1
    // and gives 9; moving node 9 does not match and gives 7.
    std::int64_t other = std::stoll(section.fields.at(section.fields.at("node1") == std::to_string(number) ? "node2" : "node1"));
    Record other_end = stored(db, "nodes", other);
    // The moved end comes from the request, since the database still holds its old place; the far
    // end comes from its record.
    double length = drawn_length(x, y, number_of(other_end.fields, "x"), number_of(other_end.fields, "y"));
    // Just the length is put, under the section's own version, so a section changed since the page
    // read it is checked separately from the node.
    edit.changes.push_back(put("sections", {{"number", std::to_string(section.number)}, {"length_m", metres(length)}},
                               item[1].get<std::int64_t>()));
  }
  // The first change is the node itself; more than one means that lengths were recalculated.
  if (edit.changes.size() > 1) edit.what += ", длины участков пересчитаны по чертежу";
  return edit;
}

// A new node in a section: the section ends there and a new one goes on to
// its old end, the length divided as the drawing divides it, the pipe and
// district kept (the loads stay on their nodes).
Edit split_section(const Database& db, const json& body) {
  Record section = stored(db, "sections", integer(body, "section"));
  // A body without this member throws the library's exception, so run answers 422 here and not
  // 409.
  const json& node = body.at("node");
  std::int64_t number = integer(node, "number"), next = integer(body, "new_section");
  Record a = stored(db, "nodes", std::stoll(section.fields.at("node1")));
  Record b = stored(db, "nodes", std::stoll(section.fields.at("node2")));
  double x = static_cast<double>(integer(node, "x")), y = static_cast<double>(integer(node, "y"));
  double d1 = std::hypot(x - number_of(a.fields, "x"), y - number_of(a.fields, "y"));
  double d2 = std::hypot(number_of(b.fields, "x") - x, number_of(b.fields, "y") - y);
  double length = number_of(section.fields, "length_m");
  // The stored length is shared in proportion to the drawn distances, because it may differ from
  // the drawing. With a length of 100, d1 = 30 and d2 = 10, the first part is 75 and the tail 25.
  // When both distances are zero the section is halved.
  double first = std::round(length * (d1 + d2 > 0 ? d1 / (d1 + d2) : 0.5) * 10) / 10;
  // Keeps the new node off the very ends: on top of node1, a length of 100 becomes 0.1 and 99.9.
  // The inner max is needed because clamp requires its lower bound not to exceed the upper one,
  // which a very short section would break.
  first = std::clamp(first, 0.1, std::max(0.1, length - 0.1));
  // Copied whole, so that fields not set below carry over, node2 among them: the tail ends where
  // the old section ended.
  Fields tail = section.fields;
  tail["number"] = std::to_string(next);
  tail["node1"] = std::to_string(number);
  tail["length_m"] = metres(length - first);
  // The node is put before the two sections that name it. Splitting section 5 from 1 to 2 at node
  // 8 with new section 6 leaves 5 from 1 to 8 and 6 from 8 to 2. The page's version covers section
  // 5 alone, the other two records being new.
  return {{put("nodes", point(number, node), std::nullopt),
           put("sections", {{"number", std::to_string(section.number)}, {"node2", std::to_string(number)}, {"length_m", metres(first)}},
               integer(body, "version")),
           put("sections", tail, std::nullopt)},
          "участок " + std::to_string(section.number) + " разделён узлом " + std::to_string(number) + " (новый участок " +
              std::to_string(next) + ")"};
}

Edit delete_node(const Database&, const json& body) {
  std::int64_t number = integer(body, "number");
  Edit edit{{}, "узел " + std::to_string(number) + " удалён"};
  // The sections to remove are those the page names with their versions; attached ones it left out
  // are not looked up here.
  for (const json& item : body.value("sections", json::array())) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_number_integer() || !item[1].is_number_integer())
      throw Refusal("«sections»: ожидались пары [участок, версия]");
    edit.changes.push_back({Change::Remove, "sections", {}, item[0].get<std::int64_t>(), item[1].get<std::int64_t>()});
  }
  // Tested before the node's own removal is added; after it the list would never be empty. The
  // node goes last, once the sections named with it are gone.
  if (!edit.changes.empty()) edit.what += " с участками";
  edit.changes.push_back({Change::Remove, "nodes", {}, number, integer(body, "version")});
  return edit;
}

Edit delete_section(const Database&, const json& body) {
  std::int64_t number = integer(body, "number");
  return {{{Change::Remove, "sections", {}, number, integer(body, "version")}}, "участок " + std::to_string(number) + " удалён"};
}

Edit write_record(const Database&, const json& body) {
  auto table = body.find("table");
  auto given = body.find("fields");
  if (table == body.end() || !table->is_string() || given == body.end() || !given->is_object())
    throw Refusal("В изменении нет таблицы или полей записи");
  const Table& t = table_named(table->get<std::string>());
  Fields fields;
  for (const auto& [name, value] : given->items()) fields[name] = text_of(value);
  // Names the record in the description. A table without a key has nothing to name, and the lookup
  // is skipped so that no entry with an empty name gets into the fields.
  std::string key = t.key.empty() ? "" : fields[std::string(t.key)];
  // The version may be absent or null here, so the panel can use one route for new and existing
  // records.
  return {{put(std::string(t.name), fields, optional_integer(body, "version"))},
          "«" + std::string(t.title) + "»" + (key.empty() ? "" : " " + key) + ": изменена на карте"};
}

// Needs no body and builds no changes, so it does not go through run. The answer describes the
// step but not the records it touched.
void history_step(Exchange& ex, bool undo) {
  auto db = ex.app.pool.lease();
  try {
    HistoryStep step = undo ? history::undo(*db) : history::redo(*db);
    send_json(ex, {{"step", step.step}, {"what", step.what}, {"undone", step.undone}});
  } catch (const Refusal& refusal) {
    send_json(ex, {{"error", refusal.what()}}, 409);
  }
}

void next_number(Exchange& ex) {
  const Table* table = find_table(ex.path_part(1));
  if (!table || table->key.empty()) return send_json(ex, {{"error", "Нет такой таблицы с номерами записей"}}, 404);
  auto db = ex.app.pool.lease();
  const Column& key = *find_column(*table, table->key);
  // Searching downwards from the largest integer finds the highest number in use. Gaps are not
  // filled: after 1, 2 and 9 the answer is 10. Nothing is reserved, so two pages may be given the
  // same number.
  auto last = db->neighbour(table->name, INT64_MAX, -1);
  // An empty table starts at the key's minimum, but not below 1: a minimum of 100 gives 100, a
  // minimum of 0 gives 1.
  std::int64_t next = last ? last->number + 1 : std::max<std::int64_t>(1, static_cast<std::int64_t>(key.min.value_or(1)));
  if (key.max && static_cast<double>(next) > *key.max)
    return send_json(ex, {{"error", "Свободного номера после " + std::to_string(last->number) + " нет: задайте номер сами"}}, 409);
  send_json(ex, {{"number", next}});
}

void choices(Exchange& ex) {
  auto db = ex.app.pool.lease();
  json out = json::object();
  const Table& sections = *find_table("sections");
  for (const char* column : {"pipe_type", "district"}) {
    json list = json::array();
    // Each choice is a pair of number and title, listed under the section's column name, the same
    // name that adding a section expects.
    for (const RecordChoice& c : choices_for(*db, *find_column(sections, column))) list.push_back({c.number, c.title});
    out[column] = std::move(list);
  }
  send_json(ex, out);
}

void record(Exchange& ex) {
  const Table* table = find_table(ex.path_part(1));
  if (!table) return send_json(ex, {{"error", "Нет такой таблицы"}}, 404);
  auto db = ex.app.pool.lease();
  // The route's pattern lets through at most nine digits, which stoll always holds.
  auto found = db->get(table->name, std::stoll(ex.path_part(2)));
  if (!found) return send_json(ex, {{"error", "Записи нет"}}, 404);
  send_json(ex, record_json(std::string(table->name), *found));
}

}  // namespace

// The edit routes differ just in the builder given to run; undo and redo share one handler.
// Reading routes are GET and writing ones POST.
void add_map_edit_routes(Routes& routes) {
  routes.post("/api/edit/node", [](Exchange& ex) { run(ex, add_node); });
  routes.post("/api/edit/move", [](Exchange& ex) { run(ex, move_node); });
  routes.post("/api/edit/section", [](Exchange& ex) { run(ex, add_section); });
  routes.post("/api/edit/split", [](Exchange& ex) { run(ex, split_section); });
  routes.post("/api/edit/delete-node", [](Exchange& ex) { run(ex, delete_node); });
  routes.post("/api/edit/delete-section", [](Exchange& ex) { run(ex, delete_section); });
  routes.post("/api/edit/record", [](Exchange& ex) { run(ex, write_record); });
  routes.post("/api/undo", [](Exchange& ex) { history_step(ex, true); });
  routes.post("/api/redo", [](Exchange& ex) { history_step(ex, false); });
  routes.get(R"(/api/next/([a-z]+))", next_number);
  routes.get("/api/choices", choices);
  routes.get(R"(/api/record/([a-z]+)/(-?\d{1,9}))", record);
}

}  // namespace netdesk::web
