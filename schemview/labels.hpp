// The label engine: where each node's label goes on a sheet, apart from
// drawing it. For every label a list of candidate places, nearest its node
// first and the free-quadrant digit's corner first of all; then, label by
// label in a fixed order, the first place that overlaps no other label, no
// symbol and no mark and that no pipe crosses. A label that finds no such place
// beside its node moves within reach and gets a leader; only where no free place
// is within reach may a pipe cross it (it keeps its white halo); and one that
// would cover a label, a symbol or a mark is left out and reported.
//
// Pipes and symbols are found through a flat index of 4 mm cells, placed
// boxes and the symbols along a leader through R-trees (Boost.Geometry); the
// free places within reach through a bitmap that marks every cell something
// touches. The same problem always gives the same places.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry.hpp"

namespace schemview {

// How far a label may stand from the edge of its node's symbol, in mm.
inline constexpr double kReach = 10;
// A label farther than this from the edge of its symbol gets a leader, in mm.
inline constexpr double kLeaderFrom = 2.5;
// The half width of a leader as the engine keeps labels off it.
inline constexpr double kLeaderHalfWidth = 0.1;

struct LabelSpec {
  Point anchor;                // the centre of the node's symbol
  double radius = 0;           // of the symbol
  double width = 0, height = 0;  // of the label's box, its white halo included
  int digit = 0;               // the free quadrant 1..4, 0 when pipes leave into all four
  std::vector<double> angles;  // of the pipes leaving the node, radians, counterclockwise from +x
};

struct PipeMark {
  Point a, b;
  double half_width = 0;
};

struct SymbolMark {
  Point centre;
  double radius = 0;
};

struct LabelProblem {
  Box area;  // every label stays inside it
  std::vector<PipeMark> pipes;
  std::vector<SymbolMark> symbols;
  std::vector<Box> marks;  // other marks no label may cover: flow arrows
  std::vector<LabelSpec> labels;
};

enum class Placement { Near, Leader, OverPipe, LeftOut };

struct PlacedLabel {
  Placement how = Placement::LeftOut;
  Box box;           // with the halo; meaningless when left out
  int quadrant = 0;  // 1..4 when the box lies wholly in that quadrant of its node
  Point leader_from, leader_to;  // with Placement::Leader: symbol edge to box
};

struct LabelStats {
  std::size_t near = 0, leader = 0, over_pipe = 0, left_out = 0;
  std::size_t placed() const { return near + leader + over_pipe; }
};

struct LabelResult {
  std::vector<PlacedLabel> labels;  // in the order of LabelProblem::labels
  LabelStats stats;
};

LabelResult place_labels(const LabelProblem& problem);

// The quadrant of node `at` that holds the whole box, 0 when none does.
int quadrant_of(const Box& box, Point at);

}  // namespace schemview
