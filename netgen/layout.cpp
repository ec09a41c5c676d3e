#include "netgen/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <string>
#include <utility>

#include "netgen/names.hpp"

namespace netgen {

namespace {

// Streets 50 m apart in the centre, the blocks growing towards the edge of town.
constexpr double kCentreSpacing = 50.0;
constexpr double kSpacingGrowth = 2.5;  // blocks at the edge of town (1 + growth) times the centre's
constexpr double kCentreRadius = 0.38;  // of the town's radius: the old centre district
constexpr long kMinCoord = -9999;
constexpr long kMaxCoord = 32767;
constexpr double kCoordSpan = 41000.0;  // of the 42766 units the coordinates hold

double uniform(SplitMix64& rng) { return static_cast<double>(rng.next() >> 11) * 0x1.0p-53; }

// Metres in the range [lo, hi] in steps of 0.1 m.
double metres(SplitMix64& rng, long lo_dm, long hi_dm) { return static_cast<double>(rng.between(lo_dm, hi_dm)) / 10.0; }

struct Counts {
  long sources = 0;
  long street = 0;
  long valves = 0;
  long service = 0;
};

Counts split(long n) {
  Counts c;
  c.sources = std::min(n, n < 300 ? 1L : n < 1500 ? 2L : n < 4000 ? 3L : 4L);
  const long rest = n - c.sources;
  c.street = rest == 0 ? 0 : std::max(1L, rest * 45 / 100);
  c.valves = std::min(rest - c.street, n >= 20 ? std::max(1L, n / 200) : 0L);
  c.service = rest - c.street - c.valves;
  return c;
}

// A street node's place in the grid, for its address.
struct Cell {
  long i = 0;
  long j = 0;
};

class Builder {
 public:
  Builder(long n, double load_factor, SplitMix64& rng) : counts_(split(n)), load_factor_(load_factor), rng_(rng) {}

  Draft build() {
    d_.nodes.resize(static_cast<std::size_t>(counts_.sources));
    d_.node_district.resize(d_.nodes.size(), kCentre);
    pos_.resize(d_.nodes.size());
    streets();
    scale();
    connect_streets();
    stations();
    valves();
    service_lines();
    big_consumers();
    return std::move(d_);
  }

 private:
  std::size_t add_node(double px, double py, int district, std::string name = {}) {
    pos_.push_back({px, py});
    Node node;
    node.name = std::move(name);
    d_.nodes.push_back(std::move(node));
    d_.node_district.push_back(district);
    return d_.nodes.size() - 1;
  }

  // The grid stretched away from the centre: the blocks grow with the
  // distance, in every direction alike; a factor on the plain grid's place.
  double stretch(long i, long j) const {
    const double r = std::sqrt(static_cast<double>(i * i + j * j));
    return 1 + kSpacingGrowth * r / static_cast<double>(half_);
  }

