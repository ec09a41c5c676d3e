// The pipe labels: their texts from trub.wrk and uch.wrk (or the class on bare
// work files), the turned boxes' overlap test, and the placing guarantees on
// the sample and a generated town: no pipe label over another, over a node's
// label, leader or symbol, or crossed by another pipe.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "dosrt/cp866.hpp"
#include "layout.hpp"
#include "pipefacts.hpp"
#include "pipelabels.hpp"
#include "ressplit.hpp"
#include "viewkit.hpp"
#include "workfiles/splitfiles.hpp"

namespace {

using schemview::PipeLabels;
using schemview::SectionFacts;
using testkit::ScratchDir;

TEST(PipeLabelText, SteelPolyethyleneAndTheClass) {
  const struct {
    SectionFacts facts;
    PipeLabels mode;
    std::string text;
  } cases[] = {
      {{108, 4.0, 120.4, false}, PipeLabels::Full, "Ø108×4,0 l=120"},
      {{110, 10.0, 84.6, true}, PipeLabels::Full, "ПЭ 110×10,0 l=85"},
      {{110, 10.0, 84.6, true}, PipeLabels::Diameter, "ПЭ 110×10,0"},
      {{57, 3.5, std::nullopt, false}, PipeLabels::Full, "Ø57×3,5"},
      {{std::nullopt, std::nullopt, 400, false}, PipeLabels::Full, "Ду 100 l=400"},
      {{std::nullopt, std::nullopt, std::nullopt, false}, PipeLabels::Diameter, "Ду 100"},
      {{108, 4.0, 120, false}, PipeLabels::None, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(schemview::pipe_label_text(c.facts, 100, c.mode), c.text) << c.text;
}

TEST(PipeLabelText, TurnedBoxesOverlapOnlyWhereTheyMeet) {
  using schemview::overlap;
  using schemview::turned;
  const auto box = turned({0, 0}, 10, 2, 45);
  EXPECT_TRUE(overlap(box, turned({0, 0}, 1, 1, 0)));
  // The corner region of the bounding box that the turned box leaves free.
  EXPECT_FALSE(overlap(box, turned({3.2, 3.2}, 1, 1, 0)));
  EXPECT_TRUE(overlap(box, turned({3.2, -3.2}, 1, 1, 0)));  // y down: 45° rises to the right
  EXPECT_TRUE(overlap(box, schemview::segment({-5, 0}, {5, 0}, 0.1)));
  EXPECT_FALSE(overlap(turned({0, 0}, 4, 2, 0), turned({4.1, 0}, 4, 2, 0)));
}

// A polyethylene pipe and a steel one, each with its length in uch.wrk.
TEST(PipeLabels, TextsComeFromThePipeListAndTheSectionFile) {
  using viewkit::header;
  using viewkit::node;
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 300, 0), node(3, 300, 300)}));
  std::string s1 = viewkit::section(1, 2, 3.0, 2.9, 110), s2 = viewkit::section(2, 3, 2.9, 2.8, 108);
  s1.replace(16, 4, "   1");  // field 5: the pipe type
  s2.replace(16, 4, "   2");
  dir.write("TALVO.WK2", viewkit::file({s1, s2}));
  const std::vector<workfiles::PipeRow> pipes = {{1, 110, 10.0, 100, dosrt::utf8_to_cp866("полиэтилен ПЭ100")},
                                                 {2, 108, 4.0, 100, dosrt::utf8_to_cp866("сталь")}};
  dir.write("trub.wrk", workfiles::pipe_list_file(pipes));
  workfiles::SectionResultLine u1, u2;
  u1.fields = {"1", "1", "2", "84.60", "110.0", "5.000", "1"};
  u2.fields = {"2", "2", "3", "120.40", "108.0", "4.000", "2"};
  dir.write("uch.wrk", workfiles::section_result_line(u1, 2) + "\r\n" + workfiles::section_result_line(u2, 2) + "\r\n");
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"-C", dir.path().string(), "-o", "p.svg", "--pressure-unit", "кгс/см²"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto c = viewkit::schemview(args);
    EXPECT_EQ(c.code, 0) << c.err;
    EXPECT_EQ(c.err, "");
    return dir.read("p.svg");
  };
  const std::string full = run({});
  EXPECT_NE(full.find(">ПЭ 110×10,0 l=85<"), std::string::npos);
  EXPECT_NE(full.find(">Ø108×4,0 l=120<"), std::string::npos);
  // The legend names the class by what its pipes are, not by the nominal diameter.
  EXPECT_NE(full.find(">Ø108, ПЭ 110 мм, участков 2<"), std::string::npos);
  EXPECT_EQ(full.find(">Ду 100 мм"), std::string::npos);
  const std::string diameter = run({"--pipe-labels", "diameter"});
  EXPECT_NE(diameter.find(">ПЭ 110×10,0<"), std::string::npos);
  EXPECT_EQ(run({"--pipe-labels", "none"}).find("pipe-label"), std::string::npos);
  // A section file of other sections is not taken for this one's: the lengths go, with a note.
  u1.fields[2] = "3";
  dir.write("uch.wrk", workfiles::section_result_line(u1, 2) + "\r\n" + workfiles::section_result_line(u2, 2) + "\r\n");
  const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", "p.svg", "--pressure-unit", "кгс/см²"});
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{"schemview: uch.wrk не соответствует участкам TALVO.WK2, длины участков "
                                                    "не подписаны; запустите расчёт и ressplit снова"});
  EXPECT_NE(dir.read("p.svg").find(">ПЭ 110×10,0<"), std::string::npos);
  // Bare work files: the class.
  std::filesystem::remove(dir / "trub.wrk");
  std::filesystem::remove(dir / "uch.wrk");
  const std::string bare = run({});
  EXPECT_NE(bare.find(">Ду 100<"), std::string::npos);
  EXPECT_NE(bare.find(">Ду 100 мм, участков 2<"), std::string::npos);
}

