// The drawing for CAD programs: one sheet written as DXF through GDAL/OGR's
// DXF driver, in metres at 1:1 (the network at its drawing coordinates, the
// frame, legend and main inscription around it at the sheet's scale, so that a
// CAD user can scale it), every mark on a layer of its kind: PIPES_DN<class>,
// NODES, NODE_LABELS, PIPE_LABELS, PRESSURE_MARKS, FRAME, TITLE_BLOCK, LEGEND,
// FURNITURE, GRID, ARROWS, KEY_MAP; texts as TEXT entities in the style of
// a Cyrillic font. A build without GDAL (the Windows one) refuses DXF.
#pragma once

#include <cstddef>

#include "layout.hpp"
#include "print.hpp"

namespace schemview {

bool can_write_dxf();
std::string why_no_dxf();

// The DXF of sheet `page` of a plan.
Printed render_dxf(const Plan& plan, std::size_t page);

}  // namespace schemview
