#include "layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "checks.hpp"
#include "edgelabels.hpp"
#include "dosrt/format.hpp"
#include "workfiles/diameter.hpp"
#include "legend.hpp"
#include "metrics.hpp"

namespace schemview {

namespace {

constexpr std::size_t kMostTiles = 120;  // the automatic scale of an atlas stops before more sheets
constexpr long kMostSheetsAsked = 1000;  // an atlas at a scale given
constexpr double kArrowLength = 2.2, kArrowHalf = 0.9, kArrowRoom = 7;  // mm

std::string real(double v) { return dosrt::format_fixed(v, 1, 2); }

// ---- the plane --------------------------------------------------------------

// Drawing coordinates (y up) to the plane (mm at the scale, y down).
struct Transform {
  double k = 1, minx = 0, maxy = 0;
  Point operator()(double x, double y) const { return {(x - minx) * k, (maxy - y) * k}; }
};

Transform transform(const Scene& s, long scale, double unit_metres) {
  return {1000.0 * unit_metres / static_cast<double>(scale), s.minx, s.maxy};
}

// The plane's box of everything drawn, with room for the outer labels.
Box content(const Scene& s, const Transform& t) {
  const Point lo = t(s.minx, s.maxy), hi = t(s.maxx, s.miny);
  return Box{lo.x, lo.y, hi.x, hi.y}.grown(Style::kEdgeRoom);
}

double pipe_value(const ScenePipe& p, ColourBy by) {
  switch (by) {
    case ColourBy::Pressure: return (p.dav1 + p.dav2) / 2.0;
    case ColourBy::Flow: return std::abs(p.flow);
    case ColourBy::Drop: return std::abs(p.dav1 - p.dav2);
    case ColourBy::Classes: break;
  }
  return 0;
}

ColourKey colour_key(const Scene& s, ColourBy by, const std::string& pressure_unit) {
  ColourKey key;
  key.by = by;
  if (by == ColourBy::Classes) return key;
  bool first = true;
  const auto take = [&](double v) {
    key.low = first ? v : std::min(key.low, v);
    key.high = first ? v : std::max(key.high, v);
    first = false;
  };
  for (const ScenePipe& p : s.pipes) take(pipe_value(p, by));
  if (by == ColourBy::Pressure)
    for (const SceneNode& n : s.nodes) take(n.pressure);
  key.what = by == ColourBy::Pressure ? "Давление" : by == ColourBy::Flow ? "Расход" : "Падение давления на участке";
  key.unit = by == ColourBy::Flow ? "м³/ч" : pressure_unit;
  return key;
}

// The pipes on the plane: sections between the same two nodes side by side.
void add_pipes(Plan& plan, const Scene& s, const Transform& t) {
  for (const ScenePipe& p : s.pipes) {
    PipeStroke st;
    st.a = t(p.x1, p.y1);
    st.b = t(p.x2, p.y2);
    st.klass = p.klass;
    st.line = p.line;
    st.from = p.from;
    st.to = p.to;
    st.width = stroke_width(p.klass);
    st.colour = plan.colour.by == ColourBy::Classes
                    ? class_colour(p.klass, plan.options.mono)
                    : ramp(pipe_value(p, plan.colour.by), plan.colour.low, plan.colour.high, plan.options.mono);
    if (p.lanes > 1) {
      const double dx = st.b.x - st.a.x, dy = st.b.y - st.a.y, len = std::hypot(dx, dy);
      // The same side for both directions: the normal of the segment from the lower node index.
      const double sign = p.from && p.to && *p.from > *p.to ? -1 : 1;
      const double off = (p.lane - (p.lanes - 1) / 2.0) * (stroke_width(600) + 0.5) * sign;
      if (len > 0) {
        st.a = {st.a.x - dy / len * off, st.a.y + dx / len * off};
        st.b = {st.b.x - dy / len * off, st.b.y + dx / len * off};
      }
    }
    plan.pipes.push_back(st);
    if (plan.colour.by != ColourBy::Classes && p.flow != 0) {
      const Point from = p.flow > 0 ? st.a : st.b, to = p.flow > 0 ? st.b : st.a;
      const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
      if (len < kArrowRoom) continue;
      const double ux = dx / len, uy = dy / len;
      const Point mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
      const Point tip{mid.x + ux * kArrowLength / 2, mid.y + uy * kArrowLength / 2};
      const Point base{mid.x - ux * kArrowLength / 2, mid.y - uy * kArrowLength / 2};
      const double h = kArrowHalf + st.width / 2;
      plan.arrows.push_back({tip, {base.x - uy * h, base.y + ux * h}, {base.x + uy * h, base.y - ux * h}});
    }
  }
}

void add_nodes(Plan& plan, const Scene& s, const Transform& t) {
  for (const SceneNode& n : s.nodes) {
    NodeMark m;
    m.centre = t(n.x, n.y);
    m.role = n.role;
    m.radius = n.role == Role::Source ? Style::kSourceHalf * std::numbers::sqrt2 : Style::kNodeRadius;
    m.number = n.number;
    m.line = n.line;
    m.digit = n.digit;
    m.number_text = std::to_string(n.number);
    m.pressure_text = real(n.pressure);
    if (plan.options.remarks) m.remark = n.remark;
    m.tooltip = "узел " + m.number_text + ", давление " + m.pressure_text + " " + plan.options.pressure_unit;
    if (!n.remark.empty()) m.tooltip += ": " + n.remark;
    plan.sources = plan.sources || n.role == Role::Source;
    plan.consumers = plan.consumers || n.role == Role::Consumer;
    plan.nodes.push_back(std::move(m));
  }
  // Nodes on one spot (a valve entered as two nodes) are one symbol with one
  // label that names them all.
  std::map<std::pair<double, double>, std::size_t> first;
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    NodeMark& m = plan.nodes[i];
    const auto [at, fresh] = first.emplace(std::pair{m.centre.x, m.centre.y}, i);
    if (fresh) continue;
    NodeMark& host = plan.nodes[at->second];
    m.merged_into = at->second;
    host.number_text += ", " + m.number_text;
    host.tooltip += "; " + m.tooltip;
  }
}

// The angle of every pipe leaving each node, counterclockwise from +x, y up.
std::vector<std::vector<double>> pipe_angles(const Plan& plan, const Scene& s) {
  std::vector<std::vector<double>> angles(plan.nodes.size());
  for (std::size_t k = 0; k < s.pipes.size(); ++k) {
    const PipeStroke& st = plan.pipes[k];
    if (st.a.x == st.b.x && st.a.y == st.b.y) continue;
    if (s.pipes[k].from) angles[*s.pipes[k].from].push_back(std::atan2(st.a.y - st.b.y, st.b.x - st.a.x));
    if (s.pipes[k].to) angles[*s.pipes[k].to].push_back(std::atan2(st.b.y - st.a.y, st.a.x - st.b.x));
  }
  return angles;
}

}  // namespace

