#include "pipelabels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>

#include "layout.hpp"
#include "metrics.hpp"

namespace schemview {

namespace {

constexpr double kCell = 20;     // mm of the grid of labels and marks; twice that for the pipes
constexpr double kFromEnd = 4;   // mm of a pipe kept clear at each end
constexpr double kBeside = 0.3;  // mm between the line and its label
constexpr double kEndSymbol = Style::kNodeRadius + 0.3;  // mm of an end node's symbol and its clearance

double dot(Point p, Point q) { return p.x * q.x + p.y * q.y; }

// The projection's half length of a turned box on the axis `n`.
double reach(const Turned& t, Point n) { return t.a * std::abs(dot(t.u, n)) + t.b * std::abs(dot(t.v, n)); }

Box bounds(const Turned& t) {
  const double rx = reach(t, {1, 0}), ry = reach(t, {0, 1});
  return {t.centre.x - rx, t.centre.y - ry, t.centre.x + rx, t.centre.y + ry};
}

class Grid {
 public:
  explicit Grid(double cell) : cell_(cell) {}
  void add(const Turned& t) {
    shapes_.push_back(t);
    boxes_.push_back(bounds(t));
    const auto index = static_cast<std::uint32_t>(shapes_.size() - 1);
    each_cell(bounds(t), [&](long long k) { cells_[k].push_back(index); });
  }
  // A pipe in the cells it passes only, column by column: a long diagonal pipe
  // in the cells of its bounding box would fill the grid.
  void add_segment(Point a, Point b, double half_width) {
    shapes_.push_back(segment(a, b, half_width));
    boxes_.push_back(bounds(shapes_.back()));
    const auto index = static_cast<std::uint32_t>(shapes_.size() - 1);
    if (a.x > b.x) std::swap(a, b);
    const auto column = [this](double v) { return static_cast<long>(std::floor(v / cell_)); };
    for (long cx = column(a.x - half_width); cx <= column(b.x + half_width); ++cx) {
      const double left = static_cast<double>(cx) * cell_;
      const double x0 = std::max(a.x, left), x1 = std::min(b.x, left + cell_);
      const auto y_at = [&](double x) { return b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : a.y; };
      double lo = std::min(y_at(std::min(x0, x1)), y_at(std::max(x0, x1))), hi = std::max(y_at(std::min(x0, x1)), y_at(std::max(x0, x1)));
      if (b.x == a.x) lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      const Box strip{left + cell_ / 2, lo - half_width, left + cell_ / 2, hi + half_width};
      each_cell(strip, [&](long long k) { cells_[k].push_back(index); });
    }
  }
  // The boxes around the shapes are compared first: most shapes in a cell
  // are nowhere near, and two shapes whose boxes do not meet do not overlap.
  bool hits(const Turned& t) const {
    bool hit = false;
    const Box around = bounds(t);
    each_cell(around, [&](long long k) {
      if (hit) return;
      const auto it = cells_.find(k);
      if (it == cells_.end()) return;
      for (const std::size_t i : it->second)
        if (overlap(boxes_[i], around) && overlap(shapes_[i], t)) {
          hit = true;
          return;
        }
    });
    return hit;
  }

