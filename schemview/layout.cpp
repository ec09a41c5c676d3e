#include "layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"

namespace schemview {

namespace {

constexpr double kCapHeight = 0.73;    // of the type size: digits have no descenders
constexpr double kLabelGap = 0.9;      // between a node's circle and its label
constexpr double kPressureGap = 0.8;   // between the number and the pressure
constexpr double kClearance = 0.35;    // the white halo around a label
constexpr double kLabelRoomX = 18, kLabelRoomY = 7;  // around the outermost nodes

std::string real(double v) { return dosrt::format_fixed(v, 1, 2); }

// The classes schemgeo writes, smallest first.
constexpr std::array<std::int16_t, 14> kClasses = {40, 50, 65, 80, 100, 125, 150, 200, 250, 300, 350, 400, 500, 600};

// ---- geometry ----------------------------------------------------------

double point_box_distance(Point p, const Box& b) {
  const double dx = std::max({b.left - p.x, 0.0, p.x - b.right});
  const double dy = std::max({b.top - p.y, 0.0, p.y - b.bottom});
  return std::hypot(dx, dy);
}

double point_segment_distance(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 == 0 ? 0 : ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// Whether the segment passes through the box (Liang-Barsky clipping).
bool crosses(Point a, Point b, const Box& box) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const std::array<std::array<double, 2>, 4> sides = {{{-dx, a.x - box.left},
                                                       {dx, box.right - a.x},
                                                       {-dy, a.y - box.top},
                                                       {dy, box.bottom - a.y}}};
  for (const auto& [p, q] : sides) {
    if (p == 0) {
      if (q < 0) return false;
      continue;
    }
    const double r = q / p;
    if (p < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  return true;
}

bool overlap(const Box& a, const Box& b, double gap) {
  return a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap && b.top < a.bottom + gap;
}

bool inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// ---- page transform ----------------------------------------------------

struct Bounds {
  double minx, miny, maxx, maxy;
  void take(double x, double y) {
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
};

// Drawing coordinates (y up) to the sheet (y down), one scale for both axes.
struct Transform {
  double scale = 1, x0 = 0, y0 = 0;  // page = (x0 + x * scale, y0 - y * scale)
  Point operator()(double x, double y) const { return {x0 + x * scale, y0 - y * scale}; }
};

Transform fit(const Bounds& b, const Box& plot) {
  const double dx = b.maxx - b.minx, dy = b.maxy - b.miny;
  Transform t;
  if (dx > 0 && dy > 0)
    t.scale = std::min(plot.width() / dx, plot.height() / dy);
  else if (dx > 0)
    t.scale = plot.width() / dx;
  else if (dy > 0)
    t.scale = plot.height() / dy;
  const Point mid = plot.centre();
  t.x0 = mid.x - (b.minx + b.maxx) / 2 * t.scale;
  t.y0 = mid.y + (b.miny + b.maxy) / 2 * t.scale;
  return t;
}

// ---- labels ------------------------------------------------------------

Box grown(const Box& b, double by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

// The sheet cut into square cells, each listing the items whose boxes touch
// it, so that a label looks only at what lies near it.
class Grid {
 public:
  explicit Grid(const Box& area) : area_(area) {
    cols_ = std::max(1, static_cast<int>(std::ceil(area.width() / kCell)));
    rows_ = std::max(1, static_cast<int>(std::ceil(area.height() / kCell)));
    cells_.resize(static_cast<std::size_t>(cols_ * rows_));
  }
  void add(const Box& b, std::size_t item) {
    for_cells(b, [&](std::vector<std::size_t>& cell) { cell.push_back(item); });
  }
  // A stroke goes only into the cells it passes within `reach` of, so that a
  // long diagonal does not fill the whole box around it.
  void add(const SectionStroke& s, double reach, std::size_t item) {
    const Box b = grown({std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)},
                        reach);
    const int c0 = index(b.left, area_.left, cols_), c1 = index(b.right, area_.left, cols_);
    const int r0 = index(b.top, area_.top, rows_), r1 = index(b.bottom, area_.top, rows_);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const Box cell{area_.left + c * kCell, area_.top + r * kCell, area_.left + (c + 1) * kCell,
                       area_.top + (r + 1) * kCell};
        if (distance(s.a, s.b, cell) <= reach) cells_[static_cast<std::size_t>(r * cols_ + c)].push_back(item);
      }
  }
  // Every item near `b`, each once.
  std::vector<std::size_t> near(const Box& b) const {
    std::vector<std::size_t> items;
    for_cells(b, [&](const std::vector<std::size_t>& cell) { items.insert(items.end(), cell.begin(), cell.end()); });
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
  }

 private:
  static constexpr double kCell = 8;  // mm
  int index(double v, double from, int count) const {
    return std::clamp(static_cast<int>(std::floor((v - from) / kCell)), 0, count - 1);
  }
  template <typename Cells, typename F>
  static void visit(Cells& cells, int c0, int c1, int r0, int r1, int cols, F&& f) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) f(cells[static_cast<std::size_t>(r * cols + c)]);
  }
  template <typename F>
  void for_cells(const Box& b, F&& f) {
    visit(cells_, index(b.left, area_.left, cols_), index(b.right, area_.left, cols_), index(b.top, area_.top, rows_),
          index(b.bottom, area_.top, rows_), cols_, f);
  }
  template <typename F>
  void for_cells(const Box& b, F&& f) const {
    visit(cells_, index(b.left, area_.left, cols_), index(b.right, area_.left, cols_), index(b.top, area_.top, rows_),
          index(b.bottom, area_.top, rows_), cols_, f);
  }

  Box area_;
  int cols_ = 1, rows_ = 1;
  std::vector<std::vector<std::size_t>> cells_;
};

class Placer {
 public:
  Placer(const Layout& layout, Box area)
      : layout_(layout), area_(area), sections_(layout.frame), nodes_(layout.frame), labels_(layout.frame) {
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
      sections_.add(layout.sections[i], layout.sections[i].width / 2 + kClearance, i);
    for (std::size_t i = 0; i < layout.nodes.size(); ++i)
      nodes_.add(grown(Box{layout.nodes[i].centre.x, layout.nodes[i].centre.y, layout.nodes[i].centre.x,
                           layout.nodes[i].centre.y},
                       Sheet::kNodeRadius + kClearance),
                 i);
  }

