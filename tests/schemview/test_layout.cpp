// Label placement on the sheet: in schemgeo's quadrant, clear of pipes,
// circles and other labels, on the sample network and on crowded corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "layout.hpp"
#include "viewkit.hpp"

namespace {

using schemview::Box;
using schemview::Layout;
using schemview::Point;
using testkit::ScratchDir;

Layout laid_out(const std::filesystem::path& dir) {
  dosrt::Runtime rt({.dir = dir});
  const auto loaded = schemview::load_network(rt);
  EXPECT_TRUE(loaded.network) << loaded.error;
  EXPECT_EQ(schemview::cannot_draw(*loaded.network), "");
  return schemview::lay_out(*loaded.network);
}

double point_distance(Point p, const Box& b) { return schemview::distance(p, p, b); }

bool in_quadrant(const Box& b, Point c, int q) {
  const bool right = q == 1 || q == 4, up = q == 1 || q == 2;
  return (right ? b.left >= c.x : b.right <= c.x) && (up ? b.bottom <= c.y : b.top >= c.y);
}

bool overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class SampleLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    dir_->copy_from(viewkit::sample_dir());
    ASSERT_EQ(viewkit::schemgeo_in(dir_->path()), 0);
    layout_ = new Layout(laid_out(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete layout_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static Layout* layout_;
};
ScratchDir* SampleLayout::dir_ = nullptr;
Layout* SampleLayout::layout_ = nullptr;

TEST_F(SampleLayout, LabelsWithAFreeQuadrantStandInItClearOfEveryPipe) {
  for (const auto& n : layout_->nodes) {
    if (n.digit == 0) continue;
    EXPECT_EQ(n.label.quadrant, n.digit) << "node " << n.number;
    EXPECT_TRUE(in_quadrant(n.label.box, n.centre, n.digit)) << "node " << n.number;
    for (const auto& s : layout_->sections)
      EXPECT_GE(schemview::distance(s.a, s.b, n.label.box), s.width / 2)
          << "the label of node " << n.number << " lies on the section of TALVO.WK2 line " << s.line;
  }
}

TEST_F(SampleLayout, NoLabelCoversAnotherNodeOrLabel) {
  const auto& nodes = layout_->nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_TRUE(nodes[i].label.clear) << "node " << nodes[i].number;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      if (i == j) continue;
      EXPECT_GE(point_distance(nodes[j].centre, nodes[i].label.box), schemview::Sheet::kNodeRadius)
          << "the label of node " << nodes[i].number << " covers node " << nodes[j].number;
      if (j > i) {
        EXPECT_FALSE(overlap(nodes[i].label.box, nodes[j].label.box))
            << "labels of nodes " << nodes[i].number << " and " << nodes[j].number;
      }
    }
  }
}

TEST_F(SampleLayout, TheSquareWithPipesIntoEveryQuadrantGetsAGapLabel) {
  const auto square = std::find_if(layout_->nodes.begin(), layout_->nodes.end(),
                                   [](const auto& n) { return n.digit == 0; });
  ASSERT_NE(square, layout_->nodes.end());
  EXPECT_EQ(square->label.quadrant, 0);
  EXPECT_TRUE(square->label.clear);
}

TEST_F(SampleLayout, EverythingStaysInsideTheFrame) {
  const Box& f = layout_->frame;
  for (const auto& n : layout_->nodes) {
    const Box& b = n.label.box;
    EXPECT_TRUE(b.left > f.left && b.right < f.right && b.top > f.top + schemview::Sheet::kTitleBand &&
                b.bottom < f.bottom - schemview::Sheet::kLegendBand)
        << "node " << n.number;
  }
}

// Node 3 sits where node 1's label would first go, up and right of it: the
// label moves on within the same quadrant.
TEST(Layout, ALabelMovesOnWithinItsQuadrantWhenItsCornerIsTaken) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({viewkit::header(3), viewkit::node(1, 0, 0), viewkit::node(2, 1000, 0),
                                        viewkit::node(3, 8, 8)}));
  dir.write("TALVO.WK2", viewkit::file({viewkit::section(1, 2, 2.0, 1.9, 100)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const Layout l = laid_out(dir.path());
  ASSERT_EQ(l.nodes.size(), 3U);
  const auto& one = l.nodes[0];
  EXPECT_EQ(one.label.quadrant, 1);
  EXPECT_TRUE(one.label.clear);
  EXPECT_TRUE(in_quadrant(one.label.box, one.centre, 1));
  EXPECT_GE(point_distance(l.nodes[2].centre, one.label.box), schemview::Sheet::kNodeRadius);
}

struct DistanceCase {
  Point a, b;
  double expected;
};

TEST(Layout, DistanceBetweenASegmentAndABox) {
  const Box box{10, 10, 20, 15};
  for (const auto& c : std::vector<DistanceCase>{
           {{0, 12}, {30, 12}, 0},    // straight through
           {{15, 0}, {15, 5}, 5},     // ends short of the top
           {{0, 0}, {30, 0}, 10},     // passes above
           {{25, 20}, {30, 30}, std::hypot(5.0, 5.0)},  // off the corner
           {{12, 11}, {13, 12}, 0},   // wholly inside
       })
    EXPECT_NEAR(schemview::distance(c.a, c.b, box), c.expected, 1e-9) << c.a.x << "," << c.a.y;
}

TEST(Layout, StrokesWidenWithTheDiameterClass) {
  const std::vector<std::int16_t> classes = {40, 50, 65, 80, 100, 125, 150, 200, 250, 300, 350, 400, 500, 600};
  for (std::size_t i = 1; i < classes.size(); ++i)
    EXPECT_LT(schemview::stroke_width(classes[i - 1]), schemview::stroke_width(classes[i])) << classes[i];
  EXPECT_EQ(schemview::stroke_width(-5), schemview::stroke_width(40));
}

}  // namespace
