// What the map draws, read as numbers in one snapshot: the nodes' places,
// the sections between them, the sources and the consumers' load per node.
// Only these columns, none turned to text and back: the map of a city
// network reads 10^5 rows of each.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk {

struct DrawnNode {
  std::int64_t number = 0, version = 0;
  double x = 0, y = 0;  // NaN where absent
};

struct DrawnSection {
  std::int64_t number = 0, version = 0;
  double node1 = 0, node2 = 0, length_m = 0;  // NaN where absent
};

struct MapDrawing {
  std::vector<DrawnNode> nodes;                             // by number
  std::vector<DrawnSection> sections;                       // by number
  std::vector<std::int64_t> sources;                        // the sources' nodes, by number
  std::vector<std::pair<std::int64_t, double>> node_loads;  // the consumers' total load per node, by node
};

MapDrawing read_map_drawing(const Database& db);

}  // namespace netdesk
