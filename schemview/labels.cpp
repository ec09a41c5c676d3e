#include "labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>
#include <utility>

#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace schemview {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Entry = std::pair<BBox, std::uint32_t>;
using Tree = bgi::rtree<Entry, bgi::quadratic<16>>;
// The tree of what stays put holds each mark's geometry beside its box, so
// that a query reads no other memory.
struct Fixed {
  SymbolMark symbol;  // radius 0: a mark, wholly its box
};
using FixedEntry = std::pair<BBox, Fixed>;
using FixedTree = bgi::rtree<FixedEntry, bgi::quadratic<16>>;

BBox bbox(const Box& b) { return {{b.left, b.top}, {b.right, b.bottom}}; }

// The gap kept between a symbol and a label beside it.
constexpr double kTouch = 0.15;

// ---- the bitmap of taken cells ----------------------------------------------

// Cells of 0.5 mm over the area, in chunks of 64 x 64 made when first marked.
// A cell is marked when anything could touch it, so an unmarked window is free.
class Bitmap {
 public:
  static constexpr double kCell = 0.5;

  explicit Bitmap(const Box& area) : area_(area) {
    cols_ = std::max(1, static_cast<int>(std::ceil(area.width() / kCell)));
    rows_ = std::max(1, static_cast<int>(std::ceil(area.height() / kCell)));
    chunk_cols_ = (cols_ + 63) / 64;
    chunks_.resize(static_cast<std::size_t>(chunk_cols_) * static_cast<std::size_t>((rows_ + 63) / 64));
  }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  double x_of(int col) const { return area_.left + col * kCell; }
  double y_of(int row) const { return area_.top + row * kCell; }
  int col_of(double x) const { return static_cast<int>(std::floor((x - area_.left) / kCell)); }
  int row_of(double y) const { return static_cast<int>(std::floor((y - area_.top) / kCell)); }

  void mark(const Box& b) {
    const int r0 = std::max(0, row_of(b.top)), r1 = std::min(rows_ - 1, row_of(b.bottom));
    for (int r = r0; r <= r1; ++r) mark_row(r, b.left, b.right);
  }
  // The cells of row r from x0 to x1.
  void mark_row(int r, double x0, double x1) {
    const int c0 = std::max(0, col_of(x0)), c1 = std::min(cols_ - 1, col_of(x1));
    for (int c = c0; c <= c1;) {
      Chunk& ch = chunk(r >> 6, c >> 6);
      const int last = std::min(c1, (c | 63));
      ch.rows[static_cast<std::size_t>(r & 63)] |= bits(c & 63, last & 63);
      c = last + 1;
    }
  }
  // A stroke: in every row of cells it passes, the stretch of the segment
  // within `pad` of the row, widened by `pad`; a square around every point of
  // the segment, so more than the stroke's own width.
  void mark(Point a, Point b, double half_width) {
    const double pad = half_width + kCell / 2;
    const int r0 = std::max(0, row_of(std::min(a.y, b.y) - pad));
    const int r1 = std::min(rows_ - 1, row_of(std::max(a.y, b.y) + pad));
    const double dy = b.y - a.y;
    for (int r = r0; r <= r1; ++r) {
      const double lo = y_of(r) - pad, hi = y_of(r) + kCell + pad;
      double t0 = 0, t1 = 1;
      if (dy != 0) {
        t0 = std::clamp((lo - a.y) / dy, 0.0, 1.0);
        t1 = std::clamp((hi - a.y) / dy, 0.0, 1.0);
        if (t0 > t1) std::swap(t0, t1);
      } else if (a.y < lo || a.y > hi) {
        continue;
      }
      const double x0 = a.x + (b.x - a.x) * t0, x1 = a.x + (b.x - a.x) * t1;
      mark_row(r, std::min(x0, x1) - pad, std::max(x0, x1) + pad);
    }
  }
  // Whether the cells [c0, c0 + w) x [r0, r0 + h) are all unmarked.
  bool free(int c0, int r0, int w, int h) const {
    if (c0 < 0 || r0 < 0 || c0 + w > cols_ || r0 + h > rows_) return false;
    const int c1 = c0 + w - 1;
    for (int r = r0; r < r0 + h; ++r)
      for (int c = c0; c <= c1;) {
        const int last = std::min(c1, (c | 63));
        const Chunk* ch = chunks_[index(r >> 6, c >> 6)].get();
        if (ch != nullptr && (ch->rows[static_cast<std::size_t>(r & 63)] & bits(c & 63, last & 63)) != 0) return false;
        c = last + 1;
      }
    return true;
  }