  // The street nodes: grid crossings, jittered, grown from the centre out,
  // the crossing with the smallest ragged radius next to those taken first;
  // so the town's edge is not a circle and the streets hold together.
  void streets() {
    const long want = counts_.street;
    half_ = 2;
    while ((2 * half_ - 3) * (2 * half_ - 3) * 6 < want * 10) ++half_;
    const long side = 2 * half_ + 1;
    struct Crossing {
      double key, x, y;
    };
    std::vector<Crossing> crossings;
    crossings.reserve(static_cast<std::size_t>(side * side));
    for (long i = -half_; i <= half_; ++i)
      for (long j = -half_; j <= half_; ++j) {
        const double f = stretch(i, j) * kCentreSpacing;
        const double x = f * (static_cast<double>(i) + 0.36 * (uniform(rng_) - 0.5));
        const double y = f * (static_cast<double>(j) + 0.36 * (uniform(rng_) - 0.5));
        const double ragged = 1 + 0.3 * uniform(rng_);
        crossings.push_back({std::sqrt(x * x + y * y) * ragged, x, y});
      }
    grid_.assign(static_cast<std::size_t>(side * side), kNone);
    first_street_ = d_.nodes.size();
    // (key, cell): a total order, so every library takes the same crossings.
    using Item = std::pair<double, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> front;
    std::vector<bool> queued(crossings.size(), false);
    const auto offer = [&](long i, long j) {
      if (std::abs(i) > half_ || std::abs(j) > half_) return;
      const std::size_t cell = cell_index(i, j);
      if (queued[cell]) return;
      queued[cell] = true;
      front.push({crossings[cell].key, cell});
    };
    offer(0, 0);
    while (static_cast<long>(d_.nodes.size() - first_street_) < want && !front.empty()) {
      const std::size_t cell = front.top().second;
      front.pop();
      const Crossing& c = crossings[cell];
      const long i = static_cast<long>(cell) / side - half_, j = static_cast<long>(cell) % side - half_;
      radius_ = std::max(radius_, std::sqrt(c.x * c.x + c.y * c.y));
      grid_[cell] = add_node(c.x, c.y, kCentre);
      cells_.push_back({i, j});
      offer(i + 1, j), offer(i - 1, j), offer(i, j + 1), offer(i, j - 1);
    }
    for (std::size_t id = first_street_; id < d_.nodes.size(); ++id) {
      d_.node_district[id] = district_of(pos_[id].first, pos_[id].second);
      const Cell& c = cells_[id - first_street_];
      if (rng_.chance(120))
        d_.nodes[id].name = std::string(row_street(row_of(c))) + " / " + std::string(column_street(column_of(c)));
    }
  }

  std::size_t cell_index(long i, long j) const {
    return static_cast<std::size_t>((i + half_) * (2 * half_ + 1) + (j + half_));
  }
  std::size_t row_of(const Cell& c) const { return static_cast<std::size_t>(c.j + half_); }
  std::size_t column_of(const Cell& c) const { return static_cast<std::size_t>(c.i + half_); }

  int district_of(double x, double y) const {
    if (std::sqrt(x * x + y * y) < kCentreRadius * radius_) return kCentre;
    if (std::abs(x) >= std::abs(y)) return x > 0 ? kEast : kWest;
    return y > 0 ? kNorth : kSouth;
  }

  // The drawing scale: at least a metre a unit, more when the town would not
  // fit the coordinate range with its stations and service lines.
  void scale() {
    const double extent = 2 * (radius_ * 1.1 + 600.0);
    d_.metres_per_unit = std::max(1.0, std::ceil(extent / kCoordSpan * 2) / 2);
  }

  int unit_x(double px) const { return to_unit(px, (kMinCoord + kMaxCoord) / 2); }
  int unit_y(double py) const { return to_unit(py, (kMinCoord + kMaxCoord) / 2); }
  int to_unit(double p, long centre) const {
    const long u = centre + std::lround(p / d_.metres_per_unit);
    return static_cast<int>(std::clamp(u, kMinCoord, kMaxCoord));
  }
  void place(std::size_t id) {
    d_.nodes[id].x = unit_x(pos_[id].first);
    d_.nodes[id].y = unit_y(pos_[id].second);
  }

  // A pipe's length: the drawing distance at the scale, with the detour a
  // pipe makes round what lies in its way; never below 0.3 m.
  double length(std::size_t a, std::size_t b) {
    const double dx = d_.nodes[a].x - d_.nodes[b].x;
    const double dy = d_.nodes[a].y - d_.nodes[b].y;
    const double detour = 1.02 + 0.1 * uniform(rng_);
    const double m = std::sqrt(dx * dx + dy * dy) * d_.metres_per_unit * detour;
    return std::max(0.3, std::round(m * 10) / 10);
  }

  void add_edge(std::size_t a, std::size_t b, Role role, double len = 0) {
    d_.edges.push_back({a, b, len > 0 ? len : length(a, b), role, d_.node_district[b]});
  }

  std::size_t find(std::size_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }

