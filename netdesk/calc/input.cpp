#include "netdesk/calc/input.hpp"

#include "netdesk/core/sqlite.hpp"

namespace netdesk::calc {
namespace {

gascalc::Category category_of(const std::string& text) {
  if (text == "medium") return gascalc::Category::medium;
  if (text == "high") return gascalc::Category::high;
  return gascalc::Category::low;
}

void read_general(sqlite3* db, Input& in) {
  sql::Statement general(db,
                         "SELECT name, category, density_kg_m3, viscosity_m2_s, local_loss_percent, "
                         "min_pressure_kpa FROM general");
  if (!general.step()) {
    in.errors.push_back({"general", 0, "Общие данные сети не заданы: неизвестны категория давления и свойства газа"});
    return;
  }
  gascalc::Network& net = in.network;
  in.name = general.text(0);
  net.category = category_of(general.text(1));
  net.gas.density_kg_m3 = general.real(2);
  net.gas.viscosity_m2_s = general.real(3);
  net.local_loss_percent = general.real(4);
  if (!general.is_null(5)) net.min_pressure_kpa = general.real(5);
}

void read_nodes(sqlite3* db, gascalc::Network& net) {
  sql::Statement nodes(db,
                       "SELECT n.number, COALESCE((SELECT SUM(c.load_m3_h) FROM consumers c "
                       "WHERE c.node = n.number), 0) FROM nodes n ORDER BY n.number");
  while (nodes.step()) net.nodes.push_back({nodes.integer(0), nodes.real(1)});
}

// A consumer on a node that is not in the node table cannot be delivered.
void check_consumers(sqlite3* db, Input& in) {
  sql::Statement lost(db,
                      "SELECT c.number, c.node FROM consumers c LEFT JOIN nodes n ON n.number = c.node "
                      "WHERE n.number IS NULL ORDER BY c.number");
  while (lost.step())
    in.errors.push_back({"consumers", lost.integer(0),
                         "Потребитель " + std::to_string(lost.integer(0)) + ": узла " +
                             std::to_string(lost.integer(1)) + " нет в таблице узлов"});
}

void read_sections(sqlite3* db, Input& in) {
  sql::Statement sections(db,
                          "SELECT s.number, s.node1, s.node2, s.length_m, s.pipe_type, p.outer_mm, "
                          "p.wall_mm, p.roughness_mm FROM sections s LEFT JOIN pipes p "
                          "ON p.type = s.pipe_type ORDER BY s.number");
  while (sections.step()) {
    const std::int64_t number = sections.integer(0);
    if (sections.is_null(5)) {
      in.errors.push_back({"sections", number,
                           "Участок " + std::to_string(number) + ": трубы типа " +
                               std::to_string(sections.integer(4)) + " нет в таблице труб"});
      continue;
    }
    const double inner_mm = sections.real(5) - 2 * sections.real(6);
    in.network.sections.push_back({number, sections.integer(1), sections.integer(2), sections.real(3),
                                   inner_mm / 10, sections.real(7) / 10});
  }
}

void read_sources(sqlite3* db, gascalc::Network& net) {
  sql::Statement sources(db, "SELECT node, pressure_kpa FROM sources ORDER BY node");
  while (sources.step()) net.sources.push_back({sources.integer(0), sources.real(1)});
}

}  // namespace

Input read_input(const Database& db) {
  Input in;
  sql::Transaction snapshot(db.handle(), sql::Transaction::Read);
  in.version = db.input_version();
  read_general(db.handle(), in);
  read_nodes(db.handle(), in.network);
  check_consumers(db.handle(), in);
  read_sections(db.handle(), in);
  read_sources(db.handle(), in.network);
  return in;
}

std::string table_of(gascalc::Subject subject) {
  switch (subject) {
    case gascalc::Subject::node: return "nodes";
    case gascalc::Subject::section: return "sections";
    case gascalc::Subject::source: return "sources";
    case gascalc::Subject::network: break;
  }
  return "";
}

}  // namespace netdesk::calc
