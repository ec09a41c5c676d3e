#include "workfiles/diameter.hpp"

#include <algorithm>

namespace workfiles {

namespace {

constexpr std::int16_t class_by_rows(int diam) {
  for (const auto& [bound, klass] : kDiameterClasses)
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

}  // namespace workfiles