Box arrow_box(const Arrow& a) {
  return {std::min({a.tip.x, a.left.x, a.right.x}), std::min({a.tip.y, a.left.y, a.right.y}),
          std::max({a.tip.x, a.left.x, a.right.x}), std::max({a.tip.y, a.left.y, a.right.y})};
}

namespace {

void place(Plan& plan, const Scene& s) {
  LabelProblem p;
  p.area = plan.area;
  for (const PipeStroke& st : plan.pipes) p.pipes.push_back({st.a, st.b, st.width / 2});
  for (const Arrow& a : plan.arrows) p.marks.push_back(arrow_box(a));
  for (const Box& b : plan.covered) p.marks.push_back(b);
  for (const CategoryMark& m : plan.category_marks) p.marks.push_back(m.box);
  auto angles = pipe_angles(plan, s);
  std::vector<std::size_t> labelled;  // the nodes with a label of their own
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    const NodeMark& n = plan.nodes[i];
    if (n.merged_into) {
      auto& host = angles[*n.merged_into];
      host.insert(host.end(), angles[i].begin(), angles[i].end());
      continue;
    }
    labelled.push_back(i);
    p.symbols.push_back({n.centre, n.radius});
  }
  for (const std::size_t i : labelled) {
    const NodeMark& n = plan.nodes[i];
    const LabelSize size = label_size(n);
    p.labels.push_back({n.centre, n.radius, size.width, size.height, n.digit, angles[i]});
  }
  LabelResult r = place_labels(p);
  plan.stats = r.stats;
  for (std::size_t k = 0; k < labelled.size(); ++k) {
    put_label(plan.nodes[labelled[k]], r.labels[k]);
  }
}

