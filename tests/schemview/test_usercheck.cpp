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

// Adds blanks up to n bytes and never cuts. The count is in bytes, so a Cyrillic letter in UTF-8
// counts as two. The 14 bytes of "   1    0    0" padded to 26 put whatever is appended next at
// byte 26.
std::string pad(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// Three lines, the header and two nodes, which gives the count of 3 in LfOnlyLineEnds. The nodes
// stand at different points and kWk2 joins them, so a case built on this pair shows just the
// mistake it adds.
const std::string kWk1 = viewkit::file({header(2), node(1, 0, 0), node(2, 10, 0)});
const std::string kWk2 = viewkit::file({section(1, 2, 2.0, 1.9, 57)});

// Changes the first occurrence only. Text that does not occur makes find return npos and replace
// throw std::out_of_range, so a test cannot go on with an unedited fixture.
std::string replaced(std::string s, std::string_view what, std::string_view with) {
  return s.replace(s.find(what), what.size(), with);
}

std::string lf_only(std::string s) {
  for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
  return s;
}

// One row of the table: the files to write and the findings to expect. An empty lines stands for a
// run that finds nothing and exits with 0; the note about schemgeo is checked apart and does not
// belong in it. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct UserCase {
  std::string name;
  std::string wk1, wk2;  // the bytes of the files
  std::vector<std::string> lines;
  // gtest finds this by argument-dependent lookup and prints the name in place of the object's
  // bytes.
  friend void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<UserCase> cases() {
  const std::string lesnaya = "\xD0\x9B\xD0\xB5\xD1\x81\xD0\xBD\xD0\xB0\xD1\x8F";  // "Лесная" in UTF-8
  return {
      {"ByteOrderMark", "\xEF\xBB\xBF" + kWk1, kWk2,
       {"TALVO.WK1:1: файл начинается с метки порядка байтов UTF-8: рабочие файлы должны быть в CP866 (кириллица "
        "DOS) без неё; сохраните файл в CP866",
        "TALVO.WK1:1: в начале строки заголовка нет числа узлов"}},
      {"Utf8Remark", viewkit::file({header(2), node(1, 0, 0) + lesnaya, node(2, 10, 0) + lesnaya}), kWk2,
       {"TALVO.WK1:2: текст в UTF-8 (таких строк в файле: 2): рабочие файлы должны быть в CP866 (кириллица DOS); "
        "перекодируйте файл, например iconv -f UTF-8 -t CP866"}},
      // CP866 Cyrillic is not taken for UTF-8: "Лесная" in CP866.
      {"Cp866RemarkIsFine", viewkit::file({header(2), node(1, 0, 0) + "\x8B\xA5\xE1\xAD\xA0\xEF", node(2, 10, 0)}),
       kWk2, {}},
      {"LfOnlyLineEnds", lf_only(kWk1), kWk2,
       {"TALVO.WK1:1: строка кончается одним LF (таких строк в файле: 3): schemgeo считает конец строки за два "
        "байта и записал бы свои столбцы не туда; замените концы строк на CR LF, например unix2dos"}},
      {"TabInANodeLine", viewkit::file({header(2), "   1\t0    0" + std::string(30, ' '), node(2, 10, 0)}), kWk2,
       {"TALVO.WK1:2: табуляция в байте 4: программы читают фиксированные столбцы и считают табуляцию одним байтом, "
        "так что всё, что за ней, стоит не в тех столбцах, где кажется; замените каждую табуляцию пробелами"}},
      // The programs read up to the first Ctrl-Z: a tab and LF-only line ends behind it are no one's concern.
      {"NothingBehindCtrlZCounts", kWk1 + "\x1A   3\t0    0\n\xEF\xBB\xBF\n", kWk2, {}},
      {"RemarkInTheWrittenColumns", viewkit::file({header(2), pad("   1    0    0      ул", 30) + "ица", node(2, 10, 0)}),
       kWk2, {}},  // replaced below by its CP866 form
      {"RemarkShiftedThereByATab",
       viewkit::file({header(2), "   1    0    0\t\t\t\t\t\t\t\t\t\t\t\tLesnaya 5" + std::string(20, ' '), node(2, 10, 0)}),
       kWk2,
       {"TALVO.WK1:2: табуляция в байте 14: программы читают фиксированные столбцы и считают табуляцию одним байтом, "
        "так что всё, что за ней, стоит не в тех столбцах, где кажется; замените каждую табуляцию пробелами",
        "TALVO.WK1:2: в байтах 26-35 текст \"Lesnaya 5\": это столбцы давления и цифры свободного квадранта, "
        "которые пишет schemgeo, и текст пропадёт (его сдвинула сюда табуляция перед ним); перенесите текст на "
        "байт 36 или дальше"}},
      {"NameInTheHeaderExtents", pad("    2  Zarechny", 70) + "\r\n" + kWk1.substr(kWk1.find('\n') + 1), kWk2,
       {"TALVO.WK1:1: в байтах 5-57 текст \"  Zarechny\": это столбцы габаритов и длин участков, которые пишет "
        "schemgeo, и текст пропадёт; перенесите текст на байт 58 или дальше"}},
      {"EmptySectionFile", kWk1, "",
       {"TALVO.WK2:1: в файле нет строк участков: schemgeo даст каждому узлу давление 0.00 и цифру 1, и рисовать "
        "нечего; сначала запишите в него участки сети"}},
      {"CoincidentNodes", viewkit::file({header(3), node(1, 0, 0), node(2, 10, 0), node(3, 10, 0)}),
       viewkit::file({section(1, 2, 2.0, 1.9, 57), section(2, 3, 1.9, 1.8, 57)}),
       {"TALVO.WK1:4: узел 3 стоит в точке (10, 0), как и узел 2 из строки 3: их знаки и подписи ложатся друг на "
        "друга; дайте одному из них другие координаты чертежа",
        "TALVO.WK2:2: участок от узла 2 до узла 3 имеет длину 0: оба конца стоят в точке (10, 0), кратчайший "
        "участок у schemgeo станет 0.00, а участка не будет видно; проверьте его конечные узлы"}},
      {"SectionFromANodeToItself", kWk1, viewkit::file({section(1, 2, 2.0, 1.9, 57), section(2, 2, 1.9, 1.9, 57)}),
       {"TALVO.WK2:2: участок от узла 2 до узла 2 имеет длину 0: оба конца стоят в точке (10, 0), кратчайший "
        "участок у schemgeo станет 0.00, а участка не будет видно; проверьте его конечные узлы"}},
  };
}

// Registered under the prefix Cases/, so the plain tests below that share the name form a suite of
// their own and do not use this class.
class SchemviewUserCheck : public ::testing::TestWithParam<UserCase> {};

TEST_P(SchemviewUserCheck, NamesTheLineAndWhatToDo) {
  UserCase c = GetParam();
  // Both the bytes and the expectation are replaced: the row in the table has UTF-8 text and no
  // findings, and would otherwise take the branch for a run that finds nothing.
  if (c.name == "RemarkInTheWrittenColumns") {  // the CP866 text "улица" from byte 26
    c.wk1 = viewkit::file({header(2), pad("   1    0    0", 26) + "\xE3\xAB\xA8\xE6\xA0" + std::string(10, ' '), node(2, 10, 0)});
    c.lines = {"TALVO.WK1:2: в байтах 26-35 текст \"улица\": это столбцы давления и цифры свободного квадранта, "
               "которые пишет schemgeo, и текст пропадёт; перенесите текст на байт 36 или дальше"};
  }
  ScratchDir dir;
  dir.write("TALVO.WK1", c.wk1);
  dir.write("TALVO.WK2", c.wk2);
  std::vector<std::string> args = {"-C", dir.path().string(), "--check"};
  args.insert(args.end(), viewkit::kUnitGiven.begin(), viewkit::kUnitGiven.end());
  const auto run = viewkit::schemview(args);
  auto lines = run.out_lines();
  // Files before schemgeo, but for a header without its count: the note after the findings.
  if (c.name != "ByteOrderMark") {
    // back and pop_back need an element; the assertion leaves the test when nothing was printed.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), viewkit::before_schemgeo_line());
    lines.pop_back();
  }
  if (c.lines.empty()) {
    // With the note taken off, a run without findings still prints one line. Its wording is not
    // compared here.
    EXPECT_EQ(lines.size(), 1U) << run.out;
    EXPECT_EQ(run.code, 0);
  } else {
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(run.code, 1);
  }
  EXPECT_EQ(run.err, "");
  viewkit::expect_one_judgement(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemviewUserCheck, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.name; });

// schemgeo ran, then a node got new coordinates: every section that names it
// still ends where the node stood.
TEST(SchemviewUserCheck, GeometryOlderThanTheNodes) {
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 10, 0), node(3, 20, 0)}));
  // Node 2 ends the first section and starts the second, so moving it alone must give a finding
  // for each.
  dir.write("TALVO.WK2", viewkit::file({section(1, 2, 2.0, 1.9, 57), section(2, 3, 1.9, 1.8, 57)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  // The edit goes into the file as schemgeo left it. Old and new text are both 14 bytes long, so
  // the columns behind them stay in place.
  dir.write("TALVO.WK1", replaced(dir.read("TALVO.WK1"), "   2   10    0", "   2   12    5"));
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check", "--pressure-unit", "кгс/см²"});
  EXPECT_EQ(run.out_lines(),
            (std::vector<std::string>{
                "TALVO.WK2:1: координаты концов в байтах 85-124 ставят узел 2 в точку (10.00, 0.00), а в TALVO.WK1, "
                "строка 3, он в точке (12, 5): узел передвинули после запуска schemgeo; запустите schemgeo снова",
                "TALVO.WK2:2: координаты концов в байтах 85-124 ставят узел 2 в точку (10.00, 0.00), а в TALVO.WK1, "
                "строка 3, он в точке (12, 5): узел передвинули после запуска schemgeo; запустите schemgeo снова"}));
  EXPECT_EQ(run.code, 1);
}

// Copied from a system that tells case apart: the programs take one of them.
TEST(SchemviewUserCheck, WorkFilesTwiceWithNamesThatDifferInCase) {
  ScratchDir dir;
  dir.write("TALVO.WK1", kWk1);
  // Needs a file system that tells case apart; elsewhere this write would replace TALVO.WK1 and
  // leave one file. The contents are equal, so the finding rests on the names alone.
  dir.write("talvo.wk1", kWk1);
  dir.write("TALVO.WK2", kWk2);
  const auto run = viewkit::schemview({"-C", dir.path().string(), "--check", "--pressure-unit", "кгс/см²"});
  EXPECT_EQ(run.out_lines(), (std::vector<std::string>{
                                 "TALVO.WK1: в каталоге есть TALVO.WK1, talvo.wk1 — имена, которые различаются только "
                                 "регистром: schemview и schemgeo читают TALVO.WK1, но в системе, не различающей "
                                 "регистр (DOS, Windows), может быть только один из них; удалите или переименуйте "
                                 "остальные",
                                 viewkit::before_schemgeo_line()}));
  EXPECT_EQ(run.code, 1);
}

// Tabs on many lines: the first ten named, the rest counted from the eleventh.
TEST(SchemviewUserCheck, TabsOnManyLinesAreCounted) {
  std::vector<std::string> lines = {header(30)};
  // node() fills bytes 0 to 35, so the tab lands at byte 36, behind the fixed columns. Each node
  // has its own x, which keeps findings about coincident nodes out of the count.
  for (int i = 1; i <= 30; ++i) lines.push_back(viewkit::node(i, i * 10, 0) + "\tx");
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file(lines));
  dir.write("TALVO.WK2", kWk2);
  auto out = viewkit::schemview({"-C", dir.path().string(), "--check", "--pressure-unit", "кгс/см²"}).out_lines();
  ASSERT_EQ(out.size(), 12U);
  EXPECT_EQ(out.back(), viewkit::before_schemgeo_line());
  out.pop_back();
  EXPECT_EQ(out.front().rfind("TALVO.WK1:2: табуляция в байте 36", 0), 0U);
  EXPECT_EQ(out[9].rfind("TALVO.WK1:11: табуляция", 0), 0U);
  EXPECT_EQ(out.back(), "TALVO.WK1:12: табуляции есть и в этой строке, и ещё в 19 строках после неё");
}

}  // namespace
