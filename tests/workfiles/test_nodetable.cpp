// The node table with its first-record-wins look-up, the diameter classes
// and the extents of the header line.
#include <gtest/gtest.h>

#include <vector>

#include "workfiles/columns.hpp"
#include "workfiles/diameter.hpp"
#include "workfiles/nodetable.hpp"

namespace workfiles {
namespace {

TEST(Diameter, DiameterClasses) {
  const std::vector<std::pair<int, int>> cases = {
      {-5, 40},  {0, 40},    {39, 40},   {49, 40},   {50, 50},   {59, 50},   {60, 65},   {64, 65},
      {65, 65},  {79, 65},   {80, 80},   {99, 80},   {100, 100}, {108, 100}, {124, 100}, {125, 125},
      {150, 150}, {199, 150}, {200, 200}, {250, 250}, {300, 300}, {349, 300}, {350, 350}, {400, 400},
      {499, 400}, {500, 500}, {599, 500}, {600, 600}, {32767, 600}, {-32768, 40},
  };
  for (const auto& [diam, klass] : cases) EXPECT_EQ(diamgost(static_cast<std::int16_t>(diam)), klass) << diam;
}

TEST(NodeTable, FirstRecordWithANumberWins) {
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

TEST(Extents, ExtentsStartOutsideAndTakeEveryNode) {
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
}  // namespace workfiles