// ---- scale and sheets -------------------------------------------------------

// A sheet shows something when a node stands on it or a pipe passes it; one
// with only a neighbour's labels reaching in is dropped (the labels belong to
// their nodes' sheets).
bool shows_something(const Plan& plan, const Box& window) {
  for (const NodeMark& n : plan.nodes)
    if (n.centre.x >= window.left && n.centre.x <= window.right && n.centre.y >= window.top && n.centre.y <= window.bottom)
      return true;
  return std::any_of(plan.pipes.begin(), plan.pipes.end(),
                     [&](const PipeStroke& p) { return crosses(p.a, p.b, window); });
}

// The category given, else the one of the highest pressure in a unit that was named.
// "high" (netdesk's word) is Г3, or Г4 where the pressures reach past 0.6 MPa.
std::optional<Category> marks_category(const Scene& s, const PlanOptions& o) {
  if (o.no_marks) return std::nullopt;
  const auto kpa = kpa_per_unit(o.pressure_unit);
  std::optional<Category> of_pressure;
  if (!o.unit_assumed && kpa && !s.nodes.empty()) {
    float highest = s.nodes.front().pressure;
    for (const SceneNode& n : s.nodes) highest = std::max(highest, n.pressure);
    of_pressure = category_of_pressure(highest * *kpa);
  }
  if (o.category && o.category_high) return of_pressure == Category::G4 ? Category::G4 : Category::G3;
  if (o.category) return o.category;
  return of_pressure;
}

// The band's boxes on a single sheet, in the plane under `window`.
std::vector<Box> covered_by_band(const Plan& plan, const Box& window) {
  std::vector<Box> out;
  const Box& p = plan.sheet.plot;
  for (const Box& b : band_boxes(plan, 0).all()) out.push_back(b.moved(window.left - p.left, window.top - p.top));
  return out;
}

// Whether the network keeps off the band's boxes with the window at `window`:
// no node within the room of its label, no pipe through.
bool keeps_off(const Scene& s, const Transform& t, const std::vector<Box>& covered) {
  constexpr double kNodeRoom = 6;
  for (const SceneNode& n : s.nodes) {
    const Point at = t(n.x, n.y);
    for (const Box& b : covered)
      if (at.x > b.left - kNodeRoom && at.x < b.right + kNodeRoom && at.y > b.top - kNodeRoom && at.y < b.bottom + kNodeRoom)
        return false;
  }
  for (const ScenePipe& pp : s.pipes)
    for (const Box& b : covered)
      if (crosses(t(pp.x1, pp.y1), t(pp.x2, pp.y2), b.grown(1))) return false;
  return true;
}