  // The grid's streets: a spanning tree in random order, then most of the
  // other blocks' sides in the centre and fewer outside (the rings).
  void connect_streets() {
    for (std::size_t id = 0; id < d_.nodes.size(); ++id)
      if (id >= first_street_) place(id);
    struct Side {
      std::uint64_t key;
      std::size_t a, b;
    };
    std::vector<Side> sides;
    for (std::size_t id = first_street_; id < d_.nodes.size(); ++id) {
      const Cell& c = cells_[id - first_street_];
      for (const auto& [di, dj] : {std::pair{1L, 0L}, std::pair{0L, 1L}}) {
        if (std::abs(c.i + di) > half_ || std::abs(c.j + dj) > half_) continue;
        const std::size_t other = grid_[cell_index(c.i + di, c.j + dj)];
        if (other != kNone) sides.push_back({rng_.next(), id, other});
      }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
      return x.key != y.key ? x.key < y.key : (x.a != y.a ? x.a < y.a : x.b < y.b);
    });
    parent_.resize(d_.nodes.size());
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    std::vector<Side> rest;
    for (const Side& s : sides) {
      const std::size_t ra = find(s.a), rb = find(s.b);
      if (ra != rb) {
        parent_[ra] = rb;
        add_edge(s.a, s.b, Role::Street);
      } else {
        rest.push_back(s);
      }
    }
    for (const Side& s : rest) {
      const double rn = std::sqrt(pos_[s.a].first * pos_[s.a].first + pos_[s.a].second * pos_[s.a].second) / radius_;
      const double keep = std::max(0.25, 0.9 - 0.6 * rn);
      if (uniform(rng_) < keep) add_edge(s.a, s.b, Role::Street);
    }
  }

  // Gas-regulating stations at the edge of town, on opposite sides first,
  // each feeding the outermost street node of its side through a main.
  void stations() {
    constexpr std::array<std::pair<double, double>, 4> kSides = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (std::size_t s = 0; s < static_cast<std::size_t>(counts_.sources); ++s) {
      const auto [ux, uy] = kSides[s % kSides.size()];
      std::size_t edge_node = kNone;
      double best = 0;
      for (std::size_t id = first_street_; id < d_.nodes.size(); ++id) {
        const double along = pos_[id].first * ux + pos_[id].second * uy;
        const double across = std::abs(pos_[id].first * uy - pos_[id].second * ux);
        const double score = along - 0.5 * across;
        if (edge_node == kNone || score > best) best = score, edge_node = id;
      }
      const double out = metres(rng_, 2500, 4000);
      const double px = edge_node == kNone ? 0 : pos_[edge_node].first + ux * out;
      const double py = edge_node == kNone ? 0 : pos_[edge_node].second + uy * out;
      pos_[s] = {px, py};
      d_.nodes[s].name = "ГРП-" + std::to_string(s + 1);
      d_.node_district[s] = edge_node == kNone ? kCentre : d_.node_district[edge_node];
      d_.nodes[s].x = unit_x(px);
      d_.nodes[s].y = unit_y(py);
      d_.sources.push_back(s);
      if (edge_node != kNone) add_edge(s, edge_node, Role::Feeder);
    }
  }

  std::size_t random_street() {
    return first_street_ + static_cast<std::size_t>(rng_.below(static_cast<std::uint64_t>(counts_.street)));
  }

  // Valve nodes on the very coordinates of a street node, joined to it by a
  // metre or so of pipe; each then feeds a service line.
  void valves() {
    for (long v = 0; v < counts_.valves; ++v) {
      const std::size_t at = random_street();
      const std::size_t id = add_node(pos_[at].first, pos_[at].second, d_.node_district[at],
                                      "Задвижка №" + std::to_string(v + 1));
      d_.nodes[id].x = d_.nodes[at].x;
      d_.nodes[id].y = d_.nodes[at].y;
      add_edge(at, id, Role::Valve, metres(rng_, 5, 15));
      valve_street_.push_back({id, at});
    }
  }

  // The street a service line leaves, and the next house number on it.
  std::string address(std::size_t street_node) {
    const Cell& c = cells_[street_node - first_street_];
    const bool row = rng_.chance(500);
    const std::size_t k = row ? row_of(c) : column_of(c);
    std::vector<int>& numbers = row ? row_houses_ : column_houses_;
    if (numbers.size() <= k) numbers.resize(k + 1, 0);
    numbers[k] += 1 + static_cast<int>(rng_.below(2));
    return std::string(row ? row_street(k) : column_street(k)) + " " + std::to_string(numbers[k]);
  }