  // Whether a label box would lie on the sheet clear of every pipe, every
  // other node's circle and every label placed so far.
  bool clear(const Box& box, std::size_t own) const {
    if (!inside(box, area_)) return false;
    for (const std::size_t i : sections_.near(box)) {
      const SectionStroke& s = layout_.sections[i];
      if (distance(s.a, s.b, box) < s.width / 2 + kClearance) return false;
    }
    for (const std::size_t i : nodes_.near(box))
      if (i != own && point_box_distance(layout_.nodes[i].centre, box) < Sheet::kNodeRadius + kClearance) return false;
    const auto near = labels_.near(grown(box, kClearance));
    return std::none_of(near.begin(), near.end(), [&](std::size_t i) { return overlap(placed_[i], box, kClearance); });
  }
  void keep(const Box& box) {
    labels_.add(box, placed_.size());
    placed_.push_back(box);
  }

 private:
  const Layout& layout_;
  Box area_;
  Grid sections_, nodes_, labels_;
  std::vector<Box> placed_;
};

struct Size {
  double number, width, height;
};

Size label_size(const Label& l) {
  const double number = text_width(l.number, Sheet::kNumberSize, true);
  return {number, number + kPressureGap + text_width(l.pressure, Sheet::kPressureSize, false),
          kCapHeight * Sheet::kNumberSize};
}

Box label_box(Point at, Anchor anchor, const Size& size) {
  const double left = anchor == Anchor::Start ? at.x : anchor == Anchor::End ? at.x - size.width : at.x - size.width / 2;
  return {left - kClearance, at.y - size.height - kClearance, left + size.width + kClearance, at.y + kClearance};
}

// Candidate places in quadrant q, nearest the node first: the label hugs the
// corner between the two axes through the node and moves out along them.
std::vector<Label> quadrant_candidates(const NodeMark& n, const Label& base, const Size& size) {
  static constexpr std::array<std::array<double, 2>, 7> kSteps = {
      {{0, 0}, {0, 2.5}, {3, 0}, {3, 2.5}, {0, 5}, {6, 0}, {6, 5}}};
  const int q = n.digit;
  const double sx = q == 1 || q == 4 ? 1 : -1;
  const bool up = q == 1 || q == 2;
  const double g = Sheet::kNodeRadius + kLabelGap;
  std::vector<Label> out;
  for (const auto& [ex, ey] : kSteps) {
    Label l = base;
    l.quadrant = q;
    l.anchor = sx > 0 ? Anchor::Start : Anchor::End;
    l.at.x = n.centre.x + sx * (g + ex);
    l.at.y = up ? n.centre.y - (g + ey) : n.centre.y + g + ey + size.height;
    l.box = label_box(l.at, l.anchor, size);
    out.push_back(std::move(l));
  }
  return out;
}

// Candidate places when pipes leave into every quadrant: centred on the
// bisector of the widest angle between two pipes, then of the next widest.
std::vector<Label> gap_candidates(const NodeMark& n, const std::vector<double>& angles, const Label& base,
                                  const Size& size) {
  std::vector<double> a = angles;
  std::sort(a.begin(), a.end());
  std::vector<std::pair<double, double>> gaps;  // width, bisector
  if (a.empty()) gaps.emplace_back(2 * std::numbers::pi, std::numbers::pi / 4);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double from = a[i];
    const double to = i + 1 < a.size() ? a[i + 1] : a.front() + 2 * std::numbers::pi;
    gaps.emplace_back(to - from, (from + to) / 2);
  }
  std::stable_sort(gaps.begin(), gaps.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<Label> out;
  for (const auto& [width, phi] : gaps) {
    const double ux = std::cos(phi), uy = -std::sin(phi);  // page y points down
    const double reach = std::abs(size.width / 2 * ux) + std::abs(size.height / 2 * uy);
    for (const double extra : {0.0, 1.5, 3.0, 5.0}) {
      const double d = Sheet::kNodeRadius + kLabelGap + kClearance + reach + extra;
      Label l = base;
      l.quadrant = 0;
      l.anchor = Anchor::Middle;
      l.at = {n.centre.x + ux * d, n.centre.y + uy * d + size.height / 2};
      l.box = label_box(l.at, l.anchor, size);
      out.push_back(std::move(l));
    }
  }
  return out;
}

// The angle (y up, radians) of every pipe leaving each node.
std::vector<std::vector<double>> pipe_angles(const Network& net, const std::vector<std::size_t>& shown,
                                             const std::vector<SectionStroke>& strokes) {
  std::vector<std::vector<double>> angles(shown.size());
  std::vector<std::ptrdiff_t> mark_of(net.nodes.size(), -1);
  for (std::size_t m = 0; m < shown.size(); ++m) mark_of[shown[m]] = static_cast<std::ptrdiff_t>(m);
  const NodeIndex index(net);
  for (std::size_t k = 0; k < net.sections.size(); ++k) {
    const Section& s = net.sections[k];
    const SectionStroke& st = strokes[k];
    if (st.a.x == st.b.x && st.a.y == st.b.y) continue;
    const auto add = [&](std::int16_t nn, Point from, Point to) {
      const auto found = index.find(nn).node;
      if (!found || mark_of[*found] < 0) return;
      angles[static_cast<std::size_t>(mark_of[*found])].push_back(std::atan2(from.y - to.y, to.x - from.x));
    };
    add(s.fields.t1, st.a, st.b);
    add(s.fields.t2, st.b, st.a);
  }
  return angles;
}

void place_labels(const Network& net, const std::vector<std::size_t>& shown, Layout& layout) {
  const auto angles = pipe_angles(net, shown, layout.sections);
  const Box area{layout.frame.left + 1, layout.frame.top + Sheet::kTitleBand, layout.frame.right - 1,
                 layout.frame.bottom - Sheet::kLegendBand};
  Placer placer(layout, area);
  for (std::size_t m = 0; m < layout.nodes.size(); ++m) {
    NodeMark& n = layout.nodes[m];
    const Size size = label_size(n.label);
    const auto candidates =
        n.digit >= 1 && n.digit <= 4 ? quadrant_candidates(n, n.label, size) : gap_candidates(n, angles[m], n.label, size);
    const auto best = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const Label& l) { return placer.clear(l.box, m); });
    n.label = best != candidates.end() ? *best : candidates.front();
    n.label.clear = best != candidates.end();
    placer.keep(n.label.box);
  }
}