// The whole plan at one scale: one sheet, or the atlas of tiles.
Plan plan_at(const Scene& s, const PlanOptions& o, const SheetGeometry& g, long scale,
             std::optional<Box> window = std::nullopt) {
  Plan plan;
  plan.options = o;
  plan.scale = scale;
  plan.sheet = g;
  plan.name = o.title.empty() ? s.name : o.title;
  plan.sections = s.pipes.size();
  plan.colour = colour_key(s, o.colour, o.pressure_unit);
  const Transform t = transform(s, scale, o.unit_metres);
  plan.origin_x = t.minx;
  plan.origin_y = t.maxy;
  plan.mm_per_unit = t.k;
  add_pipes(plan, s, t);
  add_nodes(plan, s, t);
  plan.category = marks_category(s, o);
  if (plan.category) plan.category_marks = category_marks(plan.pipes, plan.nodes, plan.arrows, *plan.category);
  const Box c = content(s, t);
  const double pw = g.plot.width(), ph = g.plot.height();
  if (o.tiles) {
    plan.tiles = tile(c, pw, ph, [&](const Box& w) { return shows_something(plan, w); });
    if (plan.tiles.empty()) plan.tiles = tile(c, pw, ph, [](const Box&) { return true; });
    if (plan.tiles.size() > 1)  // sheet 1 is the overview
      for (Tile& tl : plan.tiles)
        for (int* n : {&tl.number, &tl.left, &tl.right, &tl.above, &tl.below})
          if (*n > 0) ++*n;
    plan.area = plan.tiles.front().window;
    for (const Tile& tl : plan.tiles)
      plan.area = {std::min(plan.area.left, tl.window.left), std::min(plan.area.top, tl.window.top),
                   std::max(plan.area.right, tl.window.right), std::max(plan.area.bottom, tl.window.bottom)};
  } else {
    Tile one;
    one.number = 1;
    one.window = window.value_or(Box{c.centre().x - pw / 2, c.centre().y - ph / 2, c.centre().x + pw / 2, c.centre().y + ph / 2});
    plan.tiles.push_back(one);
    plan.area = one.window;
    if (window) plan.covered = covered_by_band(plan, *window);
  }
  std::map<std::int16_t, std::size_t> per_class;
  for (const PipeStroke& p : plan.pipes) ++per_class[p.klass];
  for (const auto& [klass, count] : per_class) plan.classes.push_back({klass, count, stroke_width(klass), class_colour(klass, o.mono)});
  place(plan, s);
  return plan;
}

// The largest standard scale at which the content fits one plot.
long fitting_scale(const Scene& s, const PlanOptions& o, const SheetGeometry& g) {
  const double w = (s.maxx - s.minx) * 1000.0 * o.unit_metres, h = (s.maxy - s.miny) * 1000.0 * o.unit_metres;
  const double pw = g.plot.width() - 2 * Style::kEdgeRoom, ph = g.plot.height() - 2 * Style::kEdgeRoom;
  return standard_scale_at_least(std::max(w / pw, h / ph));
}

std::string scale_text(long n) { return "1:" + std::to_string(n); }

}  // namespace

namespace {

// The rank of a class among schemgeo's classes, 0 for 40 and anything smaller.
std::size_t rank(std::int16_t klass) {
  const auto& k = workfiles::kClasses;
  const auto at = std::upper_bound(k.begin(), k.end(), klass) - k.begin();
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(at - 1, 0));
}

// The classes share five widths: 40 50 | 65 80 100 | 125 150 200 | 250 300 350 | 400 500 600.
constexpr std::array<std::size_t, 6> kWidthFrom = {0, 2, 5, 8, 11, 14};
constexpr std::array<double, 5> kWidths = {0.25, 0.45, 0.7, 1.0, 1.4};
// Within a width the shades darken with the class, the largest class of each
// width darkest; the lightest is dark enough that a wider line always carries
// more ink (width times darkness) than the darkest of the width below it.
constexpr std::array<Rgb, 3> kShades = {{{0x3e, 0x64, 0x96}, {0x25, 0x45, 0x70}, {0x10, 0x2a, 0x4c}}};
constexpr std::array<Rgb, 3> kGreys = {{{0x40, 0x40, 0x40}, {0x20, 0x20, 0x20}, {0x00, 0x00, 0x00}}};

std::size_t width_group(std::size_t r) {
  std::size_t g = 0;
  while (g + 2 < kWidthFrom.size() && r >= kWidthFrom[g + 1]) ++g;
  return g;
}

std::uint8_t mix(std::uint8_t a, std::uint8_t b, double f) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * f)); }

Rgb mixed(Rgb a, Rgb b, double f) { return {mix(a.r, b.r, f), mix(a.g, b.g, f), mix(a.b, b.b, f)}; }

}  // namespace

double stroke_width(std::int16_t klass) { return kWidths[width_group(rank(klass))]; }