 private:
  struct Chunk {
    std::array<std::uint64_t, 64> rows{};
  };
  static std::uint64_t bits(int from, int to) {
    const std::uint64_t upto = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
    return upto & ~((std::uint64_t{1} << from) - 1);
  }
  std::size_t index(int chunk_row, int chunk_col) const {
    return static_cast<std::size_t>(chunk_row) * static_cast<std::size_t>(chunk_cols_) +
           static_cast<std::size_t>(chunk_col);
  }
  Chunk& chunk(int chunk_row, int chunk_col) {
    auto& slot = chunks_[index(chunk_row, chunk_col)];
    if (!slot) slot = std::make_unique<Chunk>();
    return *slot;
  }

  Box area_;
  int cols_ = 1, rows_ = 1, chunk_cols_ = 1;
  std::vector<std::unique_ptr<Chunk>> chunks_;
};

// ---- what stays put, by the cell ---------------------------------------------

// The pipes and the fixed marks over the area, in cells of kSide mm: each cell
// lists what could touch it, in one flat array (a pipe across the sheet sits
// in the few hundred cells it passes, not in a box that spans them all). Only
// boxes inside the area are looked up: one that leaves it is never taken, so
// what it covers outside does not matter.
class CellIndex {
 public:
  // Cells of 4 mm, larger on an atlas of hundreds of sheets, so that the
  // index of cells stays within 16 MB.
  explicit CellIndex(const Box& area)
      : area_(area), side_(std::max(4.0, std::sqrt(area.width() * area.height() / 4e6))) {
    cols_ = std::max(1, static_cast<int>(std::ceil(area.width() / side_)));
    rows_ = std::max(1, static_cast<int>(std::ceil(area.height() / side_)));
  }

  // Two passes over the same calls of `each(visit)`, where visit(cell-box,
  // segment or none, id) names everything: the first counts, the second fills.
  template <typename Each>
  void build(const Each& each) {
    start_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_) + 1, 0);
    each([&](std::size_t cell, std::uint32_t) { ++start_[cell + 1]; });
    for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    items_.resize(start_.back());
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    each([&](std::size_t cell, std::uint32_t id) { items_[next[cell]++] = id; });
  }

  // The cells of a box, then the cells a thick segment passes (row by row, the
  // stretch of the segment within reach of the row, widened by its half width).
  template <typename F>
  void box_cells(const Box& b, F f) const {
    const int r0 = std::max(0, row_of(b.top)), r1 = std::min(rows_ - 1, row_of(b.bottom));
    for (int r = r0; r <= r1; ++r) row_cells(r, b.left, b.right, f);
  }
  template <typename F>
  void segment_cells(Point a, Point b, double half_width, F f) const {
    const int r0 = std::max(0, row_of(std::min(a.y, b.y) - half_width));
    const int r1 = std::min(rows_ - 1, row_of(std::max(a.y, b.y) + half_width));
    const double dy = b.y - a.y;
    for (int r = r0; r <= r1; ++r) {
      const double lo = area_.top + r * side_ - half_width, hi = area_.top + (r + 1) * side_ + half_width;
      double t0 = 0, t1 = 1;
      if (dy != 0) {
        t0 = std::clamp((lo - a.y) / dy, 0.0, 1.0);
        t1 = std::clamp((hi - a.y) / dy, 0.0, 1.0);
        if (t0 > t1) std::swap(t0, t1);
      }
      const double x0 = a.x + (b.x - a.x) * t0, x1 = a.x + (b.x - a.x) * t1;
      row_cells(r, std::min(x0, x1) - half_width, std::max(x0, x1) + half_width, f);
    }
  }

  // Calls f(id) for what the cells under the box hold, until f returns true.
  template <typename F>
  bool any(const Box& b, F f) const {
    bool found = false;
    box_cells(b, [&](std::size_t cell) {
      for (std::uint32_t k = start_[cell]; !found && k < start_[cell + 1]; ++k) found = f(items_[k]);
    });
    return found;
  }

 private:
  int row_of(double y) const { return static_cast<int>(std::floor((y - area_.top) / side_)); }
  int col_of(double x) const { return static_cast<int>(std::floor((x - area_.left) / side_)); }
  template <typename F>
  void row_cells(int r, double x0, double x1, F f) const {
    const int c0 = std::max(0, col_of(x0)), c1 = std::min(cols_ - 1, col_of(x1));
    for (int c = c0; c <= c1; ++c) f(static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c));
  }

  Box area_;
  double side_;
  int cols_ = 1, rows_ = 1;
  std::vector<std::uint32_t> start_, items_;
};

