// schemview --check on small work files, one kind of problem each: the exact
// lines it prints and its exit code.
#include <gtest/gtest.h>

#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;
using viewkit::header;
using viewkit::node;
using viewkit::section;

// Counts bytes and cuts nothing: a string already n bytes or longer comes back unchanged.
std::string pad(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// One run of the check: the lines of both work files and what must be printed for them. Findings
// are compared as whole lines and in order, so a change to the wording of a message has to be made
// here too.
struct CheckCase {
  std::string name;
  std::vector<std::string> wk1, wk2;
  std::vector<std::string> findings;  // standard output, line by line
  bool unusable_header = false;       // nothing more is judged: no note that schemgeo has not run
  // GoogleTest finds this by argument-dependent lookup and prints the name of a failing case
  // instead of the bytes of the struct.
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

// Two nodes and one section between them: nothing to report.
const std::vector<std::string> kNodes = {header(2), node(1, 0, 0), node(2, 10, 0)};
const std::vector<std::string> kSections = {section(1, 2, 2.0, 1.9, 57)};

std::vector<CheckCase> cases() {
  // Some expected values need working out. End node 70000 is also reported missing as 4464, which
  // is 70000 - 65536, the part that 16 bits keep. In "   732000   15" the blanks skipped by %4d do
  // not count towards its width, so it takes 7320, the next field takes the remaining 00, and the
  // last takes 15. "00030615023977" has no blanks to skip and splits by width into 3, 6150 and
  // 23977, so nothing is reported. The limits of the pressures are the widest values of 8
  // characters: 99999.99 and -9999.99 fit, 100000.00 has nine.
  return {
      {"Clean", kNodes, kSections, {}},
      {"CommentsAndBlankLinesInTheSectionFile", kNodes, {"** sections", "", section(1, 2, 2.0, 1.9, 57)}, {}},
      {"MissingEndNode",
       kNodes,
       {section(1, 2, 2.0, 1.9, 57), section(2, 9, 2.0, 1.9, 57)},
       {"TALVO.WK2:2: конечного узла 9 нет в TALVO.WK1"}},
      {"EndNodePastTheCount",
       {header(2), node(1, 0, 0), node(2, 10, 0), node(3, 20, 0)},
       {section(2, 3, 2.0, 1.9, 57)},
       {"TALVO.WK1:1: заголовок насчитывает 2 узла, а строк узлов за ним 3: последнюю строку schemgeo не читает",
        "TALVO.WK2:1: конечного узла 3 нет в TALVO.WK1: он стоит в строке 4, а заголовок насчитывает только 2 узла; "
        "исправьте число узлов в заголовке"}},
      {"DuplicatedNodeNumber",
       {header(3), node(1, 0, 0), node(2, 10, 0), node(1, 20, 0)},
       kSections,
       {"TALVO.WK1:4: узел 1 есть и в строке 2: участки всегда находят ту, первую, а эту никогда; дайте узлу другой "
        "номер"}},
      {"TooFewNodeLines",
       {header(4), node(1, 0, 0), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:1: заголовок насчитывает 4 узла, а строк узлов за ним 2: остальные записи (2) остаются пустыми, в "
        "точке (0, 0)"}},
      {"ShortHeaderLine",
       {"    2NET", node(1, 0, 0), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:1: в строке 8 символов: мало для габаритов и длин участков, которые schemgeo пишет в байты 5-57 "
        "(нужно 58)"}},
      {"ShortNodeLine",
       {header(2), "   1    0    0", node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:2: в строке 14 символов: мало для давления и цифры свободного квадранта, которые schemgeo пишет в "
        "байты 26-35 (нужно 36)"}},
      {"ShortSectionLine",
       kNodes,
       {"*  1    1 -    2   0    1.000   2.00   1.90    57"},
       {"TALVO.WK2:1: в строке 49 символов: мало для координат концов и класса диаметра, которые schemgeo пишет в "
        "байты 85-124 (нужно 125)"}},
      {"PressuresAtTheLimitsOfTheirColumns", kNodes, {section(1, 2, 99999.99, -9999.99, 57)}, {}},
      {"PressuresTooWideForTheirColumns",
       kNodes,
       {section(1, 2, 100000.0, -10000.0, 57)},
       {"TALVO.WK2:1: давление 100000.00 конечного узла 1 не помещается в 8 столбцов его строки узла "
        "(от -9999.99 до 99999.99)",
        "TALVO.WK2:1: давление -10000.00 конечного узла 2 не помещается в 8 столбцов его строки узла "
        "(от -9999.99 до 99999.99)"}},
      {"NodeCountBeyond16Bits",
       {pad("40000", 58), node(1, 0, 0), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:1: число узлов 40000 не помещается в 16 бит"},
       true},
      {"CoordinateBeyond16Bits",
       {header(2), pad("   1 40000    0", 36), node(2, 10, 0)},
       kSections,
       {"TALVO.WK1:2: координата x 40000 не помещается в 16 бит"}},
      {"EndNodeBeyond16Bits",
       kNodes,
       {section(1, 70000, 2.0, 1.9, 57)},
       {"TALVO.WK2:1: поле 4 (второй конечный узел) 70000 не помещается в 16 бит",
        "TALVO.WK2:1: конечного узла 4464 нет в TALVO.WK1"}},
      {"NegativeNodeCount",
       {header(-1), node(1, 0, 0)},
       {},
       {"TALVO.WK1:1: число узлов -1 отрицательно",
        "TALVO.WK2:1: в файле нет строк участков: schemgeo даст каждому узлу давление 0.00 и цифру 1, и рисовать "
        "нечего; сначала запишите в него участки сети"},
       true},
      {"NumbersRunTogether",
       {header(3), node(1, 0, 0), node(2, 10, 0), pad("   732000   15", 36)},
       kSections,
       {"TALVO.WK1:4: числа слились: \"%4d%5d%5d\" читает узел 7320 в точке (0, 15), а по столбцам 0-3, 4-8 и "
        "9-13 в строке узел 7 в точке (32000, 15); поставьте пробел перед каждым числом"}},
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
       {"TALVO.WK1:4: числа слились: \"%4d%5d%5d\" читает узел 1234 в точке (5, 10); поставьте пробел перед "
        "каждым числом"}},
      {"NodeLineWithTwoNumbers",
       {header(2), node(1, 0, 0), pad("   2   10", 36)},
       kSections,
       {"TALVO.WK1:3: в строке только 2 из трёх чисел (номер узла, x, y): y берётся равным 0"}},
      {"SectionLineWithSevenFields",
       kNodes,
       {pad("*  1    1 -    2   0    1.000   2.00", 125)},
       {"TALVO.WK2:1: читаются только 7 из девяти полей: поля 8 и 9 сохраняют значения из предыдущей строки "
        "участка"}},
      {"NodeLineLongerThanItsReadLimit",
       {header(3), node(1, 0, 0), pad(node(2, 10, 0), 120), node(3, 20, 0)},
       kSections,
       {"TALVO.WK1:3: строка длиннее 98 символов: её остаток прочитался бы как следующая строка узла и все "
        "дальнейшие строки узлов сдвинулись бы на одну, поэтому schemgeo её не примет; укоротите её до 98 символов"}},
      {"EmptyNodeFile", {}, kSections, {"TALVO.WK1:1: файл пуст: нет строки заголовка с числом узлов"}, true},
  };
}

// Holds no state: each case makes its own scratch directory, so cases cannot see each other's
// files.
class SchemviewCheck : public ::testing::TestWithParam<CheckCase> {};

// Writes the two files of the case, runs the check on them, takes the closing note off the output
// where one is due, and compares what is left with the findings, the exit code and an empty error
// stream.
TEST_P(SchemviewCheck, ReportsEachProblemOnItsLine) {
  const CheckCase& c = GetParam();
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(c.wk1));
  // Both files are written even when a case has no lines for one of them, because an absent file
  // is a different outcome, with exit code 2, tested at the end.
  dir.write("TALVO.WK2", viewkit::file(c.wk2));
  std::vector<std::string> args = {"-C", dir.path().string(), "--check"};
  args.insert(args.end(), viewkit::kUnitGiven.begin(), viewkit::kUnitGiven.end());
  const auto run = viewkit::schemview(args);
  auto lines = run.out_lines();
  // The fixtures are files before schemgeo: the check says so after its findings.
  if (!c.unusable_header) {
    // Has to be fatal, as back() and pop_back() on an empty vector are undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), viewkit::before_schemgeo_line());
    // Taken off so that the rest can be compared exactly; the cases do not list this line among
    // their findings.
    lines.pop_back();
  }
  if (c.findings.empty()) {
    // A clean run still prints its summary. Only the end of that line is compared here, because
    // the counts before it differ from case to case; CleanFilesStayClean compares a whole one.
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_TRUE(lines[0].ends_with("; ошибок не найдено")) << run.out;
  } else {
    EXPECT_EQ(lines, c.findings);
  }
  // The note about schemgeo does not count as a problem: a clean case prints it and still exits
  // with 0.
  EXPECT_EQ(run.code, c.findings.empty() ? 0 : 1);
  EXPECT_EQ(run.err, "");
  viewkit::expect_one_judgement(dir.path());
}

// GoogleTest requires the names to be unique and made of letters, digits and underscores, so a new
// case needs such a name.
INSTANTIATE_TEST_SUITE_P(Cases, SchemviewCheck, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.name; });