TEST(PipeLabels, NoneOverAnotherMarkOfTheSheet) {
  ScratchDir dir;
  dir.copy_from(viewkit::sample_dir());
  ASSERT_EQ(testkit::run_in(dir.path(), ressplit::run).code, ressplit::kExitDone);
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  dosrt::Runtime rt({.dir = dir.path()});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network);
  const auto facts = schemview::read_pipe_facts(dir.path(), *loaded.network);
  EXPECT_TRUE(facts.notes.empty());
  for (const auto sheet : {schemview::Paper::A3, schemview::Paper::A1}) {
    schemview::PlanOptions o;
    o.date = "01.01.2027";
    o.pressure_unit = "кгс/см²";
    o.format.paper = sheet;
    for (std::size_t k = 0; k < loaded.network->sections.size(); ++k)
      o.pipe_texts.push_back(schemview::pipe_label_text(facts.sections[k], loaded.network->sections[k].klass, PipeLabels::Full));
    const auto planned = schemview::lay_out(*loaded.network, o);
    ASSERT_TRUE(planned.plan) << planned.error;
    EXPECT_GT(planned.plan->pipe_labels.size(), loaded.network->sections.size() / 2);
    EXPECT_EQ(planned.plan->pipe_labels.size() + planned.plan->pipe_labels_left_out, loaded.network->sections.size());
    viewkit::expect_pipe_labels_apart(*planned.plan);
  }
}

