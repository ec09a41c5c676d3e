// Whole runs of ressplit in scratch directories: the worked example byte for
// byte, the header integers, the blocks and their work-file lines, and every
// way a run can fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dosrt/cp866.hpp"
#include "ressplit.hpp"
#include "testkit.hpp"

namespace {

using namespace dosrt::literals;
using namespace std::string_literals;
using testkit::crlf;
using testkit::ScratchDir;

const std::filesystem::path kWorked = testkit::source_dir() / "tests" / "cases" / "ressplit" / "worked";
// trub1.wrk is left out because it is made later, as a copy of trub.wrk, and fails in its own
// ways. The order counts: complete() keeps it, and LostWrites finds uch.wrk at index 2.
const std::vector<std::string> kWorkFiles = {"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk"};

std::string expected(const std::string& name) { return testkit::read_file(kWorked / "expected" / name); }

const std::string kUnknown = std::string("Неопознанное имя блока \n"_cp866);

// Runs ressplit::run on the files in dir. faults makes a chosen operation fail, and window sets
// how much a stream holds before it writes out: a small one brings a lost write forward from the
// close to the line itself.
testkit::RunResult run(const ScratchDir& dir, dosrt::FaultPlan* faults = nullptr,
                       std::size_t window = dosrt::kDefaultWindow) {
  return testkit::run_in(dir.path(), ressplit::run, faults, window);
}

// ---------------------------------------------------------------------------
// The worked example

class ressplitWorked : public ::testing::TestWithParam<std::size_t> {};

// The work files start out longer than anything the run writes to them, 302 bytes against 81 at
// most, so a file overwritten but not cut short would fail the comparison. The same bytes are
// expected for each window size.
TEST_P(ressplitWorked, ByteForByte) {
  ScratchDir dir;
  dir.copy_from(kWorked / "input");
  for (const std::string& name : kWorkFiles) dir.write(name, std::string(300, '#') + "\r\n");  // an earlier run's
  dir.write("trub1.wrk", std::string(300, '#'));

  const testkit::RunResult r = run(dir, nullptr, GetParam());
  // A run that goes through ends with 6, even though the unknown block 'ZZZ' was reported on the
  // way.
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, expected("_stderr"));
  for (const std::string& name : kWorkFiles) EXPECT_EQ(dir.read(name), expected(name)) << name;
  EXPECT_EQ(dir.read("trub1.wrk"), expected("trub1.wrk"));
}

INSTANTIATE_TEST_SUITE_P(Windows, ressplitWorked, ::testing::Values(dosrt::kDefaultWindow, 1, 16));

TEST(ressplitWorkedFixture, SizesAndMessageAsStated) {
  EXPECT_EQ(expected("talvo.wrk").size(), 81u);
  EXPECT_EQ(expected("potr.wrk").size(), 9u);
  EXPECT_EQ(expected("uch.wrk").size(), 30u);
  EXPECT_EQ(expected("istk.wrk").size(), 14u);
  EXPECT_EQ(expected("_stderr"), crlf(kUnknown + "'ZZZ'\n"));
}

// ---------------------------------------------------------------------------
// The header integers of TALVO.WK1: the layout of uch.wrk and the end of the
// closing line

struct HeaderCase {
  std::string name;
  std::string header;  // the bytes of TALVO.WK1
  bool field7_first;   // hdr2 of 2 or more
  std::string ending;  // hdr2 and hdr3 as the closing line ends
};

