/*
 * Maps pressure category names, units and pressures to the enumeration, and places the category
 * letters along the pipes. category_marks first enters the boxes of nodes and arrows in an
 * Occupied grid, then walks the pipes in their given order and tries evenly spread places on each.
 * A place that is taken yields no mark, and a mark that is set joins the grid at once, so earlier
 * pipes have first claim on the space.
 */
#include "category.hpp"

#include <cmath>
#include <numbers>
#include <unordered_map>

#include "layout.hpp"
#include "metrics.hpp"

namespace schemview {

namespace {

constexpr double kFromNode = 5;  // mm of the pipe left clear at each end

// The box of the letters turned by `degrees` about their centre.
Box turned_box(Point c, double w, double h, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  // The upright bounds of a turned w by h rectangle: w by h at 0 degrees, h by w at 90. The
  // absolute values make the sign of the angle irrelevant.
  const double bw = std::abs(w * std::cos(a)) + std::abs(h * std::sin(a));
  const double bh = std::abs(w * std::sin(a)) + std::abs(h * std::cos(a));
  return {c.x - bw / 2, c.y - bh / 2, c.x + bw / 2, c.y + bh / 2};
}

// A grid of 10 mm cells over the boxes that marks must keep off.
class Occupied {
 public:
  // The box is listed by its index in every cell it touches, so hits needs to look only at the
  // cells under the box it is asked about.
  void add(const Box& b) {
    boxes_.push_back(b);
    for (long x = cell(b.left); x <= cell(b.right); ++x)
      for (long y = cell(b.top); y <= cell(b.bottom); ++y) cells_[key(x, y)].push_back(boxes_.size() - 1);
  }
  bool hits(const Box& b) const {
    for (long x = cell(b.left); x <= cell(b.right); ++x)
      for (long y = cell(b.top); y <= cell(b.bottom); ++y) {
        const auto it = cells_.find(key(x, y));
        if (it == cells_.end()) continue;
        for (const std::size_t i : it->second)
          if (overlap(boxes_[i], b)) return true;
      }
    return false;
  }

 private:
  // Floor, not truncation: 25 mm is cell 2 and -3 mm is cell -1, where a plain cast would merge
  // the cells on both sides of 0.
  static long cell(double v) { return static_cast<long>(std::floor(v / 10)); }
  // x goes into the upper 32 bits and y into the lower; without the mask a negative y would spread
  // its sign bits over x.
  static long long key(long x, long y) { return (static_cast<long long>(x) << 32) ^ static_cast<long long>(y & 0xffffffff); }
  std::vector<Box> boxes_;
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

}  // namespace

std::optional<Category> category_named(std::string_view t) {
  if (t == "low" || t == "Г1" || t == "1") return Category::G1;
  if (t == "medium" || t == "Г2" || t == "2") return Category::G2;
  if (t == "high" || t == "Г3" || t == "3") return Category::G3;
  if (t == "Г4" || t == "4") return Category::G4;
  return std::nullopt;
}

// The enumerators count from 1, so their values are the digits of the text.
std::string category_text(Category c) { return "Г" + std::to_string(static_cast<int>(c)); }

std::string category_words(Category c) {
  switch (c) {
    case Category::G1: return "газопровод низкого давления";
    case Category::G2: return "газопровод среднего давления";
    case Category::G3: return "газопровод высокого давления II категории";
    case Category::G4: return "газопровод высокого давления I категории";
  }
  return {};
}

Category category_of_pressure(double kpa) {
  // The limits belong to the lower class: 5 kPa is still G1, 300 is G2 and 600 is G3. Anything
  // above 600 is G4, with no upper bound.
  return kpa <= 5 ? Category::G1 : kpa <= 300 ? Category::G2 : kpa <= 600 ? Category::G3 : Category::G4;
}

std::optional<double> kpa_per_unit(std::string_view unit) {
  if (unit == "кПа") return 1.0;
  if (unit == "МПа") return 1000.0;
  if (unit == "кгс/см²") return 98.0665;
  return std::nullopt;
}

std::vector<CategoryMark> category_marks(const std::vector<PipeStroke>& pipes, const std::vector<NodeMark>& nodes,
                                         const std::vector<Arrow>& arrows, Category category) {
  const std::string text = category_text(category);
  const double w = text_width(text, kMarkSize, false) + 2 * Style::kHalo;
  const double h = kMarkSize * kCapHeight + 2 * Style::kHalo;
  Occupied taken;
  for (const NodeMark& n : nodes) taken.add(Box{n.centre.x, n.centre.y, n.centre.x, n.centre.y}.grown(n.radius + 0.5));
  for (const Arrow& a : arrows) taken.add(arrow_box(a).grown(0.5));
  std::vector<CategoryMark> out;
  for (std::size_t index = 0; index < pipes.size(); ++index) {
    const PipeStroke& p = pipes[index];
    const double dx = p.b.x - p.a.x, dy = p.b.y - p.a.y, len = std::hypot(dx, dy);
    // The stretch over which a mark's centre can move. A pipe of 80 mm with a mark 6 mm wide
    // leaves 80 - 10 - 6 = 64.
    const double room = len - 2 * kFromNode - w;
    // Pipes too short for one mark get none; those of length 0 end here too, before the division
    // by len.
    if (room < 0) continue;
    // dy is negated because y runs down the sheet while the angle is counterclockwise. The two
    // folds bring it into (-90, 90], so that 135 becomes -45 and a vertical pipe reads the same in
    // whichever direction it was drawn.
    double degrees = std::atan2(-dy, dx) * 180 / std::numbers::pi;
    if (degrees > 90) degrees -= 180;
    if (degrees <= -90) degrees += 180;
    // Evenly along the pipe, a mark every kMarkSpacing, one at the middle of a short pipe.
    const auto count = std::min<std::size_t>(kMostMarksPerPipe, 1 + static_cast<std::size_t>(room / kMarkSpacing));
    for (std::size_t k = 0; k < count; ++k) {
      // Each mark sits in the middle of its equal share of the room. With 64 mm of room there are
      // two, centred at 5 + 3 + 16 = 24 and 56 mm of the 80, that is at 0.3 and 0.7.
      const double at = (kFromNode + w / 2 + room * (static_cast<double>(k) + 0.5) / static_cast<double>(count)) / len;
      const Point c{p.a.x + dx * at, p.a.y + dy * at};
      const Box box = turned_box(c, w, h, degrees);
      if (taken.hits(box)) continue;
      taken.add(box);
      out.push_back({c, degrees, box, index, w, h});
    }
  }
  return out;
}

}  // namespace schemview
