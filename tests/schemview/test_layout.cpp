// The label engine on its own, on problems small enough to see the fault: the
// free-quadrant digit first, moving on when a place is taken, a leader when a
// label has to stand away, a pipe over it only where nothing else is free,
// and left out rather than drawn over something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "labels.hpp"
#include "layout.hpp"
#include "scene.hpp"
#include "viewkit.hpp"

namespace {

using schemview::Box;
using schemview::LabelProblem;
using schemview::LabelSpec;
using schemview::Placement;
using schemview::Point;
using testkit::ScratchDir;

constexpr double kW = 8, kH = 2.7;  // a label "12 2.98" with its halo

LabelProblem one_node(int digit) {
  LabelProblem p;
  p.area = {0, 0, 200, 200};
  p.symbols.push_back({{100, 100}, 1.0});
  p.labels.push_back({{100, 100}, 1.0, kW, kH, digit, {}});
  return p;
}

bool boxes_overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Nothing a placed label may not touch: other labels, symbols, leaders.
void expect_clear(const LabelProblem& p, const schemview::LabelResult& r) {
  for (std::size_t i = 0; i < r.labels.size(); ++i) {
    const auto& a = r.labels[i];
    if (a.how == Placement::LeftOut) continue;
    EXPECT_TRUE(schemview::inside(a.box, p.area)) << i;
    for (const auto& s : p.symbols) EXPECT_GE(schemview::distance(s.centre, a.box), s.radius - 1e-9) << "label " << i;
    for (std::size_t j = 0; j < r.labels.size(); ++j) {
      const auto& b = r.labels[j];
      if (j == i || b.how == Placement::LeftOut) continue;
      EXPECT_FALSE(boxes_overlap(a.box, b.box)) << "labels " << i << " and " << j;
      if (b.how == Placement::Leader) {
        EXPECT_GE(schemview::distance(b.leader_from, b.leader_to, a.box), schemview::kLeaderHalfWidth - 1e-9)
            << "the leader of " << j << " crosses label " << i;
      }
    }
    if (a.how != Placement::OverPipe) {
      for (const auto& m : p.pipes) EXPECT_GE(schemview::distance(m.a, m.b, a.box), m.half_width - 1e-9) << i;
    }
  }
}

TEST(LabelEngine, ALoneLabelStandsInTheFreeQuadrantTouchingItsNode) {
  for (const int digit : {1, 2, 3, 4}) {
    const auto r = schemview::place_labels(one_node(digit));
    ASSERT_EQ(r.labels.size(), 1U);
    EXPECT_EQ(r.labels[0].how, Placement::Near) << digit;
    EXPECT_EQ(r.labels[0].quadrant, digit);
    EXPECT_LT(schemview::distance(Point{100, 100}, r.labels[0].box), 1.0 + 0.5) << digit;
  }
}

// Pipes leave into every quadrant: the label goes into the widest angle
// between them (here between 0 and 120 degrees).
TEST(LabelEngine, WithoutAFreeQuadrantTheLabelTakesTheWidestAngle) {
  LabelProblem p = one_node(0);
  for (const double deg : {0.0, 120.0, 200.0, 290.0}) {
    const double a = deg * std::numbers::pi / 180;
    p.pipes.push_back({{100, 100}, {100 + 40 * std::cos(a), 100 - 40 * std::sin(a)}, 0.35});
    p.labels[0].angles.push_back(a);
  }
  const auto r = schemview::place_labels(p);
  ASSERT_EQ(r.labels[0].how, Placement::Near);
  const Point c = r.labels[0].box.centre();
  const double angle = std::atan2(100 - c.y, c.x - 100) * 180 / std::numbers::pi;
  EXPECT_GT(angle, 0);
  EXPECT_LT(angle, 120);
  expect_clear(p, r);
}

struct Crowd {
  std::string name;
  int rings;            // nodes around the middle one, 1.2 mm apart
  Placement expected;   // what the middle node's label gets
};

class LabelEngineCrowd : public ::testing::TestWithParam<Crowd> {};

// A block of nodes 3.2 mm apart around one: the engine never overlaps, moves
// the middle label out on a leader (between two circles) while room is within
// reach, and leaves it out when the block is wider than the reach.
TEST_P(LabelEngineCrowd, MovesOrLeavesOutButNeverOverlaps) {
  const Crowd& c = GetParam();
  LabelProblem p;
  p.area = {0, 0, 200, 200};
  for (int i = -c.rings; i <= c.rings; ++i)
    for (int j = -c.rings; j <= c.rings; ++j) {
      const Point at{100 + i * 3.2, 100 + j * 3.2};
      p.symbols.push_back({at, 1.0});
      p.labels.push_back({at, 1.0, kW, kH, 1, {}});
    }
  // The middle node's label first, as the order of the problem has it.
  std::swap(p.labels.front(), p.labels[p.labels.size() / 2]);
  std::swap(p.symbols.front(), p.symbols[p.symbols.size() / 2]);
  const auto r = schemview::place_labels(p);
  expect_clear(p, r);
  EXPECT_EQ(r.labels.front().how, c.expected);
  if (c.expected == Placement::Leader) {
    const auto& l = r.labels.front();
    EXPECT_NEAR(std::hypot(l.leader_from.x - 100, l.leader_from.y - 100), 1.0, 1e-9);
    EXPECT_NEAR(schemview::distance(l.leader_to, l.box), 0, 1e-9);
    EXPECT_GT(schemview::distance(Point{100, 100}, l.box), 1.0 + schemview::kLeaderFrom);
    EXPECT_LE(schemview::distance(Point{100, 100}, l.box), 1.0 + schemview::kReach + 1e-9);
  }
  const auto& s = r.stats;
  EXPECT_EQ(s.placed() + s.left_out, p.labels.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelEngineCrowd,
                         ::testing::ValuesIn(std::vector<Crowd>{
                             {"OneRing", 1, Placement::Leader},
                             {"WiderThanTheReach", 6, Placement::LeftOut},
                         }),
                         [](const auto& p) { return p.param.name; });

// Horizontal pipes 2 mm apart over the whole area: no label fits between two
// of them, so the label stands over a pipe beside its node rather than not at
// all; with a free gap within reach it takes the gap instead.
TEST(LabelEngine, APipeCrossesALabelOnlyWhereNoPlaceWithinReachIsFree) {
  for (const bool gap : {false, true}) {
    LabelProblem p = one_node(1);
    for (double y = 1; y < 200; y += 2) {
      if (gap && y > 106 && y < 112) continue;  // a free band 7.6 mm high, 5.2 mm above the node
      p.pipes.push_back({{0, y}, {200, y}, 0.2});
    }
    const auto r = schemview::place_labels(p);
    EXPECT_EQ(r.labels[0].how, gap ? Placement::Leader : Placement::OverPipe) << gap;
    expect_clear(p, r);
  }
}

// Pipes 0.4 mm wide, 2 mm apart, and one gap 1.5 mm below the node: 3.2 mm
// between the pipes' edges hold the 2.7 mm label, though no place tried
// beside the node falls into it and the coarse search's margins close it.
// The second look at the exact geometry finds it; a gap of 2.6 mm stays too
// narrow, and the label stays over a pipe.
TEST(LabelEngine, ATightGapBesideTheNodeIsFoundAfterAll) {
  struct Case {
    double below;  // the centre line of the pipe under the gap
    Placement how;
  };
  for (const Case& c : std::vector<Case>{{105.6, Placement::Near}, {105.0, Placement::OverPipe}}) {
    LabelProblem p = one_node(1);
    for (double y = 1; y < 100; y += 2) p.pipes.push_back({{0, y}, {200, y}, 0.2});
    p.pipes.push_back({{0, 102}, {200, 102}, 0.2});
    for (double y = c.below; y < 200; y += 2) p.pipes.push_back({{0, y}, {200, y}, 0.2});
    const auto r = schemview::place_labels(p);
    EXPECT_EQ(r.labels[0].how, c.how) << c.below;
    EXPECT_TRUE(c.how != Placement::Near || r.labels[0].box.top >= 102.2) << c.below;  // in the gap
    expect_clear(p, r);
  }
}

TEST(LabelEngine, TheSameProblemGivesTheSamePlaces) {
  LabelProblem p;
  p.area = {0, 0, 120, 80};
  std::uint64_t x = 12345;
  for (int i = 0; i < 400; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const Point at{10 + static_cast<double>(x >> 40) / (1 << 24) * 100, 10 + static_cast<double>((x >> 16) & 0xFFFFFF) / (1 << 24) * 60};
    p.symbols.push_back({at, 1.0});
    p.labels.push_back({at, 1.0, kW, kH, 1 + i % 4, {}});
  }
  const auto a = schemview::place_labels(p), b = schemview::place_labels(p);
  expect_clear(p, a);
  ASSERT_EQ(a.labels.size(), b.labels.size());
  for (std::size_t i = 0; i < a.labels.size(); ++i) {
    EXPECT_EQ(a.labels[i].how, b.labels[i].how) << i;
    EXPECT_EQ(a.labels[i].box.left, b.labels[i].box.left) << i;
    EXPECT_EQ(a.labels[i].box.top, b.labels[i].box.top) << i;
  }
  EXPECT_GT(a.stats.left_out, 0U);  // 400 labels do not all fit on 120 x 80 mm
  EXPECT_GT(a.stats.leader, 0U);
}

// A section line with its flow (field 6).
std::string flowing(int t1, int t2, double flow, double dav1, double dav2) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "*  1%5d -%5d   0 %8.3f %7.2f %7.2f %6d", t1, t2, flow, dav1, dav2, 100);
  std::string line = buf;
  line.resize(125, ' ');
  return line;
}

