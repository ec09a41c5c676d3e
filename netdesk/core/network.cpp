/*
 * Runs one fixed SELECT for each part of the input and copies the rows into plain structs. The
 * list readers share all_rows, which steps a statement to its end; columns are taken by position,
 * so a SELECT and its lambda must change together. read_network_input calls the readers in turn on
 * one connection. Broken references are returned as data, not refused: a consumer without its
 * node, a section without its pipe.
 */
#include "netdesk/core/network.hpp"

#include "netdesk/core/sqlite.hpp"

namespace netdesk {
namespace {

// Only the first row is read; an empty table gives nullopt.
std::optional<GeneralData> read_general(sqlite3* db) {
  sql::Statement g(db,
                   "SELECT name, category, density_kg_m3, viscosity_m2_s, local_loss_percent, "
                   "min_pressure_kpa, velocity_low_m_s, velocity_medium_m_s, velocity_high_m_s FROM general");
  if (!g.step()) return std::nullopt;
  GeneralData out{g.text(0), g.text(1), g.real(2), g.real(3), g.real(4), std::nullopt, g.real(6), g.real(7), g.real(8)};
  // NULL stays nullopt, so that no limit is not mistaken for a limit of 0 kPa.
  if (!g.is_null(5)) out.min_pressure_kpa = g.real(5);
  return out;
}

// Every row of the query, each made by `make` from the statement standing on it.
template <class Row, class Make>
std::vector<Row> all_rows(sqlite3* db, const char* query, Make make) {
  sql::Statement rows(db, query);
  std::vector<Row> out;
  while (rows.step()) out.push_back(make(rows));
  return out;
}

std::vector<NodeLoad> read_nodes(sqlite3* db) {
  // Loads of 1.5 and 2 on one node give one row with 3.5. Without consumers SUM is NULL, which
  // COALESCE turns into 0, so the node is still listed.
  return all_rows<NodeLoad>(db,
                            "SELECT n.number, COALESCE((SELECT SUM(c.load_m3_h) FROM consumers c "
                            "WHERE c.node = n.number), 0) FROM nodes n ORDER BY n.number",
                            [](const sql::Statement& r) { return NodeLoad{r.integer(0), r.real(1)}; });
}

std::vector<LostConsumer> read_lost_consumers(sqlite3* db) {
  // These loads are in no NodeLoad, since read_nodes sums only by existing nodes.
  return all_rows<LostConsumer>(db,
                                "SELECT c.number, c.node FROM consumers c LEFT JOIN nodes n ON n.number = c.node "
                                "WHERE n.number IS NULL ORDER BY c.number",
                                [](const sql::Statement& r) { return LostConsumer{r.integer(0), r.integer(1)}; });
}

std::vector<SectionData> read_sections(sqlite3* db) {
  // An inner join would silently drop a section whose pipe type is unknown.
  return all_rows<SectionData>(db,
                               "SELECT s.number, s.node1, s.node2, s.length_m, s.pipe_type, p.outer_mm, "
                               "p.wall_mm, p.roughness_mm FROM sections s LEFT JOIN pipes p "
                               "ON p.type = s.pipe_type ORDER BY s.number",
                               [](const sql::Statement& r) {
                                 SectionData s{r.integer(0), r.integer(1), r.integer(2), r.real(3), r.integer(4),
                                               std::nullopt};
                                 // Column 5 alone decides whether a pipe was found.
                                 if (!r.is_null(5)) s.pipe = PipeData{r.real(5), r.real(6), r.real(7)};
                                 return s;
                               });
}

std::vector<SourceData> read_sources(sqlite3* db) {
  return all_rows<SourceData>(db, "SELECT node, pressure_kpa, non_return FROM sources ORDER BY node",
                              [](const sql::Statement& r) {
                                return SourceData{r.integer(0), r.real(1), r.integer(2) != 0};
                              });
}

std::vector<PipeRow> read_pipes(sqlite3* db) {
  return all_rows<PipeRow>(db, "SELECT type, name, outer_mm, wall_mm, roughness_mm FROM pipes ORDER BY type",
                           [](const sql::Statement& r) {
                             return PipeRow{r.integer(0), r.text(1), r.real(2), r.real(3), r.real(4)};
                           });
}

}  // namespace

NetworkInput read_network_input(const Database& db) {
  sqlite3* h = sql::connection(db);
  // Opened before the first read and held through the total: a write between two SELECTs could
  // otherwise leave sections and nodes that disagree.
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
    // An aggregate without GROUP BY yields one row even from an empty table, so the result of
    // step() is not tested.
    len.step();
    return len.real(0);
  }();
  return in;
}

}  // namespace netdesk