  // Dead-end service lines into the blocks: one to three pipes from a street
  // node (or a valve), the house at the end with its consumers. Every 80th
  // line starts a unit or two from its node, nearly on it.
  void service_lines() {
    long budget = counts_.service;
    std::size_t line = 0;
    while (budget > 0) {
      std::size_t from, street;
      if (line < valve_street_.size()) {
        from = valve_street_[line].first;
        street = valve_street_[line].second;
      } else {
        from = street = random_street();
      }
      const long pipes = std::min(budget, 1 + static_cast<long>(rng_.below(3)));
      budget -= pipes;
      const bool centre = d_.node_district[street] == kCentre;
      const int dir = static_cast<int>(rng_.below(4));
      const double ux = dir == 0 ? 1 : dir == 1 ? -1 : 0, uy = dir == 2 ? 1 : dir == 3 ? -1 : 0;
      for (long k = 0; k < pipes; ++k) {
        const bool near = k == 0 && line % 80 == 0;
        const double step = near ? d_.metres_per_unit * static_cast<double>(rng_.between(1, 2))
                                 : centre ? metres(rng_, 100, 300) : metres(rng_, 200, 600);
        const double side = near ? 0 : step * 0.3 * (uniform(rng_) - 0.5);
        const double px = pos_[from].first + ux * step + uy * side;
        const double py = pos_[from].second + uy * step + ux * side;
        const std::size_t id = add_node(px, py, d_.node_district[street]);
        place(id);
        if (d_.nodes[id].x == d_.nodes[from].x && d_.nodes[id].y == d_.nodes[from].y)
          d_.nodes[id].x += d_.nodes[id].x < kMaxCoord ? 1 : -1;  // nearly, not exactly, on it
        add_edge(from, id, Role::Service);
        from = id;
      }
      house(from, address(street));
      ++line;
    }
  }

  void consumer(std::size_t node, double load, std::string name) {
    Consumer c;
    c.number = static_cast<long>(d_.consumers.size()) + 1;
    c.node = node;
    c.load_m3_h = load * load_factor_;
    c.name = std::move(name);
    d_.consumers.push_back(std::move(c));
  }

  void house(std::size_t node, std::string addr) {
    d_.nodes[node].name = addr;
    const long count = rng_.chance(250) ? 2 + static_cast<long>(rng_.below(2)) : 1;
    for (long k = 0; k < count; ++k)
      consumer(node, static_cast<double>(rng_.between(80, 250)) / 100.0,
               std::string(house_consumer(static_cast<std::size_t>(k))) + ", " + addr);
  }

  // Boiler houses on a few street nodes; one at least when nothing else
  // takes gas, so that every network carries a flow.
  void big_consumers() {
    long count = 0;
    for (std::size_t id = first_street_; id < first_street_ + static_cast<std::size_t>(counts_.street); ++id)
      if (rng_.chance(15)) consumer(id, static_cast<double>(rng_.between(1500, 8000)) / 100.0,
                                    "Котельная №" + std::to_string(++count));
    if (d_.consumers.empty() && d_.nodes.size() > 1) consumer(d_.nodes.size() - 1, 1.5, "Жилой дом");
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  Counts counts_;
  double load_factor_;
  SplitMix64& rng_;
  Draft d_;
  std::vector<std::pair<double, double>> pos_;  // metres from the centre, per node
  std::vector<std::size_t> grid_;
  std::vector<Cell> cells_;
  std::vector<std::size_t> parent_;
  std::vector<std::pair<std::size_t, std::size_t>> valve_street_;
  std::vector<int> row_houses_, column_houses_;
  std::size_t first_street_ = 0;
  long half_ = 2;
  double radius_ = 1.0;
};

}  // namespace

Draft lay_out(long nodes, double load_factor, SplitMix64& rng) { return Builder(nodes, load_factor, rng).build(); }

}  // namespace netgen