Rgb class_colour(std::int16_t klass, bool mono) {
  const std::size_t r = rank(klass), g = width_group(r);
  const std::size_t size = kWidthFrom[g + 1] - kWidthFrom[g];
  const std::size_t shade = kShades.size() - size + (r - kWidthFrom[g]);
  return (mono ? kGreys : kShades)[shade];
}

Rgb ramp(double value, double low, double high, bool mono) {
  const double t = high > low ? std::clamp((value - low) / (high - low), 0.0, 1.0) : 0.5;
  if (mono) return mixed({0xb4, 0xb4, 0xb4}, {0x00, 0x00, 0x00}, t);
  static constexpr std::array<Rgb, 5> kStops = {
      {{0x31, 0x36, 0x95}, {0x45, 0x75, 0xb4}, {0x74, 0xad, 0x61}, {0xf4, 0x6d, 0x43}, {0xa5, 0x00, 0x26}}};
  const double pos = t * (kStops.size() - 1);
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(pos), kStops.size() - 2);
  return mixed(kStops[i], kStops[i + 1], pos - static_cast<double>(i));
}

// Red on the blue classes; black over a results colouring, whose scale holds
// red, and on a black-and-white sheet.
Rgb pressure_ink(const PlanOptions& o) {
  return o.mono || o.colour != ColourBy::Classes ? kMonoInk : Rgb{0xa8, 0x32, 0x2d};
}

void put_label(NodeMark& n, const PlacedLabel& label) {
  n.label = label;
  const Box& b = n.label.box;
  n.first_line = {b.left + Style::kHalo, b.top + Style::kHalo + kCapHeight * Style::kNumberSize};
  n.second_line = {n.first_line.x, n.first_line.y + 0.03 * Style::kNumberSize + 0.5 + kCapHeight * Style::kRemarkSize};
}

LabelSize label_size(const NodeMark& n) {
  double w = text_width(n.number_text, Style::kNumberSize, true) + Style::kRunGap +
             text_width(n.pressure_text, Style::kPressureSize, false);
  double h = kCapHeight * Style::kNumberSize + 0.03 * Style::kNumberSize;
  if (!n.remark.empty()) {
    w = std::max(w, text_width(n.remark, Style::kRemarkSize, false));
    h += 0.5 + (kCapHeight + kDescent) * Style::kRemarkSize;
  }
  return {w + 2 * Style::kHalo, h + 2 * Style::kHalo};
}

std::string cannot_draw(const Network& net) {
  const Refusals r = drawing_refusals(net);
  return r.findings.empty() ? std::string() : finding_line(r.findings.front());
}