// The node count, read first, also stands in hdr3 until a third integer replaces it, and hdr2 is 0
// until a second one is read. So "12 2" ends in 2 and 12, and "12" in 0 and 12. In the last case
// the reading takes 100 from 100.00 and stops at the point, hence hdr2 of 100 with hdr3 still 12.
// A header without LF loses its last character before the numbers are read: "12 2 7" counts as "12
// 2 ".
TEST(ressplitHeader, IntegersChooseTheSectionLayoutAndEndTheClosingLine) {
  const std::vector<HeaderCase> cases = {
      {"columns as schemgeo expects them", "   12" + std::string(53, ' ') + "    2    7\r\n", true, "2  7"},
      {"hdr2 of 3", "12 3 7\r\n", true, "3  7"},
      {"hdr2 of 1", "12 1 7\r\n", false, "1  7"},
      {"hdr2 of 0", "12 0 7\r\n", false, "0  7"},
      {"negative hdr2", "12 -4 7\r\n", false, "-4  7"},
      {"16-bit limits", "12 -32768 32767\r\n", false, "-32768  32767"},
      {"two integers: the node count stays in hdr3", "12 2\r\n", true, "2  12"},
      {"one integer", "12\r\n", false, "0  12"},
      {"no integer", "nodes\r\n", false, "0  0"},
      {"empty header line", "\r\n", false, "0  0"},
      {"last line without LF loses its last digit", "12 2 7", true, "2  12"},
      {"reals written by schemgeo", "   12  100.00   200.00   300.00   400.00     1.50    25.00    2    7\r\n", true,
       "100  12"},
  };
  // The trailing 0 keeps a7 and b7 from being the last field, which would carry its line end into
  // uch.wrk.
  const std::string report = "'UCHAST',a1,a2,a3,a4,a5,a6,a7,0\n'UCHAST',b1,b2,b3,b4,b5,b6,b7,0\n";
  for (const HeaderCase& c : cases) {
    ScratchDir dir;
    dir.write("TALVO.WK1", c.header);
    dir.write("razbor.txt", crlf(report));
    dir.write("trub.wrk", "");
    const testkit::RunResult r = run(dir);
    EXPECT_EQ(r.code, 6) << c.name;
    // Every line is built afresh, whatever hdr2 is.
    const std::string uch = c.field7_first ? "a7  a1  a2  a4  a3  a5  a6  \nb7  b1  b2  b4  b3  b5  b6  \n"
                                           : "a1  a2  a4  a3  a5  a6  \nb1  b2  b4  b3  b5  b6  \n";
    EXPECT_EQ(dir.read("uch.wrk"), crlf(uch)) << c.name;
    // The section count is padded to 9 columns and the two zeros count sources and consumers. The
    // report has no general-data block, so nothing stands between the two.
    EXPECT_EQ(dir.read("talvo.wrk"), crlf("2        0  0  " + c.ending + "\n")) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Blocks and the lines they give; TALVO.WK1 of the worked example (hdr2 2, hdr3 7)

struct BlockCase {
  std::string name;
  std::string report;  // LF line ends, written as CR LF
  std::string talvo, potr, uch, istk, err;
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// Ten zeros fill fields 1 to 10, so g11 is field 11. The text stops after the comma behind g21,
// for each case to add its own field 22.
const std::string kObs = "'OBS',0,0,0,0,0,0,0,0,0,0,'g11',g12,g13,g14,g15,g16,g17,g18,g19,g20,g21,";
const std::string kObsLines = "g11\ng12\ng13\ng14\ng15\ng16\ng17\n";
const std::string kUch = "'UCHAST',u1,u2,u3,u4,u5,u6,u7,0\n";
// Field 7 comes first because hdr2 is 2, and fields 3 and 4 change places. Two blanks follow every
// field, the last one too.
const std::string kUchLine = "u7  u1  u2  u4  u3  u5  u6  \n";

// The closing line of talvo.wrk holds the sections in 9 columns, fields 18 to 22 of the last 'OBS'
// block if there was one, the sources, the consumers, hdr2 and hdr3. Behind b22, "1  0  2  7" thus
// means one source, no consumer, hdr2 of 2 and hdr3 of 7. potr.wrk takes fields 8 and 9 of a
// 'USEL' line, istk.wrk fields 8, 10 and 9 of an 'ISTK' line.
std::vector<BlockCase> block_cases() {
  // Long values for the last case: eleven commas after 'OBS' put the first x in field 11, so c40
  // is field 18 and the four b15 are fields 19 to 22.
  const std::string a20(20, 'a'), b15(15, 'b'), c40(40, 'c');
  // In the case over 139 characters, 'UCHAST' and its comma take 9, u1 to u6 with theirs 18, and
  // 112 sevens make 139; ",0" then comes as a piece of its own, an unknown block. In the case with
  // missing fields, five empty fields joined by two blanks give 8 blanks; the last character is
  // dropped, as it is behind field 22 elsewhere, which leaves 7, and two more before the source
  // count make the 9.
  return {
      {"empty report", "", "0        0  0  2  7\n", "", "", "", ""},
      {"blocks in any order; the closing line last, from the last general-data block",
       kUch + "'OBS',,,,,,,,,,,a11,a12,a13,a14,a15,a16,a17,a18,a19,a20,a21,a22\n" +
           "'ISTK',0,0,0,0,0,0,0,1,40.0,300,0\n" +
           "'OBS',,,,,,,,,,,b11,b12,b13,b14,b15,b16,b17,b18,b19,b20,b21,b22\n",
       "a11\na12\na13\na14\na15\na16\na17\nb11\nb12\nb13\nb14\nb15\nb16\nb17\n"
       "1        b18  b19  b20  b21  b22  1  0  2  7\n",
       "", kUchLine, "1  300  40.0\n", ""},
      {"keywords match at the first column, case and quotes included",
       "'USEL'x,0,0,0,0,0,0,0,15,2.5,0\n 'USEL',0,0,0,0,0,0,0,16,2.5,0\n'usel',0,0,0,0,0,0,0,17,2.5,0\n"
       "'USEL,0,0,0,0,0,0,0,18,2.5,0\n'UCHAST,u1\n\n",
       "0        0  1  2  7\n", "15  2.5\n", "", "",
       kUnknown + " 'USEL',0,0,0,0,0,0,0,16,2.5,0\n" + kUnknown + "'usel',0,0,0,0,0,0,0,17,2.5,0\n" + kUnknown +
           "'USEL,0,0,0,0,0,0,0,18,2.5,0\n" + kUnknown + "'UCHAST,u1\n" + kUnknown + "\n"},
      {"a node is a consumer when field 9 reads as non-zero",
       "'USEL',0,0,0,0,0,0,0,1,,0\n'USEL',0,0,0,0,0,0,0,2,0,0\n'USEL',0,0,0,0,0,0,0,3,0.000,0\n"
       "'USEL',0,0,0,0,0,0,0,4,-0,0\n'USEL',0,0,0,0,0,0,0,5,abc,0\n'USEL',0,0,0,0,0,0,0,6,'0.0',0\n"
       "'USEL',0,0,0,0,0,0,0,15,-1.5,0\n'USEL',0,0,0,0,0,0,0,15, 2,0\n'USEL',0,0,0,0,0,0,0,16,1e-3x,0\n",
       "0        0  3  2  7\n", "15  -1.5\n15   2\n16  1e-3x\n", "", "", ""},
      {"a line over 139 characters is handled in pieces",
       "'UCHAST',u1,u2,u3,u4,u5,u6," + std::string(112, '7') + ",0\n", "1        0  0  2  7\n", "",
       std::string(112, '7') + "  u1  u2  u4  u3  u5  u6  \n", "", kUnknown + ",0\n"},
      {"a general-data block without line end loses the last character of field 22", kObs + "g22",
       kObsLines + "0        g18  g19  g20  g21  g2  0  0  2  7\n", "", "", "", ""},
      {"a quoted field 22 loses its own last character", kObs + "'g22'\n",
       kObsLines + "0        g18  g19  g20  g21  g2  0  0  2  7\n", "", "", "", ""},
      {"a plain last field keeps its line end in the work file",
       "'ISTK',0,0,0,0,0,0,0,1,40.0,300\n'USEL',0,0,0,0,0,0,0,15,2.5\n", "0        1  1  2  7\n", "15  2.5\n\n", "",
       "1  300\n  40.0\n", ""},
      {"a quoted field never closed runs to the line end, which it keeps",
       "'USEL',0,0,0,0,0,0,0,15,'2.5,0\n'USEL',0,0,0,0,0,0,0,'16',0.5,0\n", "0        0  2  2  7\n",
       "15  2.5,0\n\n16  0.5\n", "", "", ""},
      {"field 7 as the last field of a section line carries its line end",
       "'UCHAST',u1,u2,u3,u4,u5,u6,u7\n", "1        0  0  2  7\n", "", "u7\n  u1  u2  u4  u3  u5  u6  \n", "",
       ""},
      {"counts take the characters they need", repeat(kUch, 12), "12       0  0  2  7\n", "", repeat(kUchLine, 12),
       "", ""},
      {"a NUL ends the text of a line, not its read",
       "'ZZZ'\0abc\n'USEL',0,0,0,0,0,0,0,15,2.5\0,9\n'UCHAST',u1,u2,u3,u4,u5,u6,u7\0,0\n\0'ISTK',0\n"s,
       "1        0  1  2  7\n", "15  2.5\n", kUchLine, "", kUnknown + "'ZZZ'" + kUnknown},
      {"missing fields are empty",
       "'OBS',0\n'ISTK',0,0,0,0,0,0,0,1", repeat("\n", 7) + "0" + std::string(8 + 9, ' ') + "1  0  2  7\n", "", "",
       "1    \n", ""},
      {"text beyond the old buffer sizes is kept whole",
       "'OBS'" + std::string(11, ',') + "x,x,x,x,x,x,x," + c40 + repeat("," + b15, 4) + "\n" +
           "'USEL'" + std::string(8, ',') + "15,2.50000000000001,0\n" +
           "'ISTK'" + std::string(8, ',') + a20 + "," + b15 + b15 + "," + c40 + ",0\n",
       repeat("x\n", 7) + "0        " + c40 + repeat("  " + b15, 4) + "  1  1  2  7\n",
       "15  2.50000000000001\n", "", a20 + "  " + c40 + "  " + b15 + b15 + "\n", ""},
  };
}

TEST(ressplitBlocks, WorkFileLines) {
  for (const BlockCase& c : block_cases()) {
    ScratchDir dir;
    dir.copy_from(kWorked / "input");
    dir.write("razbor.txt", crlf(c.report));
    const testkit::RunResult r = run(dir);
    EXPECT_EQ(r.code, 6) << c.name;
    EXPECT_EQ(dir.read("talvo.wrk"), crlf(c.talvo)) << c.name;
    EXPECT_EQ(dir.read("potr.wrk"), crlf(c.potr)) << c.name;
    EXPECT_EQ(dir.read("uch.wrk"), crlf(c.uch)) << c.name;
    EXPECT_EQ(dir.read("istk.wrk"), crlf(c.istk)) << c.name;
    EXPECT_EQ(r.err, crlf(c.err)) << c.name;
  }
}

// The counts do not wrap at 16 bits.
TEST(ressplitBlocks, SectionCountBeyond32767) {
  ScratchDir dir;
  dir.copy_from(kWorked / "input");
  // These lines have no fields, so each gives seven empty ones with two blanks behind them, 14
  // bytes, and CR LF makes 16. The five digits of the count leave 4 blanks of its 9 columns.
  dir.write("razbor.txt", repeat("'UCHAST'\r\n", 40000));
  const testkit::RunResult r = run(dir);
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(dir.read("talvo.wrk"), "40000    0  0  2  7\r\n");
  EXPECT_EQ(dir.read("uch.wrk").size(), 40000u * 16);
}

// ---------------------------------------------------------------------------
// Failures: the message, the status, and what is left in every output file

struct FailureCase {
  std::string name;
  // Runs after the input and the old outputs are in place, so it can take them away or put
  // something else there.
  std::function<void(const ScratchDir&)> setup;
  std::optional<dosrt::FaultPlan> faults;
  std::string err;  // bytes on standard error
  int code;
  // Outputs not named here are not compared, such as one with a directory or a link to /dev/full
  // in its place.
  std::vector<std::pair<std::string, std::string>> left;  // output file and its bytes
  std::size_t window = dosrt::kDefaultWindow;
};

const std::string kOld = "old\r\n";  // what an earlier run left
std::string msg(std::string_view cp866) { return crlf(cp866); }
// 'ZZZ' is reported while razbor.txt is read, so a failure after that has this text before its own
// message, and an earlier one does not.
std::string worked_err() { return expected("_stderr"); }
std::string obs_lines_only() { return crlf(kObsLines); }

// The outputs in their state: untouched, emptied, or as the worked example has them.
using Left = std::vector<std::pair<std::string, std::string>>;
Left all_old() {
  return {{"talvo.wrk", kOld}, {"potr.wrk", kOld}, {"uch.wrk", kOld}, {"istk.wrk", kOld}, {"trub1.wrk", kOld}};
}
// The four work files as the worked example has them.
Left complete() {
  Left left;
  for (const std::string& name : kWorkFiles) left.emplace_back(name, expected(name));
  return left;
}
Left complete_and(std::string trub1) {
  Left left = complete();
  left.emplace_back("trub1.wrk", std::move(trub1));
  return left;
}
// Reading /dev/full gives NULs without end, so an output linked to it has to be dropped before
// check() reads the files in the list.
Left except(Left left, const std::string& name) {
  std::erase_if(left, [&name](const auto& entry) { return entry.first == name; });
  return left;
}

void remove(const ScratchDir& dir, const std::string& name) { std::filesystem::remove(dir / name); }
// A directory of that name cannot be opened for writing, while as an input it opens and then fails
// when read; the cases use it both ways. The file has to go first, or create_directory would fail.
void make_dir(const ScratchDir& dir, const std::string& name) {
  remove(dir, name);
  std::filesystem::create_directory(dir / name);
}
// /dev/full can be opened, but a write to it fails for lack of space, so the error shows when the
// held bytes are written out.
void make_full(const ScratchDir& dir, const std::string& name) {
  remove(dir, name);
  std::filesystem::create_symlink("/dev/full", dir / name);
}
auto removing(std::string name) {
  return [name](const ScratchDir& d) { remove(d, name); };
}
auto dir_for(std::string name) {
  return [name](const ScratchDir& d) { make_dir(d, name); };
}
auto full(std::vector<std::string> names) {
  return [names](const ScratchDir& d) {
    for (const std::string& name : names) make_full(d, name);
  };
}
auto writing(std::string name, std::string bytes) {
  return [name, bytes](const ScratchDir& d) { d.write(name, bytes); };
}
void nothing(const ScratchDir&) {}

void check(const FailureCase& c) {
  ScratchDir dir;
  dir.copy_from(kWorked / "input");
  for (const std::string& name : kWorkFiles) dir.write(name, kOld);
  dir.write("trub1.wrk", kOld);
  c.setup(dir);
  std::optional<dosrt::FaultPlan> faults = c.faults;
  const testkit::RunResult r = run(dir, faults ? &*faults : nullptr, c.window);
  EXPECT_EQ(r.code, c.code) << c.name;
  EXPECT_EQ(r.err, c.err) << c.name;
  for (const auto& [name, bytes] : c.left) EXPECT_EQ(dir.read(name), bytes) << c.name << ": " << name;
}

TEST(ressplitFailures, OpeningAndReading) {
  const std::string trub1_message = msg("Не могу открыть файл trub1.wrk\n"_cp866);
  // Status 1 goes with a file that cannot be opened, 100 with one that cannot be read or a header
  // that is empty or out of range. Outputs are emptied as they are opened, in the order talvo,
  // potr, uch, istk: when uch.wrk fails, the first two are empty while istk.wrk and trub1.wrk are
  // still old. trub1.wrk is opened after the report is done and is emptied even when trub.wrk is
  // missing; when neither opens, the message names trub.wrk.
  const std::vector<FailureCase> cases = {
      {"TALVO.WK1 missing", removing("TALVO.WK1"), {}, msg("Файл TALVO.WK1 не найден\n"_cp866), 1, all_old()},
      {"TALVO.WK1 empty", writing("TALVO.WK1", ""), {}, msg("Конец файла"_cp866), 100, all_old()},
      {"header integer beyond 16 bits", writing("TALVO.WK1", "12 40000 7\r\n"), {},
       msg("Число вне диапазона в заголовке TALVO.WK1\n"_cp866), 100, all_old()},
      {"node count beyond 16 bits", writing("TALVO.WK1", "70000 2 7\r\n"), {},
       msg("Число вне диапазона в заголовке TALVO.WK1\n"_cp866), 100, all_old()},
      {"razbor.txt missing", removing("razbor.txt"), {}, msg("Файл razbor.txt не найден\n"_cp866), 1, all_old()},
      {"talvo.wrk cannot be opened", dir_for("talvo.wrk"), {}, msg("Не могу открыть файл talvo.wrk\n"_cp866), 1,
       {{"potr.wrk", kOld}, {"uch.wrk", kOld}, {"istk.wrk", kOld}, {"trub1.wrk", kOld}}},
      {"potr.wrk cannot be opened", dir_for("potr.wrk"), {}, msg("Не могу открыть файл potr.wrk\n"_cp866), 1,
       {{"talvo.wrk", ""}, {"uch.wrk", kOld}, {"istk.wrk", kOld}, {"trub1.wrk", kOld}}},
      {"uch.wrk cannot be opened", dir_for("uch.wrk"), {}, msg("Не могу открыть файл uch.wrk\n"_cp866), 1,
       {{"talvo.wrk", ""}, {"potr.wrk", ""}, {"istk.wrk", kOld}, {"trub1.wrk", kOld}}},
      {"istk.wrk cannot be opened", dir_for("istk.wrk"), {}, msg("Не могу открыть файл istk.wrk\n"_cp866), 1,
       {{"talvo.wrk", ""}, {"potr.wrk", ""}, {"uch.wrk", ""}, {"trub1.wrk", kOld}}},
      {"trub.wrk missing", removing("trub.wrk"), {}, worked_err() + msg("Не могу открыть файл trub.wrk\n"_cp866), 1,
       complete_and("")},
      // trub1.wrk is a directory in these two: nothing can have reached it
      {"trub1.wrk cannot be opened", dir_for("trub1.wrk"), {}, worked_err() + trub1_message, 1, complete()},
      {"razbor.txt unreadable: a directory", dir_for("razbor.txt"), {},
       msg("Не могу прочитать файл razbor.txt\n"_cp866), 100,
       {{"talvo.wrk", ""}, {"potr.wrk", ""}, {"uch.wrk", ""}, {"istk.wrk", ""}, {"trub1.wrk", kOld}}},
      // the general-data line is read twice (in place, then as it is), the section line once
      {"razbor.txt read fails after two lines", nothing, dosrt::FaultPlan(4, dosrt::Op::Read, "razbor.txt"),
       msg("Не могу прочитать файл razbor.txt\n"_cp866), 100,
       {{"talvo.wrk", obs_lines_only()}, {"uch.wrk", expected("uch.wrk")}, {"potr.wrk", ""}, {"istk.wrk", ""},
        {"trub1.wrk", kOld}}},
      {"trub.wrk unreadable: a directory", dir_for("trub.wrk"), {},
       worked_err() + msg("Не могу прочитать файл trub.wrk\n"_cp866), 100, complete_and("")},
      {"neither trub.wrk nor trub1.wrk",
       [](const ScratchDir& d) {
         remove(d, "trub.wrk");
         make_dir(d, "trub1.wrk");
       },
       {}, worked_err() + msg("Не могу открыть файл trub.wrk\n"_cp866), 1, complete()},
  };
  for (const FailureCase& c : cases) check(c);
}

// The tail takes the place of the copy's last line end, so putting CR LF back over the last two
// bytes gives trub1.wrk as it stands before the tail is set.
std::string trub1_without_tail() {
  std::string bytes = expected("trub1.wrk");
  bytes.replace(bytes.size() - 2, 2, "\r\n");
  return bytes;
}

TEST(ressplitFailures, LostWrites) {
  using dosrt::FaultPlan;
  using dosrt::Op;
  const std::string potr_lost = msg("Не могу записать в файл potr.wrk\n"_cp866);
  const std::string uch_lost = msg("Не могу записать в файл uch.wrk\n"_cp866);
  const std::string istk_lost = msg("Не могу записать в файл istk.wrk\n"_cp866);
  const std::string talvo_lost = msg("Не могу записать в файл talvo.wrk\n"_cp866);
  const std::string trub1_lost = msg("Не могу записать в файл trub1.wrk\n"_cp866);
  const Left all = complete_and(expected("trub1.wrk"));
  Left uch_lost_at_close = all;
  // Index 2 is uch.wrk, as in kWorkFiles. Its line is held until the final close, so a failed
  // flush leaves the file empty; a failed close finds the bytes already written, yet the run still
  // ends with 100.
  uch_lost_at_close[2].second = "";
  // The potr.wrk and istk.wrk failures stop the run before it reaches 'ZZZ', hence no worked_err()
  // in front of their messages. The general-data block makes seven writes to talvo.wrk, so the
  // eighth is the closing line.
  const std::vector<FailureCase> cases = {
      {"a potr.wrk line", nothing, FaultPlan(1, Op::Write, "potr.wrk"), potr_lost, 100,
       {{"talvo.wrk", obs_lines_only()}, {"potr.wrk", ""}, {"uch.wrk", expected("uch.wrk")}, {"istk.wrk", ""},
        {"trub1.wrk", kOld}}},
      // a line and its line end are one write: the failure loses the whole line
      {"an istk.wrk line", nothing, FaultPlan(1, Op::Write, "istk.wrk"), istk_lost, 100,
       {{"talvo.wrk", obs_lines_only()}, {"potr.wrk", expected("potr.wrk")}, {"uch.wrk", expected("uch.wrk")},
        {"istk.wrk", ""}, {"trub1.wrk", kOld}}},
      {"the closing line", nothing, FaultPlan(8, Op::Write, "talvo.wrk"), worked_err() + talvo_lost, 100,
       {{"talvo.wrk", obs_lines_only()}, {"potr.wrk", expected("potr.wrk")}, {"uch.wrk", expected("uch.wrk")},
        {"istk.wrk", expected("istk.wrk")}, {"trub1.wrk", kOld}}},
      {"uch.wrk written out at the final close", nothing, FaultPlan(1, Op::Flush, "uch.wrk"), worked_err() + uch_lost,
       100, uch_lost_at_close},
      {"the final close of uch.wrk", nothing, FaultPlan(1, Op::Close, "uch.wrk"), worked_err() + uch_lost, 100, all},
      {"a trub1.wrk byte", nothing, FaultPlan(1, Op::Write, "trub1.wrk"), worked_err() + trub1_lost, 100,
       complete_and("")},
      {"trub1.wrk written out before its tail", nothing, FaultPlan(1, Op::Flush, "trub1.wrk"),
       worked_err() + trub1_lost, 100, complete_and("")},
      {"the close of trub1.wrk", nothing, FaultPlan(1, Op::Close, "trub1.wrk"), worked_err() + trub1_lost, 100, all},
      // no data is lost when the tail cannot be positioned: the copy keeps its line end
      {"positioning for the tail", nothing, FaultPlan(1, Op::Seek, "trub1.wrk"), worked_err(), 6,
       complete_and(trub1_without_tail())},
  };
  for (const FailureCase& c : cases) check(c);
}

TEST(ressplitFailures, FullDisk) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string talvo_lost = msg("Не могу записать в файл talvo.wrk\n"_cp866);
  const std::string trub1_lost = msg("Не могу записать в файл trub1.wrk\n"_cp866);
  const Left all = complete_and(expected("trub1.wrk"));
  // With the default window the lines stay in memory until the close, so the whole report has been
  // handled and worked_err() comes first. Closing goes on after talvo.wrk fails, so istk.wrk gets
  // its message too. A window of 8 makes uch.wrk fail at its 30-byte line, before potr.wrk and
  // istk.wrk have received anything.
  const std::vector<FailureCase> cases = {
      {"potr.wrk at the final close", full({"potr.wrk"}), {},
       worked_err() + msg("Не могу записать в файл potr.wrk\n"_cp866), 100, except(all, "potr.wrk")},
      {"talvo.wrk and istk.wrk at the final close", full({"talvo.wrk", "istk.wrk"}), {},
       worked_err() + talvo_lost + msg("Не могу записать в файл istk.wrk\n"_cp866), 100,
       except(except(all, "talvo.wrk"), "istk.wrk")},
      {"uch.wrk at its line, with a small buffer", full({"uch.wrk"}), {},
       msg("Не могу записать в файл uch.wrk\n"_cp866), 100,
       {{"talvo.wrk", obs_lines_only()}, {"potr.wrk", ""}, {"istk.wrk", ""}, {"trub1.wrk", kOld}}, 8},
      {"trub1.wrk before its tail", full({"trub1.wrk"}), {}, worked_err() + trub1_lost, 100,
       except(all, "trub1.wrk")},
      {"trub1.wrk at its close",
       [](const ScratchDir& d) {
         d.write("trub.wrk", "1*2");
         make_full(d, "trub1.wrk");
       },
       {}, worked_err() + trub1_lost, 100, except(all, "trub1.wrk")},
      {"talvo.wrk when trub.wrk is missing",
       [](const ScratchDir& d) {
         // A missing trub.wrk alone gives status 1. The outputs are still closed after its
         // message, and the loss found there changes the status to 100.
         remove(d, "trub.wrk");
         make_full(d, "talvo.wrk");
       },
       {}, worked_err() + msg("Не могу открыть файл trub.wrk\n"_cp866) + talvo_lost, 100,
       except(complete_and(""), "talvo.wrk")},
  };
  for (const FailureCase& c : cases) check(c);
}

}  // namespace