// ---- candidates beside the node ---------------------------------------------

struct Candidate {
  Box box;
  int quadrant = 0;
};

// The box of a label whose corner nearest the node lies in quadrant q, moved
// out by (ex, ey) along the axes.
Box corner_box(const LabelSpec& l, int q, double ex, double ey) {
  const double g = (l.radius + kTouch) / std::numbers::sqrt2;
  const bool right = q == 1 || q == 4, up = q == 1 || q == 2;
  const double left = right ? l.anchor.x + g + ex : l.anchor.x - g - ex - l.width;
  const double top = up ? l.anchor.y - g - ey - l.height : l.anchor.y + g + ey;
  return {left, top, left + l.width, top + l.height};
}

// The box centred on the ray at angle phi (y up) whose nearest point lies
// kTouch + extra from the symbol's edge: the distance of a box sliding out
// along the ray only grows, so halving the step finds it.
Box ray_box(const LabelSpec& l, double phi, double extra = 0) {
  const double ux = std::cos(phi), uy = -std::sin(phi);
  const double want = l.radius + kTouch + extra;
  const auto at = [&](double d) {
    const Point c{l.anchor.x + ux * d, l.anchor.y + uy * d};
    return Box{c.x - l.width / 2, c.y - l.height / 2, c.x + l.width / 2, c.y + l.height / 2};
  };
  double lo = 0, hi = want + l.width + l.height;
  for (int i = 0; i < 24; ++i) {
    const double mid = (lo + hi) / 2;
    (distance(l.anchor, at(mid)) < want ? lo : hi) = mid;
  }
  return at(hi);
}

// The bisectors of the angles between the pipes, widest angle first.
std::vector<double> gap_bisectors(std::vector<double> a) {
  std::sort(a.begin(), a.end());
  std::vector<std::pair<double, double>> gaps;  // width, bisector
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double from = a[i];
    const double to = i + 1 < a.size() ? a[i + 1] : a.front() + 2 * std::numbers::pi;
    gaps.emplace_back(to - from, (from + to) / 2);
  }
  std::stable_sort(gaps.begin(), gaps.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<double> out;
  for (const auto& g : gaps) out.push_back(g.second);
  return out;
}

