#include "geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace schemgeo {

void NodeTable::build_index() {
  found_.clear();
  if (nuzl() == 0) return;
  const auto [low, high] = std::minmax_element(records_.begin() + 1, records_.end(),
                                               [](const strkoord& a, const strkoord& b) { return a.nn < b.nn; });
  lowest_ = low->nn;
  found_.resize(static_cast<std::size_t>(high->nn - lowest_) + 1);
  for (int n = nuzl(); n >= 1; --n) {
    FoundNode& entry = found_[static_cast<std::size_t>(records_[static_cast<std::size_t>(n)].nn - lowest_)];
    entry.node = records_[static_cast<std::size_t>(n)];
    entry.record = static_cast<std::int16_t>(n);
  }
}

const strkoord& NodeTable::node(int n) const {
  const strkoord& record = records_[static_cast<std::size_t>(n)];
  const FoundNode& entry = found_[static_cast<std::size_t>(record.nn - lowest_)];
  return entry.record == n ? entry.node : record;
}

void Extents::take_node(const strkoord& node) {
  const auto x = static_cast<float>(node.xx);
  const auto y = static_cast<float>(node.yy);
  if (x < minx) minx = x;
  if (x > maxx) maxx = x;
  if (y < miny) miny = y;
  if (y > maxy) maxy = y;
}

void Extents::take_length(float length) {
  if (length < minluch) minluch = length;
  if (length > maxluch) maxluch = length;
}

void naprav(strkoord& a, strkoord& b, float x1, float y1, float x2, float y2) {
  // Quadrant codes: 1 greater x greater y, 8 smaller x greater y,
  // 64 smaller x smaller y, 512 greater x smaller y.
  std::uint16_t to_a = 0, to_b = 0;
  if (x1 < x2 && y1 < y2) {
    to_a = 1, to_b = 64;
  } else if (x1 < x2 && y1 > y2) {
    to_a = 512, to_b = 8;
  } else if (x1 > x2 && y1 < y2) {
    to_a = 8, to_b = 512;
  } else if (x1 > x2 && y1 > y2) {
    to_a = 64, to_b = 1;
  }
  a.naprav = static_cast<std::uint16_t>(a.naprav + to_a);
  b.naprav = static_cast<std::uint16_t>(b.naprav + to_b);
}

float luch(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x1) - static_cast<double>(x2);
  const double dy = static_cast<double>(y1) - static_cast<double>(y2);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

namespace {

// {upper bound, class}: the first row whose bound the diameter lies below.
constexpr std::array<std::pair<int, std::int16_t>, 13> kClasses = {{
    {50, 40}, {60, 50}, {80, 65}, {100, 80}, {125, 100}, {150, 125}, {200, 150},
    {250, 200}, {300, 250}, {350, 300}, {400, 350}, {500, 400}, {600, 500},
}};
constexpr std::int16_t kLargestClass = 600;

constexpr std::int16_t class_by_rows(int diam) {
  for (const auto& [bound, klass] : kClasses)
    if (diam < bound) return klass;
  return kLargestClass;
}

// Every diameter below 0 has the class of -1, every one from 600 on that of
// 600: the class of each diameter between, looked up in one step (a million
// section lines of mixed diameters left the row search's branch guessing).
constexpr int kFirstDiam = -1, kLastDiam = 600;
constexpr auto kClassOf = [] {
  std::array<std::int16_t, kLastDiam - kFirstDiam + 1> table{};
  for (int d = kFirstDiam; d <= kLastDiam; ++d) table[static_cast<std::size_t>(d - kFirstDiam)] = class_by_rows(d);
  return table;
}();

}  // namespace

std::int16_t diamgost(std::int16_t diam) {
  return kClassOf[static_cast<std::size_t>(std::clamp<int>(diam, kFirstDiam, kLastDiam) - kFirstDiam)];
}

int free_quadrant(std::uint16_t code) {
  int digit = 1;
  while (digit <= 4 && code % 8 != 0) {
    code = static_cast<std::uint16_t>(code / 8);
    ++digit;
  }
  return digit > 4 ? 0 : digit;
}

}  // namespace schemgeo
