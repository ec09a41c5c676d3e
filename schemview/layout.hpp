// The schematic laid out on an A3 landscape sheet, in millimetres with the
// page's y axis pointing down: the sections as strokes, the nodes as circles,
// each node's label, the title and the legend. The drawing coordinates of the
// work files point up; the sheet shows them the usual way round.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network.hpp"

namespace schemview {

struct Point {
  double x = 0, y = 0;
};

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Point centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

// Sizes of the sheet and its type, in millimetres.
struct Sheet {
  static constexpr double kWidth = 420, kHeight = 297;  // A3 landscape
  static constexpr double kMargin = 10;                 // to the frame
  static constexpr double kTitleBand = 16, kLegendBand = 16;
  static constexpr double kTitleSize = 5.0, kNoteSize = 3.2;
  static constexpr double kNumberSize = 3.4, kPressureSize = 2.8;
  static constexpr double kNodeRadius = 1.3;
};

// The stroke width of a nominal diameter class: wider for every larger class.
double stroke_width(std::int16_t klass);

// Estimated advance of a text in the sheet's sans-serif type, for keeping
// labels clear of each other; generous rather than tight.
double text_width(std::string_view text, double size, bool bold);

struct SectionStroke {
  Point a, b;
  double width = 0;
  std::int16_t klass = 0;
  std::size_t line = 0;  // line in TALVO.WK2
};

enum class Anchor { Start, Middle, End };

struct Label {
  std::string number, pressure;
  Point at;  // the text's anchor on its baseline
  Anchor anchor = Anchor::Start;
  Box box;           // the ink of both texts, estimated
  int quadrant = 0;  // 1..4 where it stands in that quadrant; 0 placed in a gap between the pipes
  bool clear = true;  // no pipe, circle or other label under it
};

struct NodeMark {
  Point centre;
  std::int16_t number = 0;
  int digit = 0;  // free-quadrant digit as schemgeo wrote it
  std::string remark;  // UTF-8
  Label label;
};

struct LegendEntry {
  std::int16_t klass = 0;
  std::size_t sections = 0;
  double width = 0;
};

struct Layout {
  Box frame;  // the drawing sheet's border
  Box plot;   // where node centres may lie
  std::vector<SectionStroke> sections;
  std::vector<NodeMark> nodes;
  std::vector<LegendEntry> legend;  // classes present, smallest first
  std::string title;                // the title line, UTF-8
  std::string extents;              // a note of the drawing extents
};

// Why a network cannot be drawn, in one line; empty when it can.
std::string cannot_draw(const Network& network);

// Lays out a network for which cannot_draw() is empty.
Layout lay_out(const Network& network);

// The distance between a segment and a box; 0 when they meet.
double distance(Point a, Point b, const Box& box);

}  // namespace schemview