 private:
  template <typename F>
  void each_cell(const Box& b, F f) const {
    for (auto x = static_cast<long>(std::floor(b.left / cell_)); x <= static_cast<long>(std::floor(b.right / cell_)); ++x)
      for (auto y = static_cast<long>(std::floor(b.top / cell_)); y <= static_cast<long>(std::floor(b.bottom / cell_)); ++y)
        f((static_cast<long long>(x) << 32) ^ static_cast<long long>(static_cast<std::uint32_t>(y)));
  }
  double cell_;
  std::vector<Turned> shapes_;
  std::vector<Box> boxes_;  // around each shape
  std::unordered_map<long long, std::vector<std::uint32_t>> cells_;
};

double upright_degrees(Point a, Point b) {
  double d = std::atan2(-(b.y - a.y), b.x - a.x) * 180 / std::numbers::pi;
  if (d > 90) d -= 180;
  if (d <= -90) d += 180;
  return d;
}

// The point of the box's edge nearest to `p`.
Point nearest_on(const Box& b, Point p) { return {std::clamp(p.x, b.left, b.right), std::clamp(p.y, b.top, b.bottom)}; }

// How closely the places on a leader are sought: the gaps between the pipe
// and the box, nearest first, and the directions, evenly spaced from `turn`.
struct LeaderSearch {
  LeaderSearch(std::vector<double> g, int directions, double turn, bool t) : gaps(std::move(g)), thirds(t) {
    for (int i = 0; i < directions; ++i) {
      const double a = i * 2 * std::numbers::pi / directions + turn;
      units.push_back({std::cos(a), -std::sin(a)});
    }
  }
  std::vector<double> gaps;
  std::vector<Point> units;  // the directions, y down
  bool thirds = true;        // from a third of the way along too, not only the middle
};

// The first look: a few places, enough for most labels.
const LeaderSearch& coarse_search() {
  static const LeaderSearch s{{1.5, 3.0, 6.0, 9.0, kPipeLeaderReach}, 8, std::numbers::pi / 8, true};
  return s;
}

// The second look, for the labels the first left out once every label had
// had its first look (so that no label of the first moves for them): from
// the middle, every 0.75 mm of gap up to 6 mm and every 1.5 mm beyond, in
// sixteen directions. Service lines to consumers in a dense block find their
// room here.
const LeaderSearch& fine_search() {
  static const LeaderSearch s = [] {
    std::vector<double> gaps;
    for (double g = 0.75; g <= kPipeLeaderReach + 1e-9; g += g < 6 - 1e-9 ? 0.75 : 1.5) gaps.push_back(g);
    return LeaderSearch(std::move(gaps), 16, 0, true);
  }();
  return s;
}

// The label level on a leader: around the pipe's middle, nearest first, in
// the search's directions, the first box that nothing touches and no pipe
// crosses with a leader that passes no symbol, label or mark.
std::optional<PipeLabel> on_leader(const PipeStroke& p, std::size_t k, const std::string& text, double width,
                                   double height, const Box& area, const Grid& taken, const Grid& pipes,
                                   const LeaderSearch& search) {
  const double len = std::hypot(p.b.x - p.a.x, p.b.y - p.a.y);
  const double clear = kEndSymbol * std::numbers::sqrt2;  // the end nodes' symbols, kept clear as squares
  // Off the end nodes' symbols where the pipe is shorter than they are; else
  // from its middle, or a third of the way along where its category mark
  // stands at the middle.
  const bool short_pipe = len < 2 * clear;
  const double start = short_pipe ? len / 2 + clear + 0.05 : 0;
  for (const double gap : search.gaps)
    for (const double t : {0.5, 0.3, 0.7}) {
      if (t != 0.5 && (!search.thirds || short_pipe || std::min(t, 1 - t) * len < clear)) continue;
      const Point on{p.a.x + (p.b.x - p.a.x) * t, p.a.y + (p.b.y - p.a.y) * t};
      for (const Point u : search.units) {
        // The box's centre as far out as its half extents along u reach, plus the gap.
        const double out = gap + std::abs(u.x) * width / 2 + std::abs(u.y) * height / 2;
        const Point c{on.x + u.x * (start + out), on.y + u.y * (start + out)};
        const Box b{c.x - width / 2, c.y - height / 2, c.x + width / 2, c.y + height / 2};
        const Turned box = upright(b);
        if (!inside(b, area) || taken.hits(box) || pipes.hits(box)) continue;
        const Point from{on.x + u.x * start, on.y + u.y * start}, to = nearest_on(b, from);
        if (taken.hits(segment(from, to, kPipeLeaderWidth / 2))) continue;
        return PipeLabel{k, text, c, 0, width, height, true, from, to};
      }
    }
  return std::nullopt;
}

// Where neither end node found room for its own label within reach, the
// pipe's label (no smaller) is not sought on a leader either: on a sheet too
// small for its network that search would be most of the run's time.
bool crowded(const Plan& plan, const PipeStroke& p) {
  const auto left_out = [&](std::optional<std::size_t> i) {
    if (!i || *i >= plan.nodes.size()) return false;
    const NodeMark& n = plan.nodes[plan.nodes[*i].merged_into.value_or(*i)];
    return n.label.how == Placement::LeftOut;
  };
  return left_out(p.from) && left_out(p.to);
}

}  // namespace

Turned turned(Point centre, double width, double height, double degrees) {
  const double r = degrees * std::numbers::pi / 180;
  return {centre, {std::cos(r), -std::sin(r)}, {std::sin(r), std::cos(r)}, width / 2, height / 2};
}

Turned upright(const Box& b) { return {b.centre(), {1, 0}, {0, 1}, b.width() / 2, b.height() / 2}; }

Turned segment(Point a, Point b, double half_width) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  const Point u = len > 0 ? Point{(b.x - a.x) / len, (b.y - a.y) / len} : Point{1, 0};
  return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, u, {-u.y, u.x}, len / 2, half_width};
}

bool overlap(const Turned& p, const Turned& q) {
  const Point d{q.centre.x - p.centre.x, q.centre.y - p.centre.y};
  for (const Point n : {p.u, p.v, q.u, q.v})
    if (std::abs(dot(d, n)) >= reach(p, n) + reach(q, n)) return false;
  return true;
}

