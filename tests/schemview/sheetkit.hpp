// A sheet of schemview read back from its SVG, with the text measured by
// cairo in the fonts the SVG names, and the label guarantees checked on that
// geometry alone: no label over another or over a symbol, no pipe across a
// label unless no free place is within reach, a leader to every label that
// stands away from its node, and the count of labels left out as the legend
// says it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "geometry.hpp"

namespace sheetkit {

using schemview::Box;
using schemview::Point;

struct Pipe {
  Point a, b;
  double width = 0;
};

struct Symbol {
  Point centre;
  double radius = 0;  // of the circle, or half the side of a square
  bool square = false;
};

struct Label {
  int number = 0;
  std::string cls;  // of the node's group
  std::size_t nodes = 1;  // the nodes on this spot that the group stands for
  Symbol symbol;
  bool shown = false;
  Box ink;  // of the label's text lines, measured
  bool has_leader = false;
  Point leader_a, leader_b;
};

struct Sheet {
  Box plot;  // the clip of the plot
  std::vector<Pipe> pipes;
  std::vector<Label> labels;
  long unplaced_note = -1;  // the legend's count of labels not shown, -1 without a note
  std::vector<std::string> neighbour_notes;
  bool key_map = false;
};

Sheet read_sheet(const std::filesystem::path& svg);

// Every breach of the guarantees on one sheet, in words; empty when none.
// `whole` when the sheet shows the whole network (its legend's count of
// labels left out is then exactly the sheet's).
std::vector<std::string> faults(const Sheet& sheet, bool whole = true);

}  // namespace sheetkit
