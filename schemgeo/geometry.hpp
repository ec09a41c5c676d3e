// The geometry of the network schematic: the direction codes of the nodes,
// section lengths, and each node's free quadrant, where its label goes on the
// drawing. The node table, the extents and the diameter classes belong to the
// work-file formats (workfiles/).
#pragma once

#include <cstdint>

#include "workfiles/columns.hpp"
#include "workfiles/diameter.hpp"
#include "workfiles/nodetable.hpp"

namespace schemgeo {

using workfiles::CoordinateText;
using workfiles::diamgost;
using workfiles::Extents;
using workfiles::FoundNode;
using workfiles::NodeTable;
using workfiles::strkoord;

// Adds the direction codes of a section from node a at (x1, y1) to node b at (x2, y2).
void naprav(strkoord& a, strkoord& b, float x1, float y1, float x2, float y2);

// Length of a section, computed in double precision.
float luch(float x1, float y1, float x2, float y2);

// First quadrant (1..4) into which no section leaves a node; 0 when all are taken.
int free_quadrant(std::uint16_t naprav);

}  // namespace schemgeo