// Sources and consumers by the flows: gas only leaves node 1 (the highest
// pressure), only enters node 5 (a negative flow runs from the second end to
// the first); node 4 hangs on a section without flow, and node 6 sends gas
// uphill, which a file may say but no source does.
TEST(Scene, SourcesAndConsumersFollowTheFlows) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({viewkit::header(6), viewkit::node(1, 0, 0), viewkit::node(2, 10, 0),
                                        viewkit::node(3, 20, 0), viewkit::node(4, 20, 10), viewkit::node(5, 30, 0),
                                        viewkit::node(6, 10, 10)}));
  dir.write("TALVO.WK2", viewkit::file({flowing(1, 2, 10, 3.0, 2.9), flowing(2, 3, 6, 2.9, 2.8), flowing(3, 4, 0, 2.8, 2.8),
                                        flowing(5, 3, -2, 2.7, 2.8), flowing(6, 2, 1, 2.5, 2.9)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  dosrt::Runtime rt({.dir = dir.path()});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network) << loaded.error;
  const schemview::Scene scene = schemview::make_scene(*loaded.network);
  using schemview::Role;
  std::vector<Role> roles;
  for (const auto& n : scene.nodes) roles.push_back(n.role);
  EXPECT_EQ(roles, (std::vector<Role>{Role::Source, Role::Junction, Role::Junction, Role::Junction, Role::Consumer,
                                      Role::Junction}));
  EXPECT_TRUE(scene.has_results);
}

// Sections between the same two nodes, in either direction, get lanes side by side.
TEST(Scene, SectionsBetweenTheSameNodesGetTheirOwnLanes) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({viewkit::header(3), viewkit::node(1, 0, 0), viewkit::node(2, 100, 0),
                                        viewkit::node(3, 100, 100)}));
  dir.write("TALVO.WK2", viewkit::file({viewkit::section(1, 2, 3.0, 2.9, 100), viewkit::section(2, 1, 2.9, 3.0, 100),
                                        viewkit::section(1, 2, 3.0, 2.9, 50), viewkit::section(2, 3, 2.9, 2.8, 50)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  dosrt::Runtime rt({.dir = dir.path()});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network);
  schemview::PlanOptions o;
  o.date = "01.01.2027";
  const auto plan = schemview::lay_out(*loaded.network, o);
  ASSERT_TRUE(plan.plan) << plan.error;
  const auto& p = plan.plan->pipes;
  ASSERT_EQ(p.size(), 4U);
  // The three between nodes 1 and 2 are parallel, apart, and the same length.
  const double y0 = p[0].a.y, y1 = p[1].a.y, y2 = p[2].a.y;
  EXPECT_DOUBLE_EQ(p[0].a.y, p[0].b.y);
  EXPECT_DOUBLE_EQ(p[1].a.y, p[1].b.y);
  EXPECT_GT(std::min({std::abs(y0 - y1), std::abs(y1 - y2), std::abs(y0 - y2)}), schemview::stroke_width(100));
  EXPECT_NEAR((y0 + y1 + y2) / 3, p[3].a.y, 1e-9);  // centred on the line between the nodes
  EXPECT_DOUBLE_EQ(p[3].a.x, p[3].b.x);  // the single section stays on its line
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

// Five widths, each at least 0.2 mm wider than the one before, so that classes
// differ at a glance; within a width the shades differ.
TEST(Layout, PipeClassesDifferInWidthOrShade) {
  const std::vector<std::int16_t> classes = {40, 50, 65, 80, 100, 125, 150, 200, 250, 300, 350, 400, 500, 600};
  for (std::size_t i = 1; i < classes.size(); ++i) {
    const double a = schemview::stroke_width(classes[i - 1]), b = schemview::stroke_width(classes[i]);
    EXPECT_TRUE(b - a >= 0.2 || (a == b && !(schemview::class_colour(classes[i - 1]) == schemview::class_colour(classes[i]))))
        << classes[i - 1] << " and " << classes[i] << " look alike";
  }
  EXPECT_EQ(schemview::stroke_width(-5), schemview::stroke_width(40));
}

}  // namespace

namespace {

double luminance(schemview::Rgb c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

// On a copier a line's weight is its width times its darkness: it rises with
// the class, in colour and in black and white, and never falls.
TEST(Layout, ALargerPipeNeverCarriesLessInk) {
  const std::vector<std::int16_t> classes = {40, 50, 65, 80, 100, 125, 150, 200, 250, 300, 350, 400, 500, 600};
  for (const bool mono : {false, true}) {
    for (std::size_t i = 1; i < classes.size(); ++i) {
      const auto ink = [&](std::int16_t k) {
        return schemview::stroke_width(k) * (1 - luminance(schemview::class_colour(k, mono)));
      };
      EXPECT_GT(ink(classes[i]), ink(classes[i - 1])) << classes[i - 1] << " and " << classes[i] << (mono ? " in black and white" : "");
      EXPECT_GE(schemview::stroke_width(classes[i]), schemview::stroke_width(classes[i - 1]));
    }
  }
}

// --mono: nothing on the sheet in a hue, only greys; --color pressure: the
// pressures are never in a colour of the lines.
TEST(Layout, MonoSheetsAndPressureTextAgainstTheLines) {
  testkit::ScratchDir dir;
  dir.copy_from(viewkit::sample_dir());
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const auto colours = [&](const std::vector<std::string>& extra, const char* path) {
    std::vector<std::string> args = {"-C", dir.path().string(), "-o", "m.svg"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(viewkit::schemview(args).code, 0);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((dir / "m.svg").c_str()));
    std::set<std::string> found;
    for (const auto& n : doc.select_nodes(path)) found.insert(n.attribute().value());
    return found;
  };
  for (const std::string& c : colours({"--mono", "--color", "flow"}, "//@fill | //@stroke")) {
    if (c == "none") continue;
    ASSERT_EQ(c.size(), 7U) << c;
    EXPECT_TRUE(c.substr(1, 2) == c.substr(3, 2) && c.substr(3, 2) == c.substr(5, 2)) << c << " is a hue";
  }
  const auto lines = colours({"--color", "pressure"}, "//line[contains(@class,'section')]/@stroke");
  const auto texts = colours({"--color", "pressure"}, "//tspan[@class='pressure']/@fill");
  ASSERT_FALSE(texts.empty());
  for (const std::string& t : texts) EXPECT_EQ(lines.count(t), 0U) << t;
}

}  // namespace

namespace {

// A valve entered as two nodes on one spot: one symbol, one label with both
// numbers, the tooltip naming both.
TEST(Layout, CoincidentNodesAreOneSymbolWithBothNumbers) {
  using viewkit::header;
  using viewkit::node;
  testkit::ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 100, 0), node(3, 100, 0)}));
  dir.write("TALVO.WK2", viewkit::file({viewkit::section(1, 2, 2.0, 1.9, 57), viewkit::section(3, 2, 1.9, 1.9, 57)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", "v.svg", "--pressure-unit", "кгс/см²", "--stats"});
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(c.out_lines().at(0), "подписи: размещено 2 (у узла 2, на выноске 0, поверх трубы 0), не показано 0");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((dir / "v.svg").c_str()));
  std::vector<std::string> numbers;
  for (const auto& t : doc.select_nodes("//g[starts-with(@class,'node ')]//tspan[@class='number']"))
    numbers.emplace_back(t.node().text().get());
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2, 3"}));
  EXPECT_EQ(doc.select_nodes("//g[starts-with(@class,'node ')]").size(), 2U);
}

}  // namespace

