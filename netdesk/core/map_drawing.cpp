/*
 * Builds the map's picture with four ordered queries on the database's own connection, each row
 * going straight into its vector. They share one read transaction, so sections, sources and loads
 * match the nodes of the same moment even while another connection writes.
 */
#include "netdesk/core/map_drawing.hpp"

#include <cmath>

#include "netdesk/core/sqlite.hpp"

namespace netdesk {
namespace {

// SQLite turns NULL into 0.0 when read as a real, which would pass for a true coordinate or
// length; NaN keeps absence visible.
double number_or_nan(const sql::Statement& row, int column) { return row.is_null(column) ? NAN : row.real(column); }

}  // namespace

MapDrawing read_map_drawing(const Database& db) {
  sqlite3* handle = sql::connection(db);
  // Declared before the statements, so it is destroyed after them.
  sql::Transaction snapshot(handle, sql::Transaction::Read);
  MapDrawing out;
  sql::Statement nodes(handle, "SELECT number, version, x, y FROM nodes ORDER BY number");
  while (nodes.step())
    out.nodes.push_back({nodes.integer(0), nodes.integer(1), number_or_nan(nodes, 2), number_or_nan(nodes, 3)});
  sql::Statement sections(handle, "SELECT number, version, node1, node2, length_m FROM sections ORDER BY number");
  while (sections.step()) {
    out.sections.push_back({sections.integer(0), sections.integer(1), number_or_nan(sections, 2),
                            number_or_nan(sections, 3), number_or_nan(sections, 4)});
  }
  sql::Statement sources(handle, "SELECT node FROM sources ORDER BY node");
  while (sources.step()) out.sources.push_back(sources.integer(0));
  // total(): a consumer without a load adds nothing, as on the screens.
  sql::Statement loads(
      handle, "SELECT node, total(load_m3_h) FROM consumers WHERE node IS NOT NULL GROUP BY node ORDER BY node");
  while (loads.step()) out.node_loads.emplace_back(loads.integer(0), loads.real(1));
  return out;
}

}  // namespace netdesk
