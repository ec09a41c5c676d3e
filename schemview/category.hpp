// The pressure-category marks of gas pipelines: the letters Г1 (low), Г2
// (medium), Г3 and Г4 (high, up to 0.6 and 1.2 MPa) repeated along every pipe
// at a regular spacing, each in a gap of its line (its white halo cuts the
// line), upright, and kept off the nodes, each other and the flow arrows; the
// label engine then keeps the labels off them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.hpp"

namespace schemview {

struct PipeStroke;
struct Arrow;
struct NodeMark;

enum class Category { G1 = 1, G2, G3, G4 };

// "low", "medium", "high" (netdesk's words), "Г1".."Г4" or "1".."4".
std::optional<Category> category_named(std::string_view text);
std::string category_text(Category c);  // "Г2"
std::string category_words(Category c);  // "газопровод среднего давления"

// The category of the highest gauge pressure, in kPa: the class limits 5 kPa,
// 0.3 MPa and 0.6 MPa.
Category category_of_pressure(double kpa);

// The kPa of one unit of the pressures ("кПа", "МПа", "кгс/см²"); nullopt for another.
std::optional<double> kpa_per_unit(std::string_view unit);

struct CategoryMark {
  Point centre;        // of the letters, on the pipe's axis
  double degrees = 0;  // counterclockwise, upright
  Box box;             // what it covers, halo included
  std::size_t pipe = 0;  // index of its pipe
  double width = 0, height = 0;  // of the letters' turned box, halo included
};

inline constexpr double kMarkSize = 2.5;     // type, mm
inline constexpr double kMarkSpacing = 60;   // mm along a pipe between marks
inline constexpr std::size_t kMostMarksPerPipe = 12;

// The marks of every pipe, where they cover no symbol, arrow or other mark.
std::vector<CategoryMark> category_marks(const std::vector<PipeStroke>& pipes, const std::vector<NodeMark>& nodes,
                                         const std::vector<Arrow>& arrows, Category category);

}  // namespace schemview
