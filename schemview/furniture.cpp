/*
 * Draws the north arrow with the scale bar in a box, and the coordinate grid over a sheet's plot.
 * Both use round lengths of 1, 2 or 5 times a power of ten, but the bar rounds down to fit its
 * room while the grid rounds up to keep its crosses apart. draw_furniture and draw_grid share no
 * state and can be called separately; each wraps its marks in a group of its own.
 */
#include "furniture.hpp"

#include <array>
#include <cmath>

#include "dosrt/format.hpp"
#include "metrics.hpp"

namespace schemview {

namespace {

constexpr double kType = 2.5;
constexpr double kCrossArm = 2;  // mm each side of a grid cross

// 1, 2 or 5 times a power of ten, the largest not above `v`.
double round_below(double v) {
  // For 37 the power is 10; 50 is too large and 20 is returned. The value must be above zero for
  // the logarithm. The final return covers a power that rounding has left slightly above the
  // value.
  double p = std::pow(10.0, std::floor(std::log10(v)));
  for (const double m : {5.0, 2.0, 1.0})
    if (m * p <= v) return m * p;
  return p;
}

// A value such as -0.3 would print as "-0", so that is turned into "0"; grid coordinates near zero
// can come out this way.
std::string whole(double v) {
  const std::string s = dosrt::format_fixed(v, 1, 0);
  return s == "-0" ? "0" : s;
}

// The tip is at top, and the notch in the base lies 8.64 mm below it. The black half needs no
// outline; the white one gets two lines along its outer edges, its third edge being the black
// half's side.
void north_arrow(Point top, Canvas& c) {
  const double h = 12, w = 3.2;
  c.polygon({top, {top.x - w, top.y + h}, {top.x, top.y + h * 0.72}}, kInk, "north-arrow");
  c.polygon({top, {top.x + w, top.y + h}, {top.x, top.y + h * 0.72}}, kWhite, "north-arrow");
  c.line(top, {top.x + w, top.y + h}, Pen{kInk, 0.25}, "north-arrow");
  c.line({top.x + w, top.y + h}, {top.x, top.y + h * 0.72}, Pen{kInk, 0.25}, "north-arrow");
  const double tw = text_width("С", 3.5, true);
  c.text({top.x - tw / 2, top.y + h + 1 + 3.5 * kCapHeight}, {{"С", 3.5, true, kInk, "north"}}, "north", false);
}

// At 1:500 with 60 mm of room, 30 m would fit, so the bar shows 20 m and is 40 mm long: four parts
// of 10 mm, starting with ink.
void scale_bar(long scale, Point at, double most, Canvas& c) {
  const double metres = scale_bar_metres(scale, most);
  const double length = metres * 1000.0 / static_cast<double>(scale);
  constexpr int kParts = 4;
  for (int k = 0; k < kParts; ++k) {
    const double x = at.x + length * k / kParts;
    c.rect(Box{x, at.y, x + length / kParts, at.y + 1.5}, k % 2 == 0 ? kInk : kWhite, Pen{kInk, 0.18, false}, "scale-bar");
  }
  const double base = at.y + 1.5 + 1 + kType * kCapHeight;
  c.text({at.x - text_width("0", kType, false) / 2, base}, {{"0", kType, false, kInk, "scale-figure"}}, "scale-figure", false);
  const std::string end = whole(metres) + " м";
  // Centred by the number alone, so the digits stand under the bar's end and the unit hangs out to
  // the right.
  c.text({at.x + length - text_width(whole(metres), kType, false) / 2, base}, {{end, kType, false, kInk, "scale-figure"}},
         "scale-figure", false);
  const std::string caption = "М 1:" + std::to_string(scale);
  c.text({at.x, at.y - 1.2}, {{caption, kType, false, kInk, "scale-caption"}}, "scale-caption", false);
}

}  // namespace

double scale_bar_metres(long scale, double most_mm) {
  return round_below(most_mm * static_cast<double>(scale) / 1000.0);
}

double grid_step(long scale, double unit_metres) {
  // Paper mm → drawing units: a step of at least 40 mm; the next round value is at most 2.5 times it.
  const double least = 40.0 * static_cast<double>(scale) / 1000.0 / unit_metres;
  // At 1:1000 with units of one metre, least is 40: 10 and 20 are too small and the step is 50
  // units, or 50 mm on paper. At 1:2000 least is 80, 50 still fails, and the next power gives 100.
  double p = std::pow(10.0, std::floor(std::log10(least)));
  for (;; p *= 10)
    for (const double m : {1.0, 2.0, 5.0})
      if (m * p >= least) return m * p;
}

void draw_furniture(const Plan&, long scale, const Box& b, Canvas& c) {
  c.begin_group("furniture");
  // Drawn first, because its white fill would cover the arrow and the bar.
  c.rect(b, kWhite, Pen{kInk, 0.25, false}, "furniture-box");
  north_arrow({b.left + 8, b.top + 5}, c);
  // The bar starts 16 mm in, clear of the arrow, and 6 mm stay free on the right, which makes the
  // 22. The box must be wider than that, or round_below gets no positive length.
  scale_bar(scale, {b.left + 16, b.top + 14}, b.right - b.left - 22, c);
  c.end_group();
}

void draw_grid(const Plan& plan, const Tile& t, Canvas& c) {
  const double step = grid_step(plan.scale, plan.options.unit_metres);
  const double k = plan.mm_per_unit;
  // A step of zero would never advance the loops below; written as negations, the tests also stop
  // on NaN.
  if (!(k > 0) || !(step > 0)) return;
  const Box& p = plan.sheet.plot;
  const double dx = p.left - t.window.left, dy = p.top - t.window.top;
  // The window in drawing units: x grows right, y up.
  const double x_lo = plan.origin_x + t.window.left / k, x_hi = plan.origin_x + t.window.right / k;
  // Sheet y grows downwards, so the window's top edge gives the highest y.
  const double y_hi = plan.origin_y - t.window.top / k, y_lo = plan.origin_y - t.window.bottom / k;
  const auto sheet_x = [&](double x) { return (x - plan.origin_x) * k + dx; };
  const auto sheet_y = [&](double y) { return (plan.origin_y - y) * k + dy; };
  c.begin_group("grid");
  const Pen pen{kInk, 0.18, false};
  // Starts at the first multiple of the step inside the window: from 137 with step 50 that is 150.
  // Crosses thus stand on round coordinates, and sheets with the same step agree on them.
  for (double x = std::ceil(x_lo / step) * step; x <= x_hi; x += step) {
    for (double y = std::ceil(y_lo / step) * step; y <= y_hi; y += step) {
      const Point at{sheet_x(x), sheet_y(y)};
      c.line({at.x - kCrossArm, at.y}, {at.x + kCrossArm, at.y}, pen, "grid-cross");
      c.line({at.x, at.y - kCrossArm}, {at.x, at.y + kCrossArm}, pen, "grid-cross");
    }
    // The figure over the plot's top edge, away from the middle where a neighbour is named.
    const std::string f = whole(x);
    const double w = text_width(f, kType, false), sx = sheet_x(x);
    // A figure is also left out when its full width would reach past the plot's corners.
    if (std::abs(sx - p.centre().x) > 25 && sx - w / 2 > p.left && sx + w / 2 < p.right)
      c.text({sx - w / 2, p.top - 1.5}, {{f, kType, false, kInk, "grid-figure"}}, "grid-figure", false);
  }
  // A separate pass, since each row is named once at the left edge, not once per column.
  for (double y = std::ceil(y_lo / step) * step; y <= y_hi; y += step) {
    const std::string f = whole(y);
    // The text is turned by 90 degrees, so its width runs along y: it starts half a width below
    // the row and reads upwards.
    const double w = text_width(f, kType, false), sy = sheet_y(y);
    if (std::abs(sy - p.centre().y) > 25 && sy + w / 2 < p.bottom && sy - w / 2 > p.top)
      c.text({p.left - 1.5, sy + w / 2}, {{f, kType, false, kInk, "grid-figure"}}, "grid-figure", false, 90);
  }
  c.end_group();
}

}  // namespace schemview
