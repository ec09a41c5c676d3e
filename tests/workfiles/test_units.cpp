// The unit of the pressures that a comment line of TALVO.WK2 names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dosrt/cp866.hpp"
#include "workfiles/units.hpp"

namespace {

std::vector<std::string> cp866(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& line : utf8) out.push_back(dosrt::utf8_to_cp866(line));
  return out;
}

TEST(PressureUnit, NamedByTheFirstCommentLineThatNamesOne) {
  struct Case {
    std::vector<std::string> comments;  // UTF-8, written as CP866
    std::string_view unit;  // as printed; empty: none named
  };
  const std::vector<Case> cases = {
      {{"** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кгс/см2, D мм"}, "кгс/см²"},
      {{"** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кПа, D мм"}, "кПа"},
      {{"** давление, КПА"}, "кПа"},
      {{"** pressures in kPa"}, "кПа"},
      {{"** P1, P2 МПа"}, "МПа"},
      {{"** P1, P2 кгс/см^2"}, "кгс/см²"},
      {{"** Участки сети"}, ""},
      {{}, ""},
      // A line naming two units decides nothing; the next one does.
      {{"** кПа или кгс/см2?", "** P1, P2 кПа"}, "кПа"},
      {{"** кПа или кгс/см2?"}, ""},
      {{"** P1, P2 кПа", "** P1, P2 кгс/см2"}, "кПа"},
      // Part of a word is no unit.
      {{"** скпа, кпасть, мпаз"}, ""},
  };
  for (const Case& c : cases) {
    const std::string where = c.comments.empty() ? "(none)" : c.comments.front();
    EXPECT_EQ(workfiles::unit_text(workfiles::pressure_unit_named(cp866(c.comments))), c.unit) << where;
  }
}

}  // namespace