namespace {

// What a pipe label keeps off: every symbol, label, leader, arrow, category
// mark and band box, and (separately) every pipe.
struct Surroundings {
  Grid taken{kCell}, pipes{2 * kCell};
  std::vector<bool> marked;  // the pipes with category marks on their axis
  double mark_reach = 0;     // the marks' half height
};

void surround(const Plan& plan, Surroundings& s, bool with_pipe_labels) {
  for (const NodeMark& n : plan.nodes) {
    s.taken.add(upright(Box{n.centre.x, n.centre.y, n.centre.x, n.centre.y}.grown(n.radius + 0.3)));
    if (n.label.how == Placement::LeftOut || n.merged_into) continue;
    s.taken.add(upright(n.label.box));
    if (n.label.how == Placement::Leader) s.taken.add(segment(n.label.leader_from, n.label.leader_to, 0.2));
  }
  for (const Arrow& a : plan.arrows) s.taken.add(upright(arrow_box(a)));
  // The marks as the turned boxes they are: a pipe's own stand on its axis, and
  // its label keeps beyond their reach.
  s.marked.assign(plan.pipes.size(), false);
  for (const CategoryMark& m : plan.category_marks) {
    s.taken.add(turned(m.centre, m.width, m.height, m.degrees));
    s.marked[m.pipe] = true;
    s.mark_reach = std::max(s.mark_reach, m.height / 2);
  }
  for (const Box& b : plan.covered) s.taken.add(upright(b));
  for (const PipeStroke& p : plan.pipes) s.pipes.add_segment(p.a, p.b, p.width / 2);
  for (const PipeLabel& l : plan.pipe_labels) {
    if (!with_pipe_labels) break;
    s.taken.add(turned(l.centre, l.width, l.height, l.degrees));
    if (l.on_leader) s.taken.add(segment(l.leader_from, l.leader_to, kPipeLeaderWidth / 2));
  }
}

constexpr double kHeight = kPipeLabelSize * (kCapHeight + kDescent) + 2 * Style::kHalo;

double label_width(const std::string& text) { return text_width(text, kPipeLabelSize, false) + 2 * Style::kHalo; }

void keep_on_leader(PipeLabel l, Surroundings& s, PipeLabelResult& out) {
  s.taken.add(turned(l.centre, l.width, l.height, 0));
  s.taken.add(segment(l.leader_from, l.leader_to, kPipeLeaderWidth / 2));
  out.labels.push_back(std::move(l));
}

}  // namespace

PipeLabelResult place_pipe_labels(const Plan& plan, const std::vector<std::string>& texts) {
  PipeLabelResult out;
  Surroundings s;
  surround(plan, s, false);  // the plan's pipe labels are the ones being placed
  const double height = kHeight;
  for (std::size_t k = 0; k < plan.pipes.size() && k < texts.size(); ++k) {
    if (texts[k].empty()) continue;
    const PipeStroke& p = plan.pipes[k];
    const double width = label_width(texts[k]);
    const double len = std::hypot(p.b.x - p.a.x, p.b.y - p.a.y);
    bool placed = false;
    if (len >= width + 2 * kFromEnd) {
      const double degrees = upright_degrees(p.a, p.b);
      const Turned axis = turned({0, 0}, 1, 1, degrees);
      const double off = height / 2 + std::max(p.width / 2, s.marked[k] ? s.mark_reach : 0.0) + kBeside;
      for (const double t : {0.5, 0.32, 0.68, 0.18, 0.82}) {
        const double along = std::clamp(t * len, kFromEnd + width / 2, len - kFromEnd - width / 2);
        const Point on{p.a.x + (p.b.x - p.a.x) * along / len, p.a.y + (p.b.y - p.a.y) * along / len};
        for (const double side : {-1.0, 1.0}) {  // above the line first: against its "down" axis
          const Point c{on.x + axis.v.x * off * side, on.y + axis.v.y * off * side};
          const Turned box = turned(c, width, height, degrees);
          if (!inside(bounds(box), plan.area) || s.taken.hits(box) || s.pipes.hits(box)) continue;
          s.taken.add(box);
          out.labels.push_back({k, texts[k], c, degrees, width, height, false, {}, {}});
          placed = true;
          break;
        }
        if (placed) break;
      }
    }
    if (placed) continue;
    ++out.left_out;
    if (crowded(plan, p)) continue;
    if (auto l = on_leader(p, k, texts[k], width, height, plan.area, s.taken, s.pipes, coarse_search())) {
      --out.left_out;
      keep_on_leader(std::move(*l), s, out);
    } else {
      out.missed.push_back(k);
    }
  }
  return out;
}

PipeLabelResult place_pipe_labels_again(const Plan& plan, const std::vector<std::string>& texts,
                                        const std::vector<std::size_t>& missed, const std::vector<PlacedLabel>& also) {
  PipeLabelResult out;
  Surroundings s;
  surround(plan, s, true);
  for (const PlacedLabel& l : also) {
    s.taken.add(upright(l.box));
    if (l.how == Placement::Leader) s.taken.add(segment(l.leader_from, l.leader_to, 0.2));
  }
  for (const std::size_t k : missed) {
    const double width = label_width(texts[k]);
    if (auto l = on_leader(plan.pipes[k], k, texts[k], width, kHeight, plan.area, s.taken, s.pipes, fine_search()))
      keep_on_leader(std::move(*l), s, out);
    else
      out.missed.push_back(k);
  }
  return out;
}

}  // namespace schemview
