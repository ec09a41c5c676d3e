// Direction codes, free quadrants and section lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry.hpp"

namespace schemgeo {
namespace {

TEST(Geometry, FreeQuadrantIsTheFirstOctalDigitThatIsZero) {
  const std::vector<std::pair<int, int>> cases = {
      {0, 1}, {1, 2}, {8, 1}, {9, 3}, {73, 4}, {520, 1}, {585, 0},
      {7, 2}, {64, 1}, {511, 4}, {4095, 0},
      {32768, 1},   // 64 sections into quadrant 4: all four low digits are 0
      {32769, 2},   // ... and one more into quadrant 1
      {65535, 0},
  };
  for (const auto& [code, digit] : cases) EXPECT_EQ(free_quadrant(static_cast<std::uint16_t>(code)), digit) << code;
}

TEST(Geometry, DirectionCodesByQuadrant) {
  struct Case {
    float x2, y2;
    int to_a, to_b;
  };
  // Node a at (10, 10), node b around it.
  const std::vector<Case> cases = {
      {30, 20, 1, 64}, {30, 0, 512, 8}, {0, 20, 8, 512}, {0, 0, 64, 1},
      {10, 20, 0, 0},  {30, 10, 0, 0},  {10, 10, 0, 0},
  };
  for (const auto& c : cases) {
    strkoord a, b;
    naprav(a, b, 10, 10, c.x2, c.y2);
    EXPECT_EQ(a.naprav, c.to_a) << c.x2 << "," << c.y2;
    EXPECT_EQ(b.naprav, c.to_b) << c.x2 << "," << c.y2;
  }
  strkoord a, b;
  for (int k = 0; k < 8; ++k) naprav(a, b, 0, 0, 5, 5);  // eight into quadrant 1 carry into digit 2
  EXPECT_EQ(a.naprav, 8);
  EXPECT_EQ(free_quadrant(a.naprav), 1);
}

TEST(Geometry, LengthsInDoublePrecision) {
  EXPECT_FLOAT_EQ(luch(10, 10, 30, 20), 22.36068F);
  EXPECT_EQ(luch(3, 3, 3, 3), 0.0F);
  // The squares exceed float's exact integers; the double sum keeps the root exact.
  EXPECT_EQ(luch(-9999, -9999, 32767, 32767), static_cast<float>(std::sqrt(2.0 * 42766.0 * 42766.0)));
}

}  // namespace
}  // namespace schemgeo
