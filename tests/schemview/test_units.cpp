// The unit of the pressures: what a comment line of TALVO.WK2 names, and what
// the sheet then prints, with --pressure-unit over both.
#include <gtest/gtest.h>

#include "dosrt/cp866.hpp"
#include "units.hpp"
#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

std::vector<std::string> cp866(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& line : utf8) out.push_back(dosrt::utf8_to_cp866(line));
  return out;
}

TEST(PressureUnit, NamedByTheFirstCommentLineThatNamesOne) {
  struct Case {
    std::vector<std::string> comments;  // UTF-8, written as CP866
    std::optional<std::string> unit;
  };
  const std::vector<Case> cases = {
      {{"** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кгс/см2, D мм"}, "кгс/см²"},
      {{"** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кПа, D мм"}, "кПа"},
      {{"** давление, КПА"}, "кПа"},
      {{"** pressures in kPa"}, "кПа"},
      {{"** P1, P2 МПа"}, "МПа"},
      {{"** P1, P2 кгс/см^2"}, "кгс/см²"},
      {{"** Участки сети"}, std::nullopt},
      {{}, std::nullopt},
      // A line naming two units decides nothing; the next one does.
      {{"** кПа или кгс/см2?", "** P1, P2 кПа"}, "кПа"},
      {{"** кПа или кгс/см2?"}, std::nullopt},
      {{"** P1, P2 кПа", "** P1, P2 кгс/см2"}, "кПа"},
      // Part of a word is no unit.
      {{"** скпа, кпасть, мпаз"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string where = c.comments.empty() ? "(none)" : c.comments.front();
    EXPECT_EQ(schemview::pressure_unit_named(cp866(c.comments)), c.unit) << where;
  }
}

// A processed two-node network whose TALVO.WK2 begins with `comment` (none
// when empty); the sheet's title block names the unit it took.
TEST(PressureUnit, TheSheetPrintsTheUnitTheFileNames) {
  struct Case {
    std::string comment;
    std::vector<std::string> args;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {"** P1, P2 кПа", {}, "кПа"},
      {"** P1, P2 кгс/см2", {}, "кгс/см²"},
      {"", {}, "кгс/см²"},
      {"** Участки сети", {}, "кгс/см²"},
      {"** P1, P2 кПа", {"--pressure-unit", "кгс/см²"}, "кгс/см²"},
      {"** P1, P2 кгс/см2", {"--pressure-unit", "МПа"}, "МПа"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("TALVO.WK1", viewkit::file({viewkit::header(2), viewkit::node(1, 0, 0), viewkit::node(2, 100, 0)}));
    std::vector<std::string> wk2;
    if (!c.comment.empty()) wk2.push_back(dosrt::utf8_to_cp866(c.comment));
    wk2.push_back(viewkit::section(1, 2, 300.0, 290.5, 57));
    dir.write("TALVO.WK2", viewkit::file(wk2));
    ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
    std::vector<std::string> args = {"-C", dir.path().string(), "-o", "t.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = viewkit::schemview(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string svg = dir.read("t.svg");
    EXPECT_NE(svg.find("давление в " + c.unit), std::string::npos) << c.comment << " -> " << c.unit;
    EXPECT_NE(svg.find("номер и давление, " + c.unit), std::string::npos) << c.comment;
    for (const std::string other : {"кПа", "МПа", "кгс/см²"}) {
      if (other == c.unit) continue;
      EXPECT_EQ(svg.find(other), std::string::npos) << c.comment << " also says " << other;
    }
  }
}

}  // namespace
