// Whole runs of schemgeo on small work files: the worked example byte for
// byte, the defined edge cases, the refusals, and failures of the file system.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "dosrt/cp866.hpp"
#include "schemgeo.hpp"
#include "testkit.hpp"

namespace {

using testkit::crlf;

// Fills s with blanks on the right up to n characters and never cuts, so a longer s comes back as
// it is. The line builders below use it to put a marker letter right behind the columns the
// program writes; a marker that moved or vanished shows a write of the wrong width.
std::string pad(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}
// Holds at most 199 characters, as snprintf cuts the rest; the formats below stay far under that
// because the padding is added afterwards.
std::string printf_text(const char* format, auto... args) {
  char buf[200];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}
// The count takes columns 0 to 4, the results go into columns 5 to 57 (8 + 5 * 9 = 53 characters),
// and the marker stands in column 58.
std::string header(int nuzl) { return pad(printf_text("%5d", nuzl), 58) + "hdr"; }
// Number and coordinates fill columns 0 to 13. The program writes columns 26 to 35: the pressure
// in 8 positions, a blank and the free quadrant digit.
std::string node(int nn, int x, int y) { return pad(printf_text("%4d%5d%5d", nn, x, y), 36) + "n"; }
// d1 is the pressure that goes to node t1 and d2 the one that goes to node t2. The 40 result
// columns, 85 to 124, take four coordinates and a diameter (8 + 3 * 9 + 5).
std::string section(int t1, int t2, double d1, double d2, int diam) {
  return pad(printf_text("* 1 %d - %d 0 1.0 %.2f %.2f %d", t1, t2, d1, d2, diam), 125) + "s";
}
std::string file(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return crlf(text);
}
// Line `index` (0-based) of a work file, without its line end.
std::string line_of(const std::string& bytes, std::size_t index) {
  // The file must have more than index lines. A last line without a line end is returned up to the
  // end of the text, and a CR in front of the CR LF counts as part of the line.
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = bytes.find("\r\n", start) + 2;
  return bytes.substr(start, bytes.find("\r\n", start) - start);
}
// What schemgeo prints for a message: UTF-8 here, CP866 with CR LF on the console.
std::string console(std::string_view utf8) { return crlf(dosrt::utf8_to_cp866(utf8)); }

// One check of a line from a 0-based column up to the line's end, so the text must also include
// the marker behind the written columns. Line numbers count from 0 here, but from 1 in the
// program's messages.
struct Expect {
  int file;  // 1: TALVO.WK1, 2: TALVO.WK2
  std::size_t line;
  std::size_t column;
  std::string text;
};

// One run: the two files before it, and what must be seen after it. The cases fill the fields by
// position, so a new field belongs at the end, with a default.
struct RunCase {
  std::string name;
  std::optional<std::vector<std::string>> wk1, wk2;  // nullopt: the file is missing
  std::string out;                                   // standard output, UTF-8, LF
  int code;
  std::vector<Expect> expect;  // columns after the run
  bool wk1_unchanged = false, wk2_unchanged = false;
};

const std::string kNoExtents = " 9999.00  9999.00 -9999.00 -9999.00";

// The cases are built anew at each call. The two flags at the end of a case ask for a whole file
// to be byte for byte as before; expect checks single columns where a file does change.
std::vector<RunCase> cases() {
  std::vector<RunCase> c;
  c.push_back({"missing TALVO.WK1", std::nullopt, {{section(1, 2, 1, 1, 50)}},
               " Не открывается файл  TALVO.WK1\n", 100, {}, false, true});
  // The file exists but has no header line, so opening succeeds and the message is the one for a
  // failed read.
  c.push_back({"empty TALVO.WK1", {{}}, {{section(1, 2, 1, 1, 50)}}, " Не читается файл  TALVO.WK1\n", 100, {},
               true, true});
  c.push_back({"missing TALVO.WK2", {{header(1), node(1, 0, 0)}}, std::nullopt,
               " Не открывается файл  TALVO.WK2\n", 100, {}, true, false});
  c.push_back({"negative count", {{header(-1), node(1, 0, 0)}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка  Нет памяти\n", 100, {}, true, true});
  // Sections are rewritten one at a time, so the first line has its results when node 9 is not
  // found in the second. Node lines and header are written only after all sections, so TALVO.WK1
  // is untouched. Diameter 57 comes out as 50.
  c.push_back({"missing end node leaves the earlier sections rewritten",
               {{header(2), node(5, 10, 10), node(2, 30, 20)}},
               {{section(5, 2, 2, 1.9, 57), section(5, 9, 2, 1.9, 57), section(2, 5, 2, 1.9, 57)}},
               " Ошибка   Отсутствуют координаты узла\n", 100,
               {{2, 0, 85, "   10.00    10.00    30.00    20.00   50s"}, {2, 1, 85, pad("", 40) + "s"},
                {2, 2, 85, pad("", 40) + "s"}},
               true, false});
  // The header receives the smallest x and y, the largest x and y, then the shortest and longest
  // section. With no section the two lengths keep their starting values 9999 and -9999, and each
  // node gets pressure 0 and quadrant 1.
  c.push_back({"no section lines", {{header(2), node(1, -3, 4), node(2, 7, 0)}}, {{"** nothing but a comment"}},
               "", 0,
               {{1, 0, 5, "   -3.00     0.00     7.00     4.00  9999.00 -9999.00hdr"},
                {1, 1, 26, "    0.00 1n"}, {1, 2, 26, "    0.00 1n"}},
               false, true});
  // The node line is there, but a count of 0 means it is not read, so the first section already
  // fails to find its node.
  c.push_back({"zero nodes", {{header(0), node(1, 0, 0)}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка   Отсутствуют координаты узла\n", 100, {}, true, true});
  // The last pressure given to a node stays: node 1 gets 2.00 twice, then 2.20 as the start and
  // 2.10 as the end of its own loop. Axis-parallel sections take up no quadrant, so all digits are
  // 1, and the loop makes the shortest length 0.
  c.push_back({"self-loop and axis-parallel sections",
               {{header(3), node(1, 0, 0), node(2, 10, 0), node(3, 0, 20)}},
               {{section(1, 2, 2.0, 1.9, 100), section(1, 3, 2.0, 1.8, 100), section(1, 1, 2.2, 2.1, 100)}},
               "", 0,
               {{1, 0, 5, "    0.00     0.00    10.00    20.00     0.00    20.00hdr"},
                {1, 1, 26, "    2.10 1n"}, {1, 2, 26, "    1.90 1n"}, {1, 3, 26, "    1.80 1n"},
                {2, 2, 85, "    0.00     0.00     0.00     0.00  100s"}}});
  // The second record of node 1 gets no pressure, yet its coordinates still count in the header,
  // whose largest x and y are 50. Node 1 has its quadrant 1 taken by the section to (10, 10), so 2
  // is free; node 2 looks back into quadrant 3 and keeps 1.
  c.push_back({"duplicate node number: the first record wins",
               {{header(3), node(1, 0, 0), node(2, 10, 10), node(1, 50, 50)}}, {{section(1, 2, 2.5, 2.4, 80)}},
               "", 0,
               {{1, 0, 5, "    0.00     0.00    50.00    50.00    14.14    14.14hdr"},
                {1, 1, 26, "    2.50 2n"}, {1, 2, 26, "    2.40 1n"}, {1, 3, 26, "    0.00 1n"},
                {2, 0, 85, "    0.00     0.00    10.00    10.00   80s"}}});
  // Records without a line hold number 0 and coordinates 0, so a section from node 0 runs from (0,
  // 0) and has length 14.14. They are left out of the extents, which still begin at 5.
  c.push_back({"TALVO.WK1 shorter than its count: node 0 finds an unread record",
               {{header(4), node(1, 5, 5), node(2, 10, 10)}}, {{section(0, 2, 3.0, 2.9, 150)}}, "", 0,
               {{1, 0, 5, "    5.00     5.00    10.00    10.00    14.14    14.14hdr"},
                {1, 1, 26, "    0.00 1n"}, {1, 2, 26, "    2.90 1n"},
                {2, 0, 85, "    0.00     0.00    10.00    10.00  150s"}}});
  // Neighbouring numbers touch without a blank, so node lines have to be read by column width:
  // 1234, -9999 and 1234 from the first.
  c.push_back({"numbers that fill their columns",
               {{header(2), pad("1234-9999 1234", 36) + "n", pad(" 22 32767-9999", 36) + "n"}},
               {{section(1234, 22, 1, 1, 600)}}, "", 0,
               {{2, 0, 85, "-9999.00  1234.00 32767.00 -9999.00  600s"}}});
  // Field 5 is read as a whole number, so 12.5 gives 12 and leaves .5 for the next field. The
  // pressures then become 3.0 and 2.10, and the diameter is the 2 of 2.05, for which 40 is
  // written.
  c.push_back({"field 5 written with a point shifts the later fields",
               {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{pad("* 1 1 - 2 12.5 3.0 2.10 2.05 108", 125)}}, "", 0,
               {{1, 1, 26, "    3.00 2n"}, {1, 2, 26, "    2.10 1n"},
                {2, 0, 85, "    0.00     0.00    10.00    10.00   40"}}});
  // A section line has one asterisk in column 0: two asterisks, a blank or a Ctrl-Z in front of it
  // make the line pass. The Ctrl-Z also moves the rest by one, so the last check starts at column
  // 86.
  c.push_back({"lines that are not section lines pass unchanged",
               {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{pad("** comment", 130 - 2), pad(" * 1 1 - 2 0 1 1 1 50", 125), section(1, 2, 1, 1, 50),
                 "\x1A" + section(1, 2, 1, 1, 50)}},
               "", 0,
               {{2, 0, 85, pad("", 43)}, {2, 1, 85, pad("", 40)},
                {2, 2, 85, "    0.00     0.00    10.00    10.00   50s"}, {2, 3, 86, pad("", 40) + "s"}}});
  {
    // 64 sections from node 1 into quadrant 4 and one into quadrant 1.
    std::vector<std::string> many(64, section(1, 2, 1, 1, 50));
    // A section into quadrant 4 adds 512 and one into quadrant 1 adds 1: 64 * 512 + 1 = 32769,
    // octal 100001. The lowest digit is taken and the next is 0, so quadrant 2 is free.
    many.push_back(section(1, 3, 1, 1, 50));
    c.push_back({"direction code beyond 16 bits keeps its octal digits",
                 {{header(3), node(1, 0, 0), node(2, 5, -5), node(3, 5, 5)}}, many, "", 0,
                 {{1, 1, 26, "    1.00 2n"}}});
  }
  // The line has 30 + 1 + 68 = 99 bytes but reads as 98 characters, since the CR is dropped. The
  // CR lies in column 30, among those to be written; a digit or blank in its place would make 99
  // characters. It is found while the nodes are read, before any section is rewritten.
  c.push_back({"lone CR in a full node line's columns: written over, it would lengthen the line past its limit",
               {{header(2), pad("   1    0    0", 30) + "\r" + std::string(68, 'x'), node(2, 10, 10)}},
               {{section(1, 2, 1.5, 1.4, 50)}}, " Ошибка  лишний символ CR в строке 2 файла TALVO.WK1\n", 100, {},
               true, true});
  // The CR in column 14 is not in the text read, so column 26 of that text would be byte 27 of the
  // file.
  c.push_back({"lone CR in front of a node line's columns: it would shift them against the text read",
               {{header(1), pad("   1    0    0\r", 36) + "n"}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка  лишний символ CR в строке 2 файла TALVO.WK1\n", 100, {}, true, true});
  c.push_back({"lone CR in front of a section line's columns: the lines before it are rewritten",
               {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{section(1, 2, 1, 1, 50), pad("* 1 1 - 2 0 1.0 1.00 1.00 50\r", 125) + "s"}},
               " Ошибка  лишний символ CR в строке 2 файла TALVO.WK2\n", 100,
               {{2, 0, 85, "    0.00     0.00    10.00    10.00   50s"}}, true, false});
  // The CR is byte 125, the first behind the written columns, so nothing is shifted or written
  // over.
  c.push_back({"lone CR behind the columns of a line below its limit stays",
               {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{pad("* 1 1 - 2 0 1.0 1.00 1.00 50", 125) + "\rs"}}, "", 0,
               {{2, 0, 85, "    0.00     0.00    10.00    10.00   50\rs"}}});
  // Here 126 characters stand in front of the extra CR; the next case has 127 and is refused.
  c.push_back({"CR in front of the CR LF of a section line below its limit stays",
               {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{pad("* 1 1 - 2 0 1.0 1.00 1.00 50", 125) + "s\r"}}, "", 0,
               {{2, 0, 85, "    0.00     0.00    10.00    10.00   50s\r"}}});
  c.push_back({"CR in front of the CR LF of a section line at its limit: written over, it would lengthen the line",
               {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{pad("* 1 1 - 2 0 1.0 1.00 1.00 50", 127) + "\r"}},
               " Ошибка  лишний символ CR в строке 1 файла TALVO.WK2\n", 100, {}, true, true});
  // Refusals: nothing is written past a line's end or into the next line.
  c.push_back({"no node count", {{pad("  none", 58), node(1, 0, 0)}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка  нет числа узлов в заголовке TALVO.WK1\n", 100, {}, true, true});
  // The count can be read, but columns 5 to 57 do not exist: writing them would run over the line
  // end into the node line.
  c.push_back({"header too short", {{"    1", node(1, 0, 0)}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка  короткая строка: нужно не меньше 58 символов в строке 1 файла TALVO.WK1\n", 100, {},
               true, true});
  c.push_back({"header too long", {{pad(header(1), 99), node(1, 0, 0)}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка  заголовок TALVO.WK1 длиннее 98 символов\n", 100, {}, true, true});
  c.push_back({"node line too short", {{header(2), node(1, 0, 0), "   2   10   10"}},
               {{section(1, 2, 1, 1, 50)}},
               " Ошибка  короткая строка: нужно не меньше 36 символов в строке 3 файла TALVO.WK1\n", 100, {},
               true, true});
  // A node line of 99 characters comes in two pieces: the line itself is refused, not its rest.
  c.push_back({"node line too long", {{header(3), node(1, 0, 0), pad(node(2, 10, 10), 99), node(3, 5, 5)}},
               {{section(1, 2, 1, 1, 50)}}, " Ошибка  строка 3 файла TALVO.WK1 длиннее 98 символов\n", 100, {}, true,
               true});
  // One character short of the 125 needed. The length is checked line by line, so the good line
  // before it has already been rewritten.
  c.push_back({"section line too short", {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{section(1, 2, 1, 1, 50), pad("* 1 1 - 2 0 1 1 1 50", 124)}},
               " Ошибка  короткая строка: нужно не меньше 125 символов в строке 2 файла TALVO.WK2\n", 100,
               {{2, 0, 85, "    0.00     0.00    10.00    10.00   50s"}}, true, false});
  // 100000.00 takes 9 characters. The check comes before the line is written, so TALVO.WK2 stays
  // as it was.
  c.push_back({"pressure too wide for its column", {{header(2), node(1, 0, 0), node(2, 10, 10)}},
               {{section(1, 2, 100000, 1, 50)}},
               " Ошибка  давление не помещается в 8 позиций в строке 1 файла TALVO.WK2\n", 100, {}, true, true});
  // 40000 fits the five columns but exceeds 32767, the largest signed 16-bit number.
  c.push_back({"coordinate beyond 16 bits", {{header(1), pad("   1 40000    0", 36)}}, {{section(1, 1, 1, 1, 50)}},
               " Ошибка  число вне допустимого диапазона в строке 2 файла TALVO.WK1\n", 100, {}, true, true});
  // 70000 is more than 65535, so no 16-bit number can hold it; the message points at the section
  // line, not at a missing node.
  c.push_back({"node number beyond 16 bits", {{header(1), node(1, 0, 0)}}, {{section(1, 70000, 1, 1, 50)}},
               " Ошибка  число вне допустимого диапазона в строке 1 файла TALVO.WK2\n", 100, {}, true, true});
  return c;
}

// The parameter is the window size handed to the runtime. Results may not depend on it, so every
// size is held to the same expectations.
class RunCases : public ::testing::TestWithParam<std::size_t> {};

// Each case gets its own directory, so no file of one run reaches the next. The checks are EXPECT,
// so one failing case does not hide the others, and SCOPED_TRACE puts the case name into the
// failure text.
TEST_P(RunCases, OutputExitCodeAndFileBytes) {
  for (const RunCase& c : cases()) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    if (c.wk1) dir.write("TALVO.WK1", file(*c.wk1));
    if (c.wk2) dir.write("TALVO.WK2", file(*c.wk2));
    const std::string wk1_before = c.wk1 ? file(*c.wk1) : "";
    const std::string wk2_before = c.wk2 ? file(*c.wk2) : "";

    const auto r = testkit::run_in(dir.path(), schemgeo::run, nullptr, GetParam());
    EXPECT_EQ(r.out, console(c.out));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "");
    const std::string wk1 = c.wk1 ? dir.read("TALVO.WK1") : "";
    const std::string wk2 = c.wk2 ? dir.read("TALVO.WK2") : "";
    EXPECT_EQ(wk1.size(), wk1_before.size());  // never longer or shorter
    EXPECT_EQ(wk2.size(), wk2_before.size());
    if (c.wk1_unchanged) {
      EXPECT_EQ(wk1, wk1_before);
    }
    if (c.wk2_unchanged) {
      EXPECT_EQ(wk2, wk2_before);
    }
    for (const auto& e : c.expect) {
      const std::string line = line_of(e.file == 1 ? wk1 : wk2, e.line);
      // substr throws when the start lies past the end, so the column is limited to the line's
      // length; a line that is too short then fails the comparison with an empty text.
      EXPECT_EQ(line.substr(std::min(e.column, line.size())), e.text) << "file " << e.file << " line " << e.line;
    }
  }
}

// Nothing follows a last node line of 99 characters without a line end: it is
// read whole, as before, and its columns written.
TEST(RunEdges, ALastNodeLineOf99CharactersWithoutLineEndIsReadWhole) {
  testkit::ScratchDir dir;
  // The last line is appended after file() has put line ends on the others, so it ends with the
  // file.
  dir.write("TALVO.WK1", file({header(2), node(1, 0, 0)}) + pad(node(2, 10, 10), 99));
  dir.write("TALVO.WK2", file({section(1, 2, 1, 1, 50)}));
  const auto r = testkit::run_in(dir.path(), schemgeo::run);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 0);
  // Goes back 99 bytes to the start of the last line, then 26 on to its result columns. Node 2 is
  // the end of the section and gets its second pressure, 1.00.
  EXPECT_EQ(dir.read("TALVO.WK1").substr(dir.read("TALVO.WK1").size() - 99 + 26, 10), "    1.00 1");
}

INSTANTIATE_TEST_SUITE_P(Windows, RunCases, ::testing::Values(dosrt::kDefaultWindow, 16));

class WorkedExample : public ::testing::TestWithParam<std::size_t> {};

// The second pass works on the files the first one left. It gives the same bytes only if the
// written columns do not feed back into what is read as input.
TEST_P(WorkedExample, ByteForByteAndASecondRunChangesNothing) {
  const auto fixtures = testkit::source_dir() / "tests/cases/schemgeo/worked";
  testkit::ScratchDir dir;
  dir.copy_from(fixtures / "input");
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    const auto r = testkit::run_in(dir.path(), schemgeo::run, nullptr, GetParam());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("TALVO.WK1"), testkit::read_file(fixtures / "expected/TALVO.WK1"));
    EXPECT_EQ(dir.read("TALVO.WK2"), testkit::read_file(fixtures / "expected/TALVO.WK2"));
  }
}

// The program's upper-case names must find files in any mixture of cases, and the results must go
// into those files under the names they already have.
TEST_P(WorkedExample, LowerCaseNamesAreTheSameFiles) {
  const auto fixtures = testkit::source_dir() / "tests/cases/schemgeo/worked";
  testkit::ScratchDir dir;
  std::filesystem::copy_file(fixtures / "input/TALVO.WK1", dir / "talvo.wk1");
  std::filesystem::copy_file(fixtures / "input/TALVO.WK2", dir / "Talvo.Wk2");
  EXPECT_EQ(testkit::run_in(dir.path(), schemgeo::run, nullptr, GetParam()).code, 0);
  EXPECT_EQ(dir.read("talvo.wk1"), testkit::read_file(fixtures / "expected/TALVO.WK1"));
  EXPECT_EQ(dir.read("Talvo.Wk2"), testkit::read_file(fixtures / "expected/TALVO.WK2"));
}

// Runs without a directory: the runtime gets a pointer to files, which is declared first and so
// outlives it. One name is stored in lower case to check that the lookup ignores case here too.
TEST_P(WorkedExample, FilesInMemoryComeOutTheSame) {
  const auto fixtures = testkit::source_dir() / "tests/cases/schemgeo/worked";
  dosrt::MemoryFiles files;
  files.put("TALVO.WK1", testkit::read_file(fixtures / "input/TALVO.WK1"));
  files.put("talvo.wk2", testkit::read_file(fixtures / "input/TALVO.WK2"));
  dosrt::Runtime rt({.window = GetParam(), .memory = &files});
  EXPECT_EQ(schemgeo::run(rt), 0);
  EXPECT_EQ(*files.get("TALVO.WK1"), testkit::read_file(fixtures / "expected/TALVO.WK1"));
  EXPECT_EQ(*files.get("talvo.wk2"), testkit::read_file(fixtures / "expected/TALVO.WK2"));
}

// With a window of 1 or 50 the same input is handled in other pieces than with the default, and
// the bytes must still agree.
INSTANTIATE_TEST_SUITE_P(Windows, WorkedExample, ::testing::Values(dosrt::kDefaultWindow, 1, 50));

// Codes 0 to 4 have a message; 5 and -1 print nothing but still end the run with 100.
TEST(Diagnostics, ErrPrintsKnownCodesOnlyAndAlwaysEnds100) {
  struct Case {
    int n;
    std::string out;
  };
  const std::vector<Case> cases = {
      {0, " Синтаксическая ошибка в команде: x\n"}, {1, " Ошибка  x\n"},
      {2, " Не открывается файл  x\n"},           {3, " Не читается файл  x\n"},
      {4, " Ошибка при позизионировании  x\n"},   {5, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    dosrt::Runtime rt({.out = [&out](std::string_view b) { out.append(b); }});
    // The lambda promises an int but has no return statement, which works only because err does
    // not come back: it ends the run, and rt.run delivers the code.
    const int code = rt.run([&rt, &c]() -> int { schemgeo::err(rt, c.n, "x"); });
    EXPECT_EQ(code, 100) << c.n;
    EXPECT_EQ(out, console(c.out)) << c.n;
  }
}

TEST(Diagnostics, MissingNodeFileLeavesTheSectionFileUnopened) {
  testkit::ScratchDir dir;
  dir.write("TALVO.WK2", file({section(1, 1, 1, 1, 50)}));
  // A plan without arguments makes nothing fail and only records the operations. One entry in all
  // means that the failed open of TALVO.WK1 was the last thing done.
  dosrt::FaultPlan log;
  testkit::run_in(dir.path(), schemgeo::run, &log);
  ASSERT_EQ(log.log().size(), 1U);
  EXPECT_EQ(log.log()[0].file, "TALVO.WK1");
}

// Failures of the file system, through the stream layer's test seam.
TEST(FileSystemFailures, EveryLostWriteEndsTheRunWith100) {
  const auto fixtures = testkit::source_dir() / "tests/cases/schemgeo/worked";
  const std::string in1 = testkit::read_file(fixtures / "input/TALVO.WK1");
  const std::string in2 = testkit::read_file(fixtures / "input/TALVO.WK2");
  const std::string out2 = testkit::read_file(fixtures / "expected/TALVO.WK2");
  // The plan names the operation, the file and which occurrence of it fails. The expected files
  // show how far the run had got, so these cases also fix the order of the writes.
  struct Case {
    std::string name;
    dosrt::FaultPlan plan;
    std::size_t window;
    std::string out;
    std::string wk1, wk2;  // the files afterwards
  };
  // WK2 with only its first section line rewritten.
  const std::string wk2_first = out2.substr(0, out2.find("\r\n", out2.find("\r\n") + 2)) +
                                in2.substr(out2.find("\r\n", out2.find("\r\n") + 2));
  std::vector<Case> cases;
  // The first write survives although the run ends with an error. The expected text takes two
  // lines from the result and the rest from the input; one offset serves both because rewriting
  // keeps the lengths.
  cases.push_back({"second section write", dosrt::FaultPlan(2, dosrt::Op::Write, "TALVO.WK2"),
                   dosrt::kDefaultWindow, " Ошибка  не записывается файл TALVO.WK2\n", in1, wk2_first});
  // The writes themselves succeed and the loss appears only at the close, so TALVO.WK2 keeps its
  // input bytes. TALVO.WK1 is already complete by then.
  cases.push_back({"WK2 data refused at its close", dosrt::FaultPlan(1, dosrt::Op::Flush, "TALVO.WK2"),
                   dosrt::kDefaultWindow, " Ошибка  не записывается файл TALVO.WK2\n",
                   testkit::read_file(fixtures / "expected/TALVO.WK1"), in2});
  // Both files hold the full results, but a failed close must still be reported and end the run
  // with 100.
  cases.push_back({"WK1 close fails", dosrt::FaultPlan(1, dosrt::Op::Close, "TALVO.WK1"), dosrt::kDefaultWindow,
                   " Ошибка  не записывается файл TALVO.WK1\n",
                   testkit::read_file(fixtures / "expected/TALVO.WK1"), out2});
  // the section lines are rewritten where they lie: the first move is the one to the header
  cases.push_back({"move to the header fails", dosrt::FaultPlan(1, dosrt::Op::Seek, "TALVO.WK1"),
                   dosrt::kDefaultWindow, " Ошибка при позизионировании  TALVO.WK1\n", in1, out2});
  // The header is read before anything is written, so both files keep their input.
  cases.push_back({"header read fails", dosrt::FaultPlan(1, dosrt::Op::Read, "TALVO.WK1"), dosrt::kDefaultWindow,
                   " Не читается файл  TALVO.WK1\n", in1, in2});
  // The loop variable is not const because the run works on the plan itself, which is asked
  // afterwards whether it fired.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    dir.copy_from(fixtures / "input");
    const auto r = testkit::run_in(dir.path(), schemgeo::run, &c.plan, c.window);
    // Shows that the planned failure really took place; without it a code of 100 could come from
    // some other error.
    EXPECT_TRUE(c.plan.fired());
    EXPECT_EQ(r.code, 100);
    EXPECT_EQ(r.out, console(c.out));
    EXPECT_EQ(dir.read("TALVO.WK1"), c.wk1);
    EXPECT_EQ(dir.read("TALVO.WK2"), c.wk2);
  }
}

}  // namespace