// The free quadrant's corner first, sliding out a little along its axes; then
// the angles between the pipes, widest first; then the other corners, and
// above, below, right and left of the node. Every one within kLeaderFrom.
std::vector<Candidate> near_candidates(const LabelSpec& l) {
  static constexpr std::array<std::array<double, 2>, 5> kSlides = {{{0, 0}, {0, 0.8}, {0.8, 0}, {0.8, 0.8}, {0, 1.5}}};
  std::vector<Candidate> out;
  if (l.digit >= 1 && l.digit <= 4)
    for (const auto& [ex, ey] : kSlides) out.push_back({corner_box(l, l.digit, ex, ey), l.digit});
  for (const double phi : gap_bisectors(l.angles))
    for (const double extra : {0.0, 0.8, 1.6, 2.3}) out.push_back({ray_box(l, phi, extra), 0});
  for (const int q : {1, 2, 4, 3})
    if (q != l.digit) {
      out.push_back({corner_box(l, q, 0, 0), q});
      out.push_back({corner_box(l, q, 0.8, 0), q});
    }
  for (const double phi : {std::numbers::pi / 2, -std::numbers::pi / 2, 0.0, std::numbers::pi})
    out.push_back({ray_box(l, phi), 0});
  for (Candidate& c : out) c.quadrant = quadrant_of(c.box, l.anchor);
  return out;
}

// ---- the engine -------------------------------------------------------------

enum Hit : unsigned { kNone = 0, kOutside = 1, kSymbol = 2, kPipe = 4, kMark = 8 };

class Engine {
 public:
  explicit Engine(const LabelProblem& p) : p_(p), bitmap_(p.area), pipes_(p.area), fixed_cells_(p.area) {
    for (const PipeMark& m : p.pipes) {
      bitmap_.mark(m.a, m.b, m.half_width);
      pipe_boxes_.push_back(box_of(m.a, m.b).grown(m.half_width));
    }
    pipes_.build([&](const auto& visit) {
      for (std::size_t k = 0; k < p.pipes.size(); ++k) {
        const PipeMark& m = p.pipes[k];
        pipes_.segment_cells(m.a, m.b, m.half_width, [&](std::size_t cell) { visit(cell, static_cast<std::uint32_t>(k)); });
      }
    });
    std::vector<FixedEntry> entries;
    for (const SymbolMark& s : p.symbols) {
      const Box b = Box{s.centre.x, s.centre.y, s.centre.x, s.centre.y}.grown(s.radius);
      entries.emplace_back(bbox(b), Fixed{s});
      bitmap_.mark(b);
    }
    for (const Box& m : p.marks) {
      entries.emplace_back(bbox(m), Fixed{{m.centre(), 0}});
      bitmap_.mark(m);
    }
    fixed_ = FixedTree(entries.begin(), entries.end());
    fixed_cells_.build([&](const auto& visit) {
      for (std::size_t k = 0; k < entries.size(); ++k)
        fixed_cells_.box_cells(fixed_box(k), [&](std::size_t cell) { visit(cell, static_cast<std::uint32_t>(k)); });
    });
    result_.labels.resize(p.labels.size());
  }

