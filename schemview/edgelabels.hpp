// An atlas's labels at its sheets' edges: the labels are placed once for the
// whole plan, so a label near an edge can reach past a sheet that holds its
// node. On that sheet it is placed again inside the sheet's window, against
// everything else the sheet shows (symbols, pipes, arrows, marks, pipe labels
// and the labels that stand whole on it), by the same label engine, at a free
// place (beside the node or on a leader); where none is free it is left off
// that sheet as before.
#pragma once

#include <cstddef>
#include <vector>

#include "labels.hpp"

namespace schemview {

struct Plan;

struct InwardLabel {
  std::size_t node = 0;  // index into Plan::nodes
  PlacedLabel label;
};

// For every tile of the plan, in their order, the labels moved inward on it,
// the tiles on `jobs` threads (parallel.hpp); the same on any number of them.
std::vector<std::vector<InwardLabel>> move_inward(const Plan& plan, int jobs);

}  // namespace schemview