// Where a pipe label goes by what room its pipe leaves: along a pipe long
// enough; level on a leader beside one too short (from the pipe's middle, or
// from the edge of the end nodes' symbol where the pipe is shorter than that,
// as a fitting between two nodes on one spot); left out where nothing within
// reach is free, or where neither end node found room for its own label.
TEST(PipeLabels, AlongTheLineOnALeaderOrLeftOut) {
  using schemview::Placement;
  const std::string text = "Ø57×3,0 l=12";
  const struct {
    const char* what;
    schemview::Point a, b;
    schemview::Box area;
    bool ends_labelled;  // else neither end node found room for its own label
    bool shown, on_leader;
  } cases[] = {
      {"a pipe of 60 mm", {0, 0}, {60, 0}, {-100, -100, 100, 100}, true, true, false},
      {"a pipe of 6 mm", {0, 0}, {6, 0}, {-100, -100, 100, 100}, true, true, true},
      {"a fitting of 0.2 mm", {0, 0}, {0.2, 0}, {-100, -100, 100, 100}, true, true, true},
      {"a pipe of 6 mm at a sheet too small", {0, 0}, {6, 0}, {-4, -4, 10, 4}, true, false, false},
      {"a pipe of 6 mm between nodes without labels", {0, 0}, {6, 0}, {-100, -100, 100, 100}, false, false, false},
      {"a pipe of 60 mm between nodes without labels", {0, 0}, {60, 0}, {-100, -100, 100, 100}, false, true, false},
  };
  for (const auto& c : cases) {
    schemview::Plan plan;
    plan.area = c.area;
    plan.pipes.push_back({c.a, c.b, 0.45, {}, 57, 1, 0, 1});
    for (const auto at : {c.a, c.b}) {
      schemview::NodeMark n;
      n.centre = at;
      n.radius = schemview::Style::kNodeRadius;
      if (c.ends_labelled) {  // far off, out of the way
        n.label.how = Placement::Near;
        n.label.box = {-99, -99, -98, -98};
      }
      plan.nodes.push_back(n);
    }
    const auto r = schemview::place_pipe_labels(plan, {text});
    ASSERT_EQ(r.labels.size(), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(r.left_out, c.shown ? 0u : 1u) << c.what;
    if (!c.shown) continue;
    const auto& l = r.labels.front();
    EXPECT_EQ(l.on_leader, c.on_leader) << c.what;
    viewkit::expect_pipe_labels_apart(plan, r.labels);
    if (!l.on_leader) continue;
    EXPECT_EQ(l.degrees, 0) << c.what;
    const schemview::Box box{l.centre.x - l.width / 2, l.centre.y - l.height / 2, l.centre.x + l.width / 2,
                             l.centre.y + l.height / 2};
    EXPECT_NEAR(schemview::distance(l.leader_to, box), 0, 1e-9) << c.what << ": the leader ends at the label";
    EXPECT_LE(std::hypot(l.leader_to.x - l.leader_from.x, l.leader_to.y - l.leader_from.y), schemview::kPipeLeaderReach)
        << c.what;
    const schemview::Point mid{(c.a.x + c.b.x) / 2, (c.a.y + c.b.y) / 2};
    const double from_mid = std::hypot(l.leader_from.x - mid.x, l.leader_from.y - mid.y);
    if (std::hypot(c.b.x - c.a.x, c.b.y - c.a.y) > 3)
      EXPECT_NEAR(from_mid, 0, 1e-9) << c.what << ": the leader starts on the pipe";
    else
      EXPECT_GT(from_mid, schemview::Style::kNodeRadius) << c.what << ": the leader starts off the symbols";
  }
}

// A class is named by its pipes where trub.wrk names every one of them, and
// by the nominal diameter where a section's pipe is unknown or the class holds
// too many kinds to name.
TEST(PipeLabels, TheLegendNamesAClassByItsPipes) {
  const auto facts = [](std::optional<double> outer, bool pe) { return SectionFacts{outer, 3.0, std::nullopt, pe}; };
  const struct {
    const char* what;
    std::vector<std::pair<std::int16_t, SectionFacts>> sections;
    std::map<std::int16_t, std::string> names;
  } cases[] = {
      {"polyethylene only", {{65, facts(63, true)}, {65, facts(63, true)}}, {{65, "ПЭ 63"}}},
      {"steel and polyethylene, by outer diameter", {{65, facts(76, false)}, {65, facts(63, true)}}, {{65, "ПЭ 63, Ø76"}}},
      {"one pipe unknown", {{100, facts(108, false)}, {100, facts(std::nullopt, false)}, {65, facts(63, true)}},
       {{65, "ПЭ 63"}}},
      {"four kinds", {{100, facts(108, false)}, {100, facts(110, true)}, {100, facts(114, false)}, {100, facts(102, false)}}, {}},
  };
  for (const auto& c : cases) {
    schemview::Network net;
    schemview::PipeFacts pf;
    for (const auto& [klass, f] : c.sections) {
      net.sections.emplace_back();
      net.sections.back().klass = klass;
      pf.sections.push_back(f);
    }
    EXPECT_EQ(schemview::class_names(pf, net), c.names) << c.what;
  }
}

}  // namespace
