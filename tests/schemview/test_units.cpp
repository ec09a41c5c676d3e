// The unit of the pressures on the sheet: the one a comment line of TALVO.WK2
// names (workfiles/units.hpp), with --pressure-unit over it; and when neither
// names one, the note that says which was taken.
#include <gtest/gtest.h>

#include "dosrt/cp866.hpp"
#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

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
    // A unit neither given nor named is said to be assumed, by the drawing, on
    // the sheet and by the check, with how to name it; never silently.
    const bool assumed = c.args.empty() && c.unit == "кгс/см²" && c.comment.find("кгс") == std::string::npos;
    const std::string note =
        "TALVO.WK2: единица давления не названа ни в одной строке «**», давления прочитаны как кгс/см²; если они в "
        "другой единице, назовите её: --pressure-unit кПа (или МПа), или строкой в начале TALVO.WK2, например «** P1, "
        "P2 кПа»";
    EXPECT_EQ(run.err_lines(), assumed ? std::vector<std::string>{"schemview: " + note} : std::vector<std::string>{})
        << c.comment;
    EXPECT_EQ(svg.find("(принята: в TALVO.WK2 не названа)") != std::string::npos, assumed) << c.comment;
    std::vector<std::string> check_args = {"-C", dir.path().string(), "--check"};
    check_args.insert(check_args.end(), c.args.begin(), c.args.end());
    const auto check = viewkit::schemview(check_args);
    EXPECT_EQ(check.code, 0) << check.out;
    const auto lines = check.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].ends_with("ошибок не найдено")) << check.out;
    EXPECT_EQ(lines.size(), assumed ? 2U : 1U) << check.out;
    if (assumed) {
      EXPECT_EQ(lines.back(), note);
    }
    for (const std::string other : {"кПа", "МПа", "кгс/см²"}) {
      if (other == c.unit) continue;
      EXPECT_EQ(svg.find(other), std::string::npos) << c.comment << " also says " << other;
    }
  }
}

}  // namespace
