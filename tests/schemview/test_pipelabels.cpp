// The pipe labels: their texts from trub.wrk and uch.wrk (or the class on bare
// work files), the turned boxes' overlap test, and the placing guarantees on
// the sample and a generated town: no pipe label over another, over a node's
// label, leader or symbol, or crossed by another pipe.
#include <gtest/gtest.h>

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
  EXPECT_NE(run({}).find(">Ду 100<"), std::string::npos);
}

// The guarantees, on the plan itself: every shown pipe label against every
// other mark of the sheet.
void expect_placed_apart(const schemview::Plan& plan) {
  using schemview::overlap;
  using schemview::segment;
  using schemview::turned;
  using schemview::upright;
  for (std::size_t i = 0; i < plan.pipe_labels.size(); ++i) {
    const auto& l = plan.pipe_labels[i];
    const auto box = turned(l.centre, l.width, l.height, l.degrees);
    for (std::size_t j = 0; j < i; ++j) {
      const auto& o = plan.pipe_labels[j];
      EXPECT_FALSE(overlap(box, turned(o.centre, o.width, o.height, o.degrees))) << l.text << " / " << o.text;
    }
    for (const auto& n : plan.nodes) {
      EXPECT_FALSE(overlap(box, upright(schemview::Box{n.centre.x, n.centre.y, n.centre.x, n.centre.y}.grown(n.radius))));
      if (n.label.how == schemview::Placement::LeftOut || n.merged_into) continue;
      EXPECT_FALSE(overlap(box, upright(n.label.box))) << l.text << " over the label of node " << n.number;
    }
    for (std::size_t k = 0; k < plan.pipes.size(); ++k)
      EXPECT_FALSE(overlap(box, segment(plan.pipes[k].a, plan.pipes[k].b, plan.pipes[k].width / 2)))
          << l.text << " crossed by the pipe of line " << plan.pipes[k].line;
  }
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
    expect_placed_apart(*planned.plan);
  }
}

}  // namespace