// The same checks hold after schemgeo has written its columns: its run on
// clean files leaves nothing to report.
TEST(SchemviewCheckAfterSchemgeo, CleanFilesStayClean) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(kNodes));
  dir.write("TALVO.WK2", viewkit::file(kSections));
  // Fatal, because without a successful run the files would still be in their earlier state and
  // the test would show nothing about the written columns.
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check", "--pressure-unit", "кгс/см²"});
  // Comparing the whole output also shows that the note about schemgeo is gone once it has run:
  // the summary is the only line.
  EXPECT_EQ(run.out_lines(), std::vector<std::string>{"TALVO.WK1: 2 узла, TALVO.WK2: 1 участок; ошибок не найдено"});
  EXPECT_EQ(run.code, 0);
}

TEST(SchemviewCheckAfterSchemgeo, ProblemsStayProblems) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 10, 0), node(1, 20, 0)}));
  dir.write("TALVO.WK2", viewkit::file(kSections));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  EXPECT_EQ(viewkit::schemview({"-C", dir.path().string(), "--check", "--pressure-unit", "кгс/см²"}).out_lines(),
            std::vector<std::string>{"TALVO.WK1:4: узел 1 есть и в строке 2: участки всегда находят ту, первую, а эту никогда; дайте узлу другой "
        "номер"});
}

// Only the node file is written. Exit code 2 sets a check that could not be made apart from one
// that found problems, which exits with 1, and the message goes to standard error so that standard
// output holds nothing that could pass for a finding.
TEST(SchemviewCheck, AFileThatCannotBeOpenedIsNoFinding) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(kNodes));
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err_lines(), std::vector<std::string>{"schemview: не удаётся открыть TALVO.WK2 в каталоге " + dir.path().string()});
}

}  // namespace
