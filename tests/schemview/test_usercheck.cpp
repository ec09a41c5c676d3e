// schemview --check on the mistakes users make with the work files once they
// edit them by hand or copy them between systems: each case one fixture, the
// exact lines printed (file, line, what is wrong, what to do).
#include <gtest/gtest.h>

#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;
using viewkit::header;
using viewkit::node;
using viewkit::section;

std::string pad(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

const std::string kWk1 = viewkit::file({header(2), node(1, 0, 0), node(2, 10, 0)});
const std::string kWk2 = viewkit::file({section(1, 2, 2.0, 1.9, 57)});

std::string replaced(std::string s, std::string_view what, std::string_view with) {
  return s.replace(s.find(what), what.size(), with);
}

std::string lf_only(std::string s) {
  for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
  return s;
}

struct UserCase {
  std::string name;
  std::string wk1, wk2;  // the bytes of the files
  std::vector<std::string> lines;
  friend void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<UserCase> cases() {
  const std::string lesnaya = "\xD0\x9B\xD0\xB5\xD1\x81\xD0\xBD\xD0\xB0\xD1\x8F";  // "Лесная" in UTF-8
  return {
      {"ByteOrderMark", "\xEF\xBB\xBF" + kWk1, kWk2,
       {"TALVO.WK1:1: the file begins with a UTF-8 byte-order mark: the work files must be CP866 (DOS Cyrillic) "
        "without one; save the file as CP866",
        "TALVO.WK1:1: there is no node count at the start of the header line"}},
      {"Utf8Remark", viewkit::file({header(2), node(1, 0, 0) + lesnaya, node(2, 10, 0) + lesnaya}), kWk2,
       {"TALVO.WK1:2: the text is UTF-8 (2 lines of the file): the work files must be CP866 (DOS Cyrillic); "
        "convert the file, for instance with iconv -f UTF-8 -t CP866"}},
      // CP866 Cyrillic is not taken for UTF-8: "Лесная" in CP866.
      {"Cp866RemarkIsFine", viewkit::file({header(2), node(1, 0, 0) + "\x8B\xA5\xE1\xAD\xA0\xEF", node(2, 10, 0)}),
       kWk2, {}},
      {"LfOnlyLineEnds", lf_only(kWk1), kWk2,
       {"TALVO.WK1:1: the line ends with LF alone (3 lines of the file do): schemgeo counts two bytes a line end "
        "and would write its columns beside where they belong; convert the line ends to CR LF, for instance with "
        "unix2dos"}},
      {"TabInANodeLine", viewkit::file({header(2), "   1\t0    0" + std::string(30, ' '), node(2, 10, 0)}), kWk2,
       {"TALVO.WK1:2: a tab at byte 4: the programs read fixed columns and take a tab as one byte, so what follows "
        "stands in other columns than it seems; replace every tab by blanks"}},
      {"RemarkInTheWrittenColumns", viewkit::file({header(2), pad("   1    0    0      ул", 30) + "ица", node(2, 10, 0)}),
       kWk2, {}},  // replaced below by its CP866 form
      {"RemarkShiftedThereByATab",
       viewkit::file({header(2), "   1    0    0\t\t\t\t\t\t\t\t\t\t\t\tLesnaya 5" + std::string(20, ' '), node(2, 10, 0)}),
       kWk2,
       {"TALVO.WK1:2: a tab at byte 14: the programs read fixed columns and take a tab as one byte, so what follows "
        "stands in other columns than it seems; replace every tab by blanks",
        "TALVO.WK1:2: bytes 26-35 hold the text \"Lesnaya 5\": schemgeo writes the pressure and free-quadrant digit "
        "there and the text would be lost (a tab before it moved it there); move the text to byte 36 or later"}},
      {"NameInTheHeaderExtents", pad("    2  Zarechny", 70) + "\r\n" + kWk1.substr(kWk1.find('\n') + 1), kWk2,
       {"TALVO.WK1:1: bytes 5-57 hold the text \"  Zarechny\": schemgeo writes the extents and section lengths there "
        "and the text would be lost; move the text to byte 58 or later"}},
      {"EmptySectionFile", kWk1, "",
       {"TALVO.WK2:1: the file holds no section lines: schemgeo gives every node the pressure 0.00 and the digit 1 "
        "and there is nothing to draw; write the network's sections into it first"}},
      {"CoincidentNodes", viewkit::file({header(3), node(1, 0, 0), node(2, 10, 0), node(3, 10, 0)}),
       viewkit::file({section(1, 2, 2.0, 1.9, 57), section(2, 3, 1.9, 1.8, 57)}),
       {"TALVO.WK1:4: node 3 stands at (10, 0) like node 2 on line 3: their symbols and labels fall on each other; "
        "give one of them other drawing coordinates",
        "TALVO.WK2:2: the section from node 2 to node 3 has length 0: both ends stand at (10, 0); schemgeo's "
        "shortest section becomes 0.00 and the section cannot be seen; check its end nodes"}},
      {"SectionFromANodeToItself", kWk1, viewkit::file({section(1, 2, 2.0, 1.9, 57), section(2, 2, 1.9, 1.9, 57)}),
       {"TALVO.WK2:2: the section from node 2 to node 2 has length 0: both ends stand at (10, 0); schemgeo's "
        "shortest section becomes 0.00 and the section cannot be seen; check its end nodes"}},
  };
}

class SchemviewUserCheck : public ::testing::TestWithParam<UserCase> {};

TEST_P(SchemviewUserCheck, NamesTheLineAndWhatToDo) {
  UserCase c = GetParam();
  if (c.name == "RemarkInTheWrittenColumns") {  // the CP866 text "улица" from byte 26
    c.wk1 = viewkit::file({header(2), pad("   1    0    0", 26) + "\xE3\xAB\xA8\xE6\xA0" + std::string(10, ' '), node(2, 10, 0)});
    c.lines = {"TALVO.WK1:2: bytes 26-35 hold the text \"улица\": schemgeo writes the pressure and free-quadrant digit "
               "there and the text would be lost; move the text to byte 36 or later"};
  }
  ScratchDir dir;
  dir.write("TALVO.WK1", c.wk1);
  dir.write("TALVO.WK2", c.wk2);
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  if (c.lines.empty()) {
    EXPECT_EQ(run.out_lines().size(), 1U) << run.out;
    EXPECT_EQ(run.code, 0);
  } else {
    EXPECT_EQ(run.out_lines(), c.lines);
    EXPECT_EQ(run.code, 1);
  }
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemviewUserCheck, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.name; });

// schemgeo ran, then a node got new coordinates: every section that names it
// still ends where the node stood.
TEST(SchemviewUserCheck, GeometryOlderThanTheNodes) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 10, 0), node(3, 20, 0)}));
  dir.write("TALVO.WK2", viewkit::file({section(1, 2, 2.0, 1.9, 57), section(2, 3, 1.9, 1.8, 57)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  dir.write("TALVO.WK1", replaced(dir.read("TALVO.WK1"), "   2   10    0", "   2   12    5"));
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(run.out_lines(),
            (std::vector<std::string>{
                "TALVO.WK2:1: the end coordinates in bytes 85-124 put node 2 at (10.00, 0.00), but TALVO.WK1 line 3 "
                "has it at (12, 5): the node moved after schemgeo ran; run schemgeo again",
                "TALVO.WK2:2: the end coordinates in bytes 85-124 put node 2 at (10.00, 0.00), but TALVO.WK1 line 3 "
                "has it at (12, 5): the node moved after schemgeo ran; run schemgeo again"}));
  EXPECT_EQ(run.code, 1);
}

// Copied from a system that tells case apart: the programs take one of them.
TEST(SchemviewUserCheck, WorkFilesTwiceWithNamesThatDifferInCase) {
  ScratchDir dir;
  dir.write("TALVO.WK1", kWk1);
  dir.write("talvo.wk1", kWk1);
  dir.write("TALVO.WK2", kWk2);
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(run.out_lines(), std::vector<std::string>{
                                 "TALVO.WK1: the directory holds TALVO.WK1, talvo.wk1, names that differ only in case: "
                                 "schemview and schemgeo read TALVO.WK1, but on a system that ignores case (DOS, "
                                 "Windows) only one of them can exist; remove or rename the others"});
  EXPECT_EQ(run.code, 1);
}

// Tabs on many lines: the first ten named, the rest counted from the eleventh.
TEST(SchemviewUserCheck, TabsOnManyLinesAreCounted) {
  std::vector<std::string> lines = {header(30)};
  for (int i = 1; i <= 30; ++i) lines.push_back(viewkit::node(i, i * 10, 0) + "\tx");
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(lines));
  dir.write("TALVO.WK2", kWk2);
  const auto out = viewkit::schemview({"-C", dir.path().string(), "--check"}).out_lines();
  ASSERT_EQ(out.size(), 11U);
  EXPECT_EQ(out.front().rfind("TALVO.WK1:2: a tab at byte 36", 0), 0U);
  EXPECT_EQ(out[9].rfind("TALVO.WK1:11: a tab", 0), 0U);
  EXPECT_EQ(out.back(), "TALVO.WK1:12: this line and 19 more after it hold tabs as well");
}

}  // namespace