  LabelResult run() {
    std::vector<std::vector<Candidate>> near(p_.labels.size());
    std::vector<std::vector<unsigned>> hits(p_.labels.size());
    std::vector<std::size_t> free_count(p_.labels.size(), 0);
    for (std::size_t i = 0; i < p_.labels.size(); ++i) {
      near[i] = near_candidates(p_.labels[i]);
      for (const Candidate& c : near[i]) {
        hits[i].push_back(fixed_hits(c.box));
        if (hits[i].back() == kNone) ++free_count[i];
      }
    }
    // The labels with the fewest free places first, so that they get them;
    // those with none beside their node last. Ties in the order given.
    std::vector<std::size_t> order(p_.labels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const std::size_t fa = free_count[a] == 0 ? SIZE_MAX : free_count[a];
      const std::size_t fb = free_count[b] == 0 ? SIZE_MAX : free_count[b];
      return fa < fb;
    });
    for (const std::size_t i : order) place(i, near[i], hits[i]);
    for (const std::size_t i : order)
      if (result_.labels[i].how == Placement::OverPipe) repair(i);
    for (const PlacedLabel& l : result_.labels) {
      switch (l.how) {
        case Placement::Near: ++result_.stats.near; break;
        case Placement::Leader: ++result_.stats.leader; break;
        case Placement::OverPipe: ++result_.stats.over_pipe; break;
        case Placement::LeftOut: ++result_.stats.left_out; break;
      }
    }
    return std::move(result_);
  }

 private:
  void place(std::size_t i, const std::vector<Candidate>& near, const std::vector<unsigned>& hits) {
    const LabelSpec& l = p_.labels[i];
    for (std::size_t k = 0; k < near.size(); ++k)
      if (hits[k] == kNone && !taken(near[k].box)) return keep(i, Placement::Near, near[k].box);
    if (within_reach(i)) return;
    for (std::size_t k = 0; k < near.size(); ++k)
      if (hits[k] == kPipe && !taken(near[k].box)) return keep(i, Placement::OverPipe, near[k].box);
    (void)l;
  }

  // A label the greedy pass left over a pipe looks again close to its node
  // (kRepairReach), cell by cell and with the exact geometry instead of the
  // bitmap's 1.5 mm steps and wide margins: the first place that the greedy pass would have taken had it
  // seen it (no symbol, mark, pipe, label or leader; a leader past nothing)
  // becomes its place. Its box over the pipe stays in the tree, pointing to
  // the label, whose box is then the new one.
  void repair(std::size_t i) {
    const LabelSpec& l = p_.labels[i];
    const double cell = Bitmap::kCell, far = l.radius + kRepairReach;
    const int w = static_cast<int>(std::ceil(l.width / cell - 1e-9));
    const int h = static_cast<int>(std::ceil(l.height / cell - 1e-9));
    for (const auto& [dr, dc] : fine_offsets(w, h, far)) {
      const double x = l.anchor.x + dc * cell, y = l.anchor.y + dr * cell;
      const Box box{x, y, x + l.width, y + l.height};
      const double d = distance(l.anchor, box);
      if (d < l.radius + kTouch || d > far || !inside(box, p_.area)) continue;
      if (fixed_hits(box) != kNone || taken(box, i)) continue;
      if (d <= l.radius + kLeaderFrom) return keep(i, Placement::Near, box);
      const auto [from, to] = leader(l, box);
      if (!leader_clear(from, to, i)) continue;
      return keep(i, Placement::Leader, box, from, to);
    }
  }

  // Every top left corner of a w x h box within `far`, by the cell, nearest first.
  const std::vector<std::pair<int, int>>& fine_offsets(int w, int h, double far) {
    const auto key = std::tuple{w, h, static_cast<int>(std::lround(far * 100))};
    auto it = fine_.find(key);
    if (it != fine_.end()) return it->second;
    const double cell = Bitmap::kCell;
    const int reach = static_cast<int>(std::ceil(far / cell)) + 1;
    std::vector<std::tuple<double, int, int>> places;
    for (int dr = -reach - h; dr <= reach; ++dr)
      for (int dc = -reach - w; dc <= reach; ++dc) {
        const Box box{dc * cell, dr * cell, (dc + w) * cell, (dr + h) * cell};
        const double d = distance(Point{0, 0}, box);
        if (d <= far) places.emplace_back(d, dr, dc);
      }
    std::sort(places.begin(), places.end());
    std::vector<std::pair<int, int>> out;
    for (const auto& [d, dr, dc] : places) out.emplace_back(dr, dc);
    return fine_.emplace(key, std::move(out)).first->second;
  }

  // The nearest free place within reach, found on the bitmap: every cell of a
  // free window is unmarked, so nothing lies there.
  bool within_reach(std::size_t i) {
    const LabelSpec& l = p_.labels[i];
    const int w = static_cast<int>(std::ceil(l.width / Bitmap::kCell - 1e-9));
    const int h = static_cast<int>(std::ceil(l.height / Bitmap::kCell - 1e-9));
    const double far = l.radius + kReach;
    const int ac = bitmap_.col_of(l.anchor.x), ar = bitmap_.row_of(l.anchor.y);
    for (const auto& [dr, dc] : offsets(w, h, far)) {
      const int c = ac + dc, r = ar + dr;
      if (!bitmap_.free(c, r, w, h)) continue;
      const double x = bitmap_.x_of(c), y = bitmap_.y_of(r);
      const Box box{x, y, x + l.width, y + l.height};
      const double d = distance(l.anchor, box);
      if (d < l.radius || d > far || !inside(box, p_.area)) continue;
      if (d <= l.radius + kLeaderFrom) {
        keep(i, Placement::Near, box);
        return true;
      }
      const auto [from, to] = leader(l, box);
      if (!leader_clear(from, to, i)) continue;
      keep(i, Placement::Leader, box, from, to);
      return true;
    }
    return false;
  }

  // The places of a w x h box within `far` of a node, as (row, column) of its
  // top left cell from the node's cell, every third cell (1.5 mm), nearest first. Made
  // once for each size, for a node in the middle of its cell.
  const std::vector<std::pair<int, int>>& offsets(int w, int h, double far) {
    const auto key = std::tuple{w, h, static_cast<int>(std::lround(far * 100))};
    auto it = offsets_.find(key);
    if (it != offsets_.end()) return it->second;
    const double cell = Bitmap::kCell;
    const int reach = static_cast<int>(std::ceil(far / cell)) + 1;
    std::vector<std::tuple<double, int, int>> places;
    for (int dr = -reach - h; dr <= reach; dr += 3)
      for (int dc = -reach - w; dc <= reach; dc += 3) {
        const Box box{dc * cell - cell / 2, dr * cell - cell / 2, (dc + w) * cell - cell / 2, (dr + h) * cell - cell / 2};
        const double d = distance(Point{0, 0}, box);
        if (d <= far + cell) places.emplace_back(d, dr, dc);
      }
    std::sort(places.begin(), places.end());
    std::vector<std::pair<int, int>> out;
    for (const auto& [d, dr, dc] : places) out.emplace_back(dr, dc);
    return offsets_.emplace(key, std::move(out)).first->second;
  }

  static std::pair<Point, Point> leader(const LabelSpec& l, const Box& box) {
    const Point to{std::clamp(l.anchor.x, box.left, box.right), std::clamp(l.anchor.y, box.top, box.bottom)};
    const double d = std::hypot(to.x - l.anchor.x, to.y - l.anchor.y);
    const Point from{l.anchor.x + (to.x - l.anchor.x) / d * l.radius, l.anchor.y + (to.y - l.anchor.y) / d * l.radius};
    return {from, to};
  }

  // A leader passes no other symbol, mark or label.
  bool leader_clear(Point from, Point to, std::size_t own) const {
    const BBox q = bbox(box_of(from, to).grown(kLeaderHalfWidth));
    for (auto it = fixed_.qbegin(bgi::intersects(q)); it != fixed_.qend(); ++it) {
      const SymbolMark& s = it->second.symbol;
      if (s.radius == 0) {
        const Box m{bg::get<bg::min_corner, 0>(it->first), bg::get<bg::min_corner, 1>(it->first),
                    bg::get<bg::max_corner, 0>(it->first), bg::get<bg::max_corner, 1>(it->first)};
        if (distance(from, to, m) < kLeaderHalfWidth) return false;
        continue;
      }
      if (s.centre.x == p_.labels[own].anchor.x && s.centre.y == p_.labels[own].anchor.y) continue;
      if (point_segment_distance(s.centre, from, to) < s.radius + kLeaderHalfWidth) return false;
    }
    for (auto it = placed_.qbegin(bgi::intersects(q)); it != placed_.qend(); ++it) {
      const std::size_t id = it->second;
      if (id < p_.labels.size() && id != own && distance(from, to, result_.labels[id].box) < kLeaderHalfWidth) return false;
    }
    return true;
  }

  // What the box would cover of the fixed marks. Pipes are looked at only until
  // the first one: in a dense drawing a box meets hundreds of them.
  // A symbol or a mark ends the look: such a place is never taken; nor is one
  // outside the area, whatever it covers.
  unsigned fixed_hits(const Box& box) const {
    if (!inside(box, p_.area)) return kOutside;
    unsigned hits = kNone;
    fixed_cells_.any(box, [&](std::uint32_t k) {
      if (k >= p_.symbols.size()) {
        hits = overlap_closed(fixed_box(k), box) ? kMark : kNone;
      } else {
        const SymbolMark& s = p_.symbols[k];
        hits = distance(s.centre, box) < s.radius ? kSymbol : kNone;
      }
      return hits != kNone;
    });
    if (hits != kNone) return hits;
    const bool pipe = pipes_.any(box, [&](std::uint32_t k) {
      const PipeMark& m = p_.pipes[k];
      return overlap_closed(pipe_boxes_[k], box) && distance(m.a, m.b, box) < m.half_width;
    });
    return pipe ? kPipe : kNone;
  }

  // The box of fixed mark k: a symbol's square, or the mark itself.
  Box fixed_box(std::size_t k) const {
    if (k >= p_.symbols.size()) return p_.marks[k - p_.symbols.size()];
    const SymbolMark& s = p_.symbols[k];
    return Box{s.centre.x, s.centre.y, s.centre.x, s.centre.y}.grown(s.radius);
  }

  // Whether the boxes meet, edges included, as the R-tree's boxes do.
  static bool overlap_closed(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
  }

  // Whether a placed label or leader lies in the box, label `skip` aside.
  bool taken(const Box& box, std::size_t skip = SIZE_MAX) const {
    for (auto it = placed_.qbegin(bgi::intersects(bbox(box))); it != placed_.qend(); ++it) {
      const std::size_t id = it->second;
      if (id == skip) continue;
      if (id < p_.labels.size()) {
        if (overlap(result_.labels[id].box, box)) return true;
      } else {
        const PlacedLabel& o = result_.labels[id - p_.labels.size()];
        if (distance(o.leader_from, o.leader_to, box) < kLeaderHalfWidth) return true;
      }
    }
    return false;
  }

  void keep(std::size_t i, Placement how, const Box& box, Point from = {}, Point to = {}) {
    PlacedLabel& l = result_.labels[i];
    l.how = how;
    l.box = box;
    l.quadrant = quadrant_of(box, p_.labels[i].anchor);
    placed_.insert({bbox(box), static_cast<std::uint32_t>(i)});
    bitmap_.mark(box);
    if (how == Placement::Leader) {
      l.leader_from = from;
      l.leader_to = to;
      placed_.insert({bbox(box_of(from, to).grown(kLeaderHalfWidth)), static_cast<std::uint32_t>(p_.labels.size() + i)});
      bitmap_.mark(from, to, kLeaderHalfWidth);
    }
  }

  static constexpr double kRepairReach = 4;  // mm: where the second look pays

  const LabelProblem& p_;
  Bitmap bitmap_;
  CellIndex pipes_;        // pipes, by index into the problem's
  std::vector<Box> pipe_boxes_;  // around each pipe's stroke
  CellIndex fixed_cells_;  // symbols, then marks, by index (symbols first)
  FixedTree fixed_;        // the same, for leaders that reach outside the area
  Tree placed_;       // labels (by index) and leaders (index + labels)
  LabelResult result_;
  std::map<std::tuple<int, int, int>, std::vector<std::pair<int, int>>> offsets_, fine_;
};

}  // namespace

int quadrant_of(const Box& box, Point at) {
  const bool right = box.left >= at.x, left = box.right <= at.x;
  const bool up = box.bottom <= at.y, down = box.top >= at.y;
  if (right && up) return 1;
  if (left && up) return 2;
  if (left && down) return 3;
  if (right && down) return 4;
  return 0;
}

LabelResult place_labels(const LabelProblem& problem) { return Engine(problem).run(); }

}  // namespace schemview