// ---- the whole sheet ---------------------------------------------------

std::string unprocessed(std::string_view file, std::size_t line, std::string_view what) {
  return "the work files have not been processed by schemgeo: " + std::string(file) + " line " +
         std::to_string(line) + " has no " + std::string(what) + "; run schemgeo first";
}

std::string unreadable(std::string_view file, std::size_t line, std::string_view what) {
  return std::string(file) + " line " + std::to_string(line) + ": " + std::string(what) +
         " cannot be read; run schemview --check";
}

std::string title_of(const Layout& l, const Network& net) {
  const schemgeo::Extents& e = net.header->extents;
  std::string t = std::to_string(l.nodes.size()) + (l.nodes.size() == 1 ? " node, " : " nodes, ") +
                  std::to_string(l.sections.size()) + (l.sections.size() == 1 ? " section" : " sections");
  if (!l.sections.empty()) t += "; shortest section " + real(e.minluch) + ", longest " + real(e.maxluch);
  return t;
}

}  // namespace

double stroke_width(std::int16_t klass) {
  const auto rank = std::upper_bound(kClasses.begin(), kClasses.end(), klass) - kClasses.begin();
  // Class 40 (and anything smaller) 0.35 mm, each class up 0.15 mm more: 600 is 2.30 mm.
  return 0.35 + 0.15 * static_cast<double>(std::max<std::ptrdiff_t>(rank - 1, 0));
}

