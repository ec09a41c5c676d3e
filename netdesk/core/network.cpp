#include "netdesk/core/network.hpp"

#include "netdesk/core/sqlite.hpp"

namespace netdesk {
namespace {

std::optional<GeneralData> read_general(sqlite3* db) {
  sql::Statement g(db,
                   "SELECT name, category, density_kg_m3, viscosity_m2_s, local_loss_percent, "
                   "min_pressure_kpa, velocity_low_m_s, velocity_medium_m_s, velocity_high_m_s FROM general");
  if (!g.step()) return std::nullopt;
  GeneralData out{g.text(0), g.text(1), g.real(2), g.real(3), g.real(4), std::nullopt, g.real(6), g.real(7), g.real(8)};
  if (!g.is_null(5)) out.min_pressure_kpa = g.real(5);
  return out;
}

std::vector<NodeLoad> read_nodes(sqlite3* db) {
  sql::Statement nodes(db,
                       "SELECT n.number, COALESCE((SELECT SUM(c.load_m3_h) FROM consumers c "
                       "WHERE c.node = n.number), 0) FROM nodes n ORDER BY n.number");
  std::vector<NodeLoad> out;
  while (nodes.step()) out.push_back({nodes.integer(0), nodes.real(1)});
  return out;
}

std::vector<LostConsumer> read_lost_consumers(sqlite3* db) {
  sql::Statement lost(db,
                      "SELECT c.number, c.node FROM consumers c LEFT JOIN nodes n ON n.number = c.node "
                      "WHERE n.number IS NULL ORDER BY c.number");
  std::vector<LostConsumer> out;
  while (lost.step()) out.push_back({lost.integer(0), lost.integer(1)});
  return out;
}

std::vector<SectionData> read_sections(sqlite3* db) {
  sql::Statement sections(db,
                          "SELECT s.number, s.node1, s.node2, s.length_m, s.pipe_type, p.outer_mm, "
                          "p.wall_mm, p.roughness_mm FROM sections s LEFT JOIN pipes p "
                          "ON p.type = s.pipe_type ORDER BY s.number");
  std::vector<SectionData> out;
  while (sections.step()) {
    SectionData s{sections.integer(0), sections.integer(1), sections.integer(2), sections.real(3),
                  sections.integer(4), std::nullopt};
    if (!sections.is_null(5)) s.pipe = PipeData{sections.real(5), sections.real(6), sections.real(7)};
    out.push_back(s);
  }
  return out;
}

std::vector<SourceData> read_sources(sqlite3* db) {
  sql::Statement sources(db, "SELECT node, pressure_kpa, non_return FROM sources ORDER BY node");
  std::vector<SourceData> out;
  while (sources.step()) out.push_back({sources.integer(0), sources.real(1), sources.integer(2) != 0});
  return out;
}

std::vector<PipeRow> read_pipes(sqlite3* db) {
  sql::Statement pipes(db, "SELECT type, name, outer_mm, wall_mm, roughness_mm FROM pipes ORDER BY type");
  std::vector<PipeRow> out;
  while (pipes.step()) out.push_back({pipes.integer(0), pipes.text(1), pipes.real(2), pipes.real(3), pipes.real(4)});
  return out;
}

}  // namespace

NetworkInput read_network_input(const Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Transaction snapshot(h, sql::Transaction::Read);
  NetworkInput in;
  in.version = db.input_version();
  in.general = read_general(h);
  in.nodes = read_nodes(h);
  in.lost_consumers = read_lost_consumers(h);
  in.sections = read_sections(h);
  in.sources = read_sources(h);
  in.pipes = read_pipes(h);
  // SQLite's sum, as the report has always given it.
  in.total_length_m = [&] {
    sql::Statement len(h, "SELECT COALESCE(SUM(length_m), 0) FROM sections");
    len.step();
    return len.real(0);
  }();
  return in;
}

}  // namespace netdesk