namespace {

// Where one sheet's window stands: on the plot down to the frame, beside the
// band's boxes, or (no window) on the plot above the band.
struct Single {
  long scale = 1;
  std::optional<Box> window;
};

// The window at `n` on the plot down to the frame in which the network keeps
// off the band's boxes: at the top of the plot, centred or against either side.
std::optional<Box> beside_band(const Scene& s, const PlanOptions& o, const SheetGeometry& g, Plan probe, long n) {
  SheetGeometry full = g;
  full.plot = g.full_plot;
  probe.sheet = full;
  const Transform t = transform(s, n, o.unit_metres);
  const Box c = content(s, t);
  const double pw = full.plot.width(), ph = full.plot.height();
  if (c.width() > pw + 0.01 || c.height() > ph + 0.01) return std::nullopt;
  for (const double left : {c.centre().x - pw / 2, c.left, c.right - pw}) {
    const Box window{left, c.top, left + pw, c.top + ph};
    if (window.left > c.left + 0.01 || window.right < c.right - 0.01) continue;
    if (keeps_off(s, t, covered_by_band(probe, window))) return window;
  }
  return std::nullopt;
}

// The largest standard scale for one sheet. At `fits` the network lies above
// the band, so the search ends there at the latest.
Single best_single(const Scene& s, const PlanOptions& o, const SheetGeometry& g, const Plan& probe, long fits) {
  SheetGeometry full = g;
  full.plot = g.full_plot;
  for (long n = fitting_scale(s, o, full); n < fits; n = standard_scale_at_least(static_cast<double>(n) + 1))
    if (auto window = beside_band(s, o, g, probe, n)) return {n, window};
  return {fits, std::nullopt};
}

Plan single_plan(const Scene& s, const PlanOptions& o, const SheetGeometry& g, const Single& one) {
  if (!one.window) return plan_at(s, o, g, one.scale);
  SheetGeometry full = g;
  full.plot = g.full_plot;
  return plan_at(s, o, full, one.scale, one.window);
}

// What a sheet format leaves for the network: the band's height (which
// depends on the legend, which depends on what is drawn) and the scale at which
// the content fits the plot above it.
struct Setup {
  Plan probe;
  SheetGeometry geometry;
  long fits = 1;
};

Setup set_up(const Scene& s, const PlanOptions& o) {
  Setup u;
  u.probe.options = o;
  u.probe.colour = colour_key(s, o.colour, o.pressure_unit);
  u.probe.category = marks_category(s, o);
  std::map<std::int16_t, std::size_t> classes;
  for (const ScenePipe& p : s.pipes) ++classes[p.klass];
  for (const auto& [klass, count] : classes) u.probe.classes.push_back({klass, count, stroke_width(klass), class_colour(klass, o.mono)});
  for (const SceneNode& n : s.nodes) {
    u.probe.sources = u.probe.sources || n.role == Role::Source;
    u.probe.consumers = u.probe.consumers || n.role == Role::Consumer;
  }
  u.geometry = sheet_geometry(o.format, band_height(u.probe, o.format, o.tiles));
  u.probe.sheet = u.geometry;
  u.fits = fitting_scale(s, o, u.geometry);
  return u;
}

// One sheet without a scale given: the orientation too, when none is given,
// is the one at which the scale is larger (landscape when both are the same).
std::pair<PlanOptions, Single> best_sheet(const Scene& s, PlanOptions o) {
  o.tiles = false;
  const Setup u = set_up(s, o);
  Single best = best_single(s, o, u.geometry, u.probe, u.fits);
  if (!o.orientation_given) {
    PlanOptions turned = o;
    turned.format.landscape = !o.format.landscape;
    const Setup t = set_up(s, turned);
    const Single other = best_single(s, turned, t.geometry, t.probe, t.fits);
    if (other.scale < best.scale) return {turned, other};
  }
  return {o, best};
}

}  // namespace

bool has_overview(const Plan& plan) { return plan.tiles.size() > 1; }

std::size_t sheet_count(const Plan& plan) { return plan.tiles.size() + (has_overview(plan) ? 1 : 0); }

const Tile* tile_of_page(const Plan& plan, std::size_t page) {
  if (!has_overview(plan)) return &plan.tiles.at(page);
  return page == 0 ? nullptr : &plan.tiles.at(page - 1);
}

long overview_scale(const Plan& plan) {
  const Box& p = plan.sheet.plot;
  const double k = std::min(p.width() / plan.area.width(), p.height() / plan.area.height());
  return standard_scale_at_least(static_cast<double>(plan.scale) / k);
}

namespace {

PlanResult lay_out_nodes(const Network& net, const PlanOptions& o);

void label_pipes(Plan& plan) {
  PipeLabelResult placed = place_pipe_labels(plan, plan.options.pipe_texts);
  plan.pipe_labels = std::move(placed.labels);
  plan.pipe_labels_left_out = placed.left_out;
  plan.pipe_labels_missed = std::move(placed.missed);
  plan.pipes_labelled = true;
}

// The pipe labels' second look, clear of the node labels moved inward on every sheet.
void label_pipes_again(Plan& plan) {
  if (plan.pipe_labels_missed.empty()) return;
  std::vector<PlacedLabel> inward;
  for (const auto& sheet : plan.inward)
    for (const InwardLabel& l : sheet) inward.push_back(l.label);
  PipeLabelResult again = place_pipe_labels_again(plan, plan.options.pipe_texts, plan.pipe_labels_missed, inward);
  plan.pipe_labels_left_out -= again.labels.size();
  for (PipeLabel& l : again.labels) plan.pipe_labels.push_back(std::move(l));
  plan.pipe_labels_missed = std::move(again.missed);
}

}  // namespace