double text_width(std::string_view text, double size, bool bold) {
  double em = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      em += bold ? 0.70 : 0.64;
    else if (c == '.' || c == ',' || c == ' ')
      em += bold ? 0.38 : 0.32;
    else if (c == '-')
      em += 0.42;
    else
      em += bold ? 0.75 : 0.66;
  }
  return em * size;
}

double distance(Point a, Point b, const Box& box) {
  if (crosses(a, b, box)) return 0;
  double d = std::min(point_box_distance(a, box), point_box_distance(b, box));
  for (const Point corner : {Point{box.left, box.top}, Point{box.right, box.top}, Point{box.left, box.bottom},
                             Point{box.right, box.bottom}})
    d = std::min(d, point_segment_distance(corner, a, b));
  return d;
}

std::string cannot_draw(const Network& net) {
  if (!net.header) return std::string(kNodeFile) + " is empty: it has no header line";
  const Header& h = *net.header;
  if (h.count_scan.assigned == 0 || h.count_scan.out_of_range || h.count < 0)
    return std::string(kNodeFile) + " line 1: there is no usable node count; run schemview --check";
  if (h.state == Written::Short || h.state == Written::Blank)
    return unprocessed(kNodeFile, 1, "drawing extents in bytes 5-57");
  if (h.state == Written::Unreadable) return unreadable(kNodeFile, 1, "the drawing extents in bytes 5-57");
  const std::size_t counted = net.counted_nodes();
  if (counted == 0) return std::string(kNodeFile) + " holds no node lines to draw";
  for (std::size_t i = 0; i < counted; ++i) {
    const Node& n = net.nodes[i];
    if (n.state == Written::Short || n.state == Written::Blank)
      return unprocessed(kNodeFile, n.record.line, "pressure and free-quadrant digit in bytes 26-35");
    if (n.state == Written::Unreadable)
      return unreadable(kNodeFile, n.record.line, "the pressure and free-quadrant digit in bytes 26-35");
  }
  for (const Section& s : net.sections) {
    if (s.state == Written::Short || s.state == Written::Blank)
      return unprocessed(kSectionFile, s.record.line, "end coordinates and diameter class in bytes 85-124");
    if (s.state == Written::Unreadable)
      return unreadable(kSectionFile, s.record.line, "the end coordinates and diameter class in bytes 85-124");
  }
  return {};
}

Layout lay_out(const Network& net) {
  Layout layout;
  layout.frame = {Sheet::kMargin, Sheet::kMargin, Sheet::kWidth - Sheet::kMargin, Sheet::kHeight - Sheet::kMargin};
  layout.plot = {layout.frame.left + kLabelRoomX, layout.frame.top + Sheet::kTitleBand + kLabelRoomY,
                 layout.frame.right - kLabelRoomX, layout.frame.bottom - Sheet::kLegendBand - kLabelRoomY};

  // The header's extents, widened to anything that lies outside them.
  const schemgeo::Extents& e = net.header->extents;
  Bounds b{e.minx, e.miny, e.maxx, e.maxy};
  if (b.minx > b.maxx || b.miny > b.maxy) b = {1e300, 1e300, -1e300, -1e300};
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < net.counted_nodes(); ++i) {
    shown.push_back(i);
    b.take(net.nodes[i].fields.xx, net.nodes[i].fields.yy);
  }
  for (const Section& s : net.sections) {
    b.take(s.x1, s.y1);
    b.take(s.x2, s.y2);
  }
  const Transform to_page = fit(b, layout.plot);

  std::map<std::int16_t, std::size_t> per_class;
  for (const Section& s : net.sections) {
    layout.sections.push_back({to_page(s.x1, s.y1), to_page(s.x2, s.y2), stroke_width(s.klass), s.klass, s.record.line});
    ++per_class[s.klass];
  }
  for (const auto& [klass, count] : per_class) layout.legend.push_back({klass, count, stroke_width(klass)});

  for (const std::size_t i : shown) {
    const Node& n = net.nodes[i];
    NodeMark m;
    m.centre = to_page(n.fields.xx, n.fields.yy);
    m.number = n.fields.nn;
    m.digit = n.digit;
    m.remark = dosrt::cp866_to_utf8(n.remark());
    m.label.number = std::to_string(n.fields.nn);
    m.label.pressure = real(n.dav);
    layout.nodes.push_back(std::move(m));
  }
  place_labels(net, shown, layout);

  layout.title = title_of(layout, net);
  layout.extents = "drawing extents x " + real(e.minx) + " to " + real(e.maxx) + ", y " + real(e.miny) + " to " +
                   real(e.maxy);
  return layout;
}

}  // namespace schemview
