// schemview --check on small work files, one kind of problem each: the exact
// lines it prints and its exit code.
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

struct CheckCase {
  std::string name;
  std::vector<std::string> wk1, wk2;
  std::vector<std::string> findings;  // standard output, line by line
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

// Two nodes and one section between them: nothing to report.
const std::vector<std::string> kNodes = {header(2), node(1, 0, 0), node(2, 10, 0)};
const std::vector<std::string> kSections = {section(1, 2, 2.0, 1.9, 57)};

std::vector<CheckCase> cases() {
  return {
      {"Clean", kNodes, kSections, {}},
      {"CommentsAndBlankLinesInTheSectionFile", kNodes, {"** sections", "", section(1, 2, 2.0, 1.9, 57)}, {}},
      {"MissingEndNode",
       kNodes,
       {section(1, 2, 2.0, 1.9, 57), section(2, 9, 2.0, 1.9, 57)},
       {"TALVO.WK2:2: end node 9 is not in TALVO.WK1"}},
      {"EndNodePastTheCount",
       {header(2), node(1, 0, 0), node(2, 10, 0), node(3, 20, 0)},
       {section(2, 3, 2.0, 1.9, 57)},
       {"TALVO.WK1:1: the header counts 2 nodes, but 3 node lines follow: schemgeo never reads the last one",
        "TALVO.WK2:1: end node 3 is not in TALVO.WK1: it stands on line 4, past the 2 nodes that the header counts"}},
      {"DuplicatedNodeNumber",
       {header(3), node(1, 0, 0), node(2, 10, 0), node(1, 20, 0)},
       kSections,
       {"TALVO.WK1:4: node 1 is also on line 2: sections always find that first one, never this"}},
      {"TooFewNodeLines",
       {header(4), node(1, 0, 0), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:1: the header counts 4 nodes, but 2 node lines follow: 2 records stay empty, at (0, 0)"}},
      {"ShortHeaderLine",
       {"    2NET", node(1, 0, 0), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:1: line has 8 characters, too short for the extents and section lengths that schemgeo writes "
        "in bytes 5-57 (it needs 58)"}},
      {"ShortNodeLine",
       {header(2), "   1    0    0", node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:2: line has 14 characters, too short for the pressure and free-quadrant digit that schemgeo "
        "writes in bytes 26-35 (it needs 36)"}},
      {"ShortSectionLine",
       kNodes,
       {"*  1    1 -    2   0    1.000   2.00   1.90    57"},
       {"TALVO.WK2:1: line has 49 characters, too short for the end coordinates and diameter class that schemgeo "
        "writes in bytes 85-124 (it needs 125)"}},
      {"PressuresAtTheLimitsOfTheirColumns", kNodes, {section(1, 2, 99999.99, -9999.99, 57)}, {}},
      {"PressuresTooWideForTheirColumns",
       kNodes,
       {section(1, 2, 100000.0, -10000.0, 57)},
       {"TALVO.WK2:1: the pressure 100000.00 of end node 1 does not fit the 8 columns of its node line "
        "(-9999.99 to 99999.99)",
        "TALVO.WK2:1: the pressure -10000.00 of end node 2 does not fit the 8 columns of its node line "
        "(-9999.99 to 99999.99)"}},
      {"NodeCountBeyond16Bits",
       {pad("40000", 58), node(1, 0, 0), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:1: the node count 40000 is beyond 16 bits"}},
      {"CoordinateBeyond16Bits",
       {header(2), pad("   1 40000    0", 36), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:2: the x coordinate 40000 is beyond 16 bits"}},
      {"EndNodeBeyond16Bits",
       kNodes,
       {section(1, 70000, 2.0, 1.9, 57)},
       {"TALVO.WK2:1: field 4 (second end node) 70000 is beyond 16 bits",
        "TALVO.WK2:1: end node 4464 is not in TALVO.WK1"}},
      {"NegativeNodeCount",
       {header(-1), node(1, 0, 0)},
       {},
       {"TALVO.WK1:1: the node count -1 is negative"}},
      {"NumbersRunTogether",
       {header(3), node(1, 0, 0), node(2, 10, 0), pad("   732000   15", 36)},
       kSections,
       {"TALVO.WK1:4: the numbers run together: \"%4d%5d%5d\" reads node 7320 at (0, 15); in the columns 0-3, 4-8 "
        "and 9-13 the line says node 7 at (32000, 15): put a blank before each number"}},
      // The widths part numbers that fill their columns: 1234, -9999, 1234.
      {"FullColumnsAreReadRight",
       {header(3), node(1, 0, 0), node(2, 10, 0), pad("1234-9999 1234", 36)},
       kSections,
       {}},
      {"ZeroFilledColumnsAreReadRight",
       {header(3), node(1, 0, 0), node(2, 10, 0), pad("00030615023977", 36)},
       kSections,
       {}},
      {"NumbersRunTogetherOutsideTheColumns",
       {header(3), node(1, 0, 0), node(2, 10, 0), pad("  12345 10   20", 36)},
       kSections,
       {"TALVO.WK1:4: the numbers run together: \"%4d%5d%5d\" reads node 1234 at (5, 10): put a blank before each "
        "number"}},
      {"NodeLineWithTwoNumbers",
       {header(2), node(1, 0, 0), pad("   2   10", 36)},
       kSections,
       {"TALVO.WK1:3: the line holds only 2 of its three numbers (node number, x, y): y is taken as 0"}},
      {"SectionLineWithSevenFields",
       kNodes,
       {pad("*  1    1 -    2   0    1.000   2.00", 125)},
       {"TALVO.WK2:1: only 7 of the nine fields convert: fields 8 and 9 keep their values from the section line "
        "before"}},
      {"NodeLineLongerThanItsReadLimit",
       {header(3), node(1, 0, 0), pad(node(2, 10, 0), 120), node(3, 20, 0)},
       kSections,
       {"TALVO.WK1:3: the line is longer than 98 characters: schemgeo refuses it"}},
      {"EmptyNodeFile", {}, kSections, {"TALVO.WK1:1: the file is empty: there is no header line with the node count"}},
  };
}

class SchemviewCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SchemviewCheck, ReportsEachProblemOnItsLine) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(c.wk1));
  dir.write("TALVO.WK2", viewkit::file(c.wk2));
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(run.out_lines(), c.findings);
  EXPECT_EQ(run.code, c.findings.empty() ? 0 : 1);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemviewCheck, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.name; });

// The same checks hold after schemgeo has written its columns: its run on
// clean files leaves nothing to report.
TEST(SchemviewCheckAfterSchemgeo, CleanFilesStayClean) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(kNodes));
  dir.write("TALVO.WK2", viewkit::file(kSections));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.code, 0);
}

TEST(SchemviewCheckAfterSchemgeo, ProblemsStayProblems) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 10, 0), node(1, 20, 0)}));
  dir.write("TALVO.WK2", viewkit::file(kSections));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  EXPECT_EQ(viewkit::schemview({"-C", dir.path().string(), "--check"}).out_lines(),
            std::vector<std::string>{"TALVO.WK1:4: node 1 is also on line 2: sections always find that first one, never this"});
}

TEST(SchemviewCheck, AFileThatCannotBeOpenedIsNoFinding) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(kNodes));
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err_lines(), std::vector<std::string>{"schemview: cannot open TALVO.WK2 in " + dir.path().string()});
}

}  // namespace