// The scale and the sheets follow from the nodes' labels (and an atlas's from
// the pipes' too); the pipes' labels then take the room those leave, once.
PlanResult lay_out(const Network& net, const PlanOptions& o) {
  PlanResult r = lay_out_nodes(net, o);
  if (r.plan && !o.pipe_texts.empty() && !r.plan->pipes_labelled) label_pipes(*r.plan);
  if (r.plan) {
    r.plan->inward = move_inward(*r.plan, o.jobs);
    label_pipes_again(*r.plan);
  }
  return r;
}

namespace {

PlanResult lay_out_nodes(const Network& net, const PlanOptions& o) {
  const Scene s = make_scene(net);
  if (o.colour != ColourBy::Classes && !s.has_results)
    return {std::nullopt, "в TALVO.WK2 нет расходов и давлений участков: для --color нечего показать"};
  const Setup u = set_up(s, o);
  const SheetGeometry& g = u.geometry;
  const long fits = u.fits;
  if (!o.tiles) {
    if (o.scale && *o.scale >= fits) return {plan_at(s, o, g, *o.scale), {}};
    if (o.scale) {
      if (auto window = beside_band(s, o, g, u.probe, *o.scale)) return {single_plan(s, o, g, {*o.scale, window}), {}};
      return {std::nullopt, "сеть не помещается на один лист " + o.format.name() + " в масштабе " + scale_text(*o.scale) +
                                ": самый крупный подходящий масштаб " +
                                scale_text(best_single(s, o, g, u.probe, fits).scale) +
                                "; или возьмите --tiles, чтобы разбить схему на листы"};
    }
    const auto [chosen, one] = best_sheet(s, o);
    return {single_plan(s, chosen, set_up(s, chosen).geometry, one), {}};
  }
  if (o.scale) {
    // An atlas of thousands of sheets is a scale typed wrong, not a print job.
    const Box c = content(s, transform(s, *o.scale, o.unit_metres));
    const long sheets = static_cast<long>(tile_count(c.width(), g.plot.width(), kTileOverlap)) *
                        tile_count(c.height(), g.plot.height(), kTileOverlap);
    if (sheets > kMostSheetsAsked)
      return {std::nullopt, "в масштабе " + scale_text(*o.scale) + " схема заняла бы больше " +
                                std::to_string(kMostSheetsAsked) + " листов " + o.format.name() + " (" +
                                std::to_string(sheets) + "): возьмите масштаб мельче"};
    return {plan_at(s, o, g, *o.scale), {}};
  }
  // The scale at which the labels find their places (all but one in 200: nodes
  // on one spot can leave one out at any scale), as long as the sheets stay few.
  const std::size_t tolerated = s.nodes.size() / 200;
  // A network whose labels find their places on one sheet needs no atlas.
  {
    const auto [chosen, one] = best_sheet(s, o);
    Plan single = single_plan(s, chosen, set_up(s, chosen).geometry, one);
    if (single.stats.left_out <= tolerated) return {std::move(single), {}};
  }
  // The pipes' labels count too, but are placed only at the scales at which
  // the nodes' labels already find their places: placing them is the dearer part.
  const std::size_t pipes_tolerated = s.pipes.size() / 200;
  const auto wants_larger = [&](Plan& p) {
    if (p.stats.left_out > tolerated) return true;
    if (o.pipe_texts.empty()) return false;
    label_pipes(p);
    return p.pipe_labels_left_out > pipes_tolerated;
  };
  Plan best = plan_at(s, o, g, fits);
  for (long n = next_larger_scale(fits); wants_larger(best) && n < best.scale; n = next_larger_scale(n)) {
    Plan next = plan_at(s, o, g, n);
    if (next.tiles.size() > kMostTiles) break;
    best = std::move(next);
  }
  return {std::move(best), {}};
}

}  // namespace

}  // namespace schemview
