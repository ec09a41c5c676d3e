// Diameter classes, direction codes, free quadrants and node lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry.hpp"

namespace schemgeo {
namespace {

TEST(Geometry, DiameterClasses) {
  const std::vector<std::pair<int, int>> cases = {
      {-5, 40},  {0, 40},    {39, 40},   {49, 40},   {50, 50},   {59, 50},   {60, 65},   {64, 65},
      {65, 65},  {79, 65},   {80, 80},   {99, 80},   {100, 100}, {108, 100}, {124, 100}, {125, 125},
      {150, 150}, {199, 150}, {200, 200}, {250, 250}, {300, 300}, {349, 300}, {350, 350}, {400, 400},
      {499, 400}, {500, 500}, {599, 500}, {600, 600}, {32767, 600}, {-32768, 40},
  };
  for (const auto& [diam, klass] : cases) EXPECT_EQ(diamgost(static_cast<std::int16_t>(diam)), klass) << diam;
}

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

TEST(Geometry, FirstRecordWithANumberWins) {
  NodeTable koord(4);
  koord[1].nn = 7;
  koord[2].nn = 3;
  koord[3].nn = 7;
  // record 4 never read: number 0
  koord.build_index();
  const auto record = [&koord](int nn) {
    const FoundNode* found = koord.find(static_cast<std::int16_t>(nn));
    return found == nullptr ? 0 : static_cast<int>(found->record);
  };
  EXPECT_EQ(record(7), 1);
  EXPECT_EQ(record(3), 2);
  EXPECT_EQ(record(0), 4);
  for (const int nn : {5, 1, 2, 4, 6, 8, -1, 9999, 32767, -32768}) EXPECT_EQ(record(nn), 0) << nn;
  // What the sections give a found node is the first record's; the later
  // record with its number keeps its own.
  koord.find(7)->node.dav = 2.5F;
  koord.find(7)->node.naprav = 9;
  EXPECT_EQ(koord.node(1).dav, 2.5F);
  EXPECT_EQ(koord.node(1).naprav, 9);
  EXPECT_EQ(koord.node(3).dav, 0.0F);
  EXPECT_EQ(koord.node(3).naprav, 0);
  EXPECT_EQ(koord.node(2).nn, 3);
  NodeTable empty(0);
  empty.build_index();
  EXPECT_EQ(empty.find(0), nullptr);
  // Numbers at both ends of 16 bits.
  NodeTable wide(3);
  wide[1].nn = 32767;
  wide[2].nn = -32768;
  wide[3].nn = 32767;
  wide.build_index();
  EXPECT_EQ(wide.find(32767)->record, 1);
  EXPECT_EQ(wide.find(-32768)->record, 2);
  EXPECT_EQ(wide.find(0), nullptr);
}

TEST(Geometry, ExtentsStartOutsideAndTakeEveryNode) {
  Extents e;
  EXPECT_EQ(e.minx, 9999.0F);
  EXPECT_EQ(e.maxluch, -9999.0F);
  strkoord n;
  n.xx = -5;
  n.yy = 12;
  e.take_node(n);
  e.take_node(strkoord{});
  EXPECT_EQ(e.minx, -5.0F);
  EXPECT_EQ(e.maxx, 0.0F);
  EXPECT_EQ(e.miny, 0.0F);
  EXPECT_EQ(e.maxy, 12.0F);
}

}  // namespace
}  // namespace schemgeo
