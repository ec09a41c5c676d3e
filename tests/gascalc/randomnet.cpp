/*
 * Builds a random connected gas network: a grid of streets first, then parallel pipes, then
 * outskirts hung on nodes that already exist, and sources last. Every random choice draws from one
 * seeded generator, so adding, removing or moving a draw changes everything drawn after it for the
 * same seed.
 */
#include "randomnet.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace gascalc::test {
namespace {

// The coordinates x and y run parallel to net.nodes, so nodes must be added through node(), which
// extends all three.
struct Builder {
  Network net;
  std::mt19937_64 rng;
  std::vector<double> x, y;

  // Returns the node's index, which section() expects; its id is one higher.
  int node(double px, double py, double load) {
    net.nodes.push_back({static_cast<std::int64_t>(net.nodes.size() + 1), load});
    x.push_back(px), y.push_back(py);
    return static_cast<int>(net.nodes.size() - 1);
  }
  void section(int a, int b, double d_cm, double rough_cm) {
    // The 0.1 m floor gives coincident nodes a section of positive length.
    const double len = std::max(0.1, std::hypot(x[a] - x[b], y[a] - y[b]));
    net.sections.push_back({static_cast<std::int64_t>(net.sections.size() + 1),
                            net.nodes[a].id, net.nodes[b].id, len, d_cm, rough_cm});
  }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); }
  bool chance(double p) { return uniform(0, 1) < p; }
};

}  // namespace

Network random_city(const CityShape& shape) {
  Builder b;
  b.rng.seed(shape.seed);
  b.net.category = shape.category;
  const bool low = shape.category == Category::low;
  const double steel = 0.01, pe = 0.0007;
  const double mains[] = {15.0, 20.0, 30.0, 40.0, 50.0};
  const double streets[] = {5.0, 8.2, 10.0, 15.0};
  const double services[] = {2.7, 4.0, 5.0};
  const double load_hi = (low ? 3.0 : 40.0) * shape.load_scale;

  // Centre: a jittered grid, some streets missing, some diagonals.
  const int centre = std::max(4, shape.nodes / 3);
  // With 300 nodes the centre gets 100, a 10 by 10 grid. The grid has at least four nodes, even
  // when fewer are asked for.
  const int side = std::max(2, static_cast<int>(std::sqrt(centre)));
  std::vector<int> grid(side * side);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      grid[r * side + c] = b.node(c * 80 + b.uniform(-20, 20), r * 80 + b.uniform(-20, 20),
                                  b.chance(0.7) ? b.uniform(0, load_hi) : 0);
  const auto street = [&](int a, int c, bool main) {
    const double d = main ? mains[b.rng() % 5] : streets[b.rng() % 4];
    b.section(a, c, d, b.chance(0.3) ? pe : steel);
  };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const int i = grid[r * side + c];
      const bool main = r == side / 2 || c == side / 2;
      // every column and the first row always join, so the grid stays connected
      if (c + 1 < side && (r == 0 || b.chance(0.7))) street(i, grid[r * side + c + 1], main);
      if (r + 1 < side) street(i, grid[(r + 1) * side + c], main);
      if (r + 1 < side && c + 1 < side && b.chance(0.05))
        street(i, grid[(r + 1) * side + c + 1], false);
    }
  // Parallel pipes on some streets.
  const std::size_t streets_made = b.net.sections.size();
  // The bound is fixed beforehand, so added pipes are not themselves doubled.
  for (std::size_t j = 0; j < streets_made; ++j)
    if (b.chance(0.03)) {
      // Taken by value, because the push_back below may move the vector's storage. The twin keeps
      // the ends, length and roughness.
      Section s = b.net.sections[j];
      s.id = static_cast<std::int64_t>(b.net.sections.size() + 1);
      s.inner_diameter_cm = streets[b.rng() % 4];
      b.net.sections.push_back(s);
    }
  // Outskirts: trees grown from random nodes, longer and thinner sections;
  // now and then a coincident node on a 0.1 m section.
  while (static_cast<int>(b.net.nodes.size()) < shape.nodes) {
    // Picked before the new node exists, so each addition joins the connected part.
    const int from = static_cast<int>(b.rng() % b.net.nodes.size());
    const bool coincident = b.chance(0.05);
    const double dist = coincident ? 0 : b.uniform(30, 400);
    const double angle = b.uniform(0, 6.2832);
    const int to = b.node(b.x[from] + dist * std::cos(angle), b.y[from] + dist * std::sin(angle),
                          b.chance(0.8) ? b.uniform(0, load_hi) : 0);
    b.section(from, to, coincident ? streets[b.rng() % 4] : services[b.rng() % 3],
              b.chance(0.5) ? pe : steel);
    if (b.chance(0.02)) {  // an outskirt ring closes back
      const int other = static_cast<int>(b.rng() % b.net.nodes.size());
      // The draw can hit the new node itself, which would make a self-loop.
      if (other != to) b.section(to, other, services[b.rng() % 3], steel);
    }
  }
  // Sources on the centre's main: one to three, nearly the same pressure.
  const int sources = 1 + static_cast<int>(b.rng() % 3);
  const double p = low ? 3.0 : shape.category == Category::medium ? 300.0 : 600.0;
  for (int k = 0; k < sources; ++k) {
    // Spreads sources along the middle row: side 10 gives columns 0, 3 and 6.
    const int i = grid[(side / 2) * side + (k * side / 3) % side];
    // On a small grid columns repeat: side 2 gives 0, 0 and 1. The repeat is skipped, as its
    // different pressure would conflict on one node.
    if (std::any_of(b.net.sources.begin(), b.net.sources.end(),
                    [&](const Source& s) { return s.node == b.net.nodes[i].id; }))
      continue;
    // Low pressure gives 3.0, 2.94 and 2.88.
    b.net.sources.push_back({b.net.nodes[i].id, p * (1 - 0.02 * k)});
  }
  return b.net;
}

}  // namespace gascalc::test
