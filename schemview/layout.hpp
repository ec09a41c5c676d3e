// The plan of a network on paper: the scale, the sheets, and everything drawn
// in millimetres of one plane (y down) that the sheets show windows of: pipe
// strokes by diameter class, side by side where sections join the same two
// nodes, flow arrows, node symbols by role, and each label where the label
// engine put it. Drawing the plan onto a sheet is draw.hpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "category.hpp"
#include "edgelabels.hpp"
#include "geometry.hpp"
#include "labels.hpp"
#include "pipelabels.hpp"
#include "network.hpp"
#include "scene.hpp"
#include "sheets.hpp"
#include "stamp.hpp"

namespace schemview {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What the colours of the pipes show, from the results in TALVO.WK2.
enum class ColourBy { Classes, Pressure, Flow, Drop };

struct PlanOptions {
  SheetFormat format;
  bool orientation_given = false;  // else the one that gives the larger scale
  std::optional<long> scale;  // 1:N; automatic when empty
  bool tiles = false;
  bool remarks = false;
  bool mono = false;
  // The pressure category of the marks along the pipes: given (--category), or
  // that of the highest pressure when the unit is known; none with `no_marks`.
  std::optional<Category> category;
  bool no_marks = false;
  bool category_high = false;  // given as "high": Г3, or Г4 by the pressures
  std::map<std::int16_t, std::string> class_names;  // the legend's, by what the pipes are (pipefacts.hpp); else "Ду N"
  std::vector<std::string> pipe_texts;  // a pipe label a section line, in their order; empty for none  // black and white: weight and shade of grey tell what colour would
  ColourBy colour = ColourBy::Classes;
  double unit_metres = 1;  // the length of one drawing unit
  std::string title;       // overrides the header line's name
  std::string date;        // as printed
  std::string pressure_unit = "кгс/см²";  // of the pressures in the work files
  bool unit_assumed = false;               // neither the options nor TALVO.WK2 named it
  Stamp stamp;                             // the main inscription's fields (--stamp FILE, --designation, --stage)
  int jobs = 0;                            // threads for the sheets' own work (parallel.hpp); 0: one a core
};

// Type sizes and symbols, mm.
struct Style {
  static constexpr double kNumberSize = 2.5, kPressureSize = 2.5, kRemarkSize = 2.5;
  static constexpr double kRunGap = 0.6;   // between the number and the pressure
  static constexpr double kHalo = 0.35;    // white around every label
  static constexpr double kNodeRadius = 1.0, kSourceHalf = 1.4;
  static constexpr double kEdgeRoom = 12;  // around the outermost nodes, for their labels
};

struct PipeStroke {
  Point a, b;
  double width = 0;
  Rgb colour;
  std::int16_t klass = 0;
  std::size_t line = 0;  // in TALVO.WK2
  std::optional<std::size_t> from, to;  // the end nodes, indexes into Plan::nodes
};

struct Arrow {
  Point tip, left, right;  // a filled triangle pointing in the flow direction
};

Box arrow_box(const Arrow& arrow);

struct NodeMark {
  Point centre;
  double radius = 0;  // of the symbol, for what must keep off it
  Role role = Role::Junction;
  std::int16_t number = 0;
  std::size_t line = 0;  // in TALVO.WK1
  int digit = 0;
  std::string number_text, pressure_text, remark;  // remark empty unless printed
  std::string tooltip;
  std::optional<std::size_t> merged_into;  // a node on the same spot drawn as that one's symbol
  PlacedLabel label;
  // Baselines of the label's lines, left-aligned, when it is placed.
  Point first_line, second_line;
};

struct ClassKey {
  std::int16_t klass = 0;
  std::size_t sections = 0;
  double width = 0;
  Rgb colour;
};

struct ColourKey {
  ColourBy by = ColourBy::Classes;
  double low = 0, high = 0;
  std::string what, unit;  // UTF-8
};

struct Plan {
  PlanOptions options;
  long scale = 1;
  SheetGeometry sheet;
  std::vector<Tile> tiles;  // at least one
  Box area;                 // of the plane that the sheets show
  std::vector<PipeStroke> pipes;
  std::vector<Arrow> arrows;
  std::vector<NodeMark> nodes;
  LabelStats stats;
  std::vector<ClassKey> classes;  // present, smallest first
  ColourKey colour;
  bool sources = false, consumers = false;
  std::string name;  // UTF-8, the title's network name
  std::size_t sections = 0;
  // The plane's origin in drawing coordinates (its top left: the smallest x,
  // the largest y) and its millimetres per drawing unit.
  double origin_x = 0, origin_y = 0, mm_per_unit = 1;
  std::vector<Box> covered;  // of the plane, by the band's boxes on a single sheet
  std::optional<Category> category;   // of the marks along the pipes
  std::vector<CategoryMark> category_marks;
  std::vector<PipeLabel> pipe_labels;
  std::size_t pipe_labels_left_out = 0;
  std::vector<std::size_t> pipe_labels_missed;  // by the first look, not crowded out
  bool pipes_labelled = false;
  // For every tile of an atlas, the labels cut at its edge placed again inside it (edgelabels.hpp).
  std::vector<std::vector<InwardLabel>> inward;  // pipe_labels placed (also when there were none to place)
};

// An atlas of more than one tile opens with the overview sheet: sheet 1, the
// tiles numbered from 2. Pages count from 0.
bool has_overview(const Plan& plan);
std::size_t sheet_count(const Plan& plan);
// The tile a page shows; nullptr for the overview.
const Tile* tile_of_page(const Plan& plan, std::size_t page);
// The overview's standard scale, at which the whole plan fits its plot.
long overview_scale(const Plan& plan);

struct PlanResult {
  std::optional<Plan> plan;
  std::string error;  // UTF-8, why there is none
};

// Why a network cannot be drawn, as the first of drawing_refusals() (checks.hpp)
// in the line --check prints for it; empty when it can.
std::string cannot_draw(const Network& network);

// The plan of a network for which cannot_draw() is empty.
PlanResult lay_out(const Network& network, const PlanOptions& options);

inline constexpr Rgb kMonoInk{0x00, 0x00, 0x00};

// The stroke width and shade of a nominal diameter class: five widths that
// differ at a glance, within each up to three shades that darken with the
// class, so that a larger pipe never carries less ink than a smaller one (greys
// to black on a black-and-white sheet).
double stroke_width(std::int16_t klass);
Rgb class_colour(std::int16_t klass, bool mono = false);

// The colour of a value between low and high on the results' scale (grey to
// black on a black-and-white sheet).
Rgb ramp(double value, double low, double high, bool mono = false);

// The colour of the pressures in the labels: never that of the lines under them.
Rgb pressure_ink(const PlanOptions& options);

// The label's box as its lines need it, the halo included.
struct LabelSize {
  double width = 0, height = 0;
};
LabelSize label_size(const NodeMark& node);

// The label's place and the baselines of its lines.
void put_label(NodeMark& node, const PlacedLabel& label);

}  // namespace schemview