namespace {

// The category marks along the pipes: from the highest pressure in a named
// unit, from --category over it, none where the unit is only assumed or with
// "none"; never on a node's symbol, on another mark or under a label.
TEST(Layout, CategoryMarksAlongEveryLongPipe) {
  testkit::ScratchDir dir;
  dir.copy_from(viewkit::sample_dir());  // кгс/см², at most 3.00: 294 kPa, medium
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  dosrt::Runtime rt({.dir = dir.path()});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network);
  struct Case {
    std::optional<schemview::Category> given;
    bool none, assumed;
    std::optional<schemview::Category> drawn;
    bool high = false;               // given as netdesk's "high"
    std::string unit = "кгс/см²";
  };
  using schemview::Category;
  for (const Case& k : std::vector<Case>{{std::nullopt, false, false, Category::G2},
                                         {Category::G4, false, false, Category::G4},
                                         {std::nullopt, false, true, std::nullopt},
                                         {Category::G3, true, false, std::nullopt},
                                         {Category::G3, false, false, Category::G3, true},
                                         {Category::G3, false, false, Category::G4, true, "МПа"},  // 3 MPa
                                         {std::nullopt, false, false, Category::G4, false, "МПа"}}) {
    schemview::PlanOptions o;
    o.date = "01.01.2027";
    o.pressure_unit = k.unit;
    o.category_high = k.high;
    o.category = k.given;
    o.no_marks = k.none;
    o.unit_assumed = k.assumed;
    const auto planned = schemview::lay_out(*loaded.network, o);
    ASSERT_TRUE(planned.plan) << planned.error;
    const schemview::Plan& plan = *planned.plan;
    EXPECT_EQ(plan.category, k.drawn);
    if (!k.drawn) {
      EXPECT_TRUE(plan.category_marks.empty());
      continue;
    }
    EXPECT_GE(plan.category_marks.size(), plan.pipes.size() / 2);
    for (std::size_t i = 0; i < plan.category_marks.size(); ++i) {
      const Box& m = plan.category_marks[i].box;
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(schemview::overlap(m, plan.category_marks[j].box));
      for (const auto& n : plan.nodes) {
        EXPECT_GT(schemview::distance(n.centre, m), n.radius);
        const bool shown = n.label.how != schemview::Placement::LeftOut;
        EXPECT_FALSE(shown && schemview::overlap(m, n.label.box)) << n.number;
      }
    }
  }
  EXPECT_EQ(schemview::category_of_pressure(5), Category::G1);
  EXPECT_EQ(schemview::category_of_pressure(300), Category::G2);
  EXPECT_EQ(schemview::category_of_pressure(600), Category::G3);
  EXPECT_EQ(schemview::category_of_pressure(601), Category::G4);
}

}  // namespace
