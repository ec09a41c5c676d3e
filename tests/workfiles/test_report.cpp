// The report's block lines and the files ressplit makes of them: what the
// writer puts down, ressplit splits, and the readers give back the fields
// that were written, through whole runs of ressplit on random reports.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "dosrt/scan.hpp"
#include "ressplit.hpp"
#include "testkit.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/report.hpp"
#include "workfiles/splitfiles.hpp"

namespace workfiles {
namespace {

using namespace dosrt::literals;

// All the random tests below draw from this one generator. The fixed seed repeats the same
// sequence on each run, but an added draw, another test order or a test run alone shifts what the
// later draws give.
std::mt19937 rng(1312);
// Both ends are included, so an index into n items is drawn from 0 to n - 1, and low must not
// exceed high.
int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// A field the report can carry: no comma, no control character, no leading
// quote, no blank at either end or two in a row.
std::string field(int most) {
  // CP866 keeps each letter in one byte, so a single char picked from the set is a whole
  // character. The comma is left out because it parts the fields of a report line.
  static const std::string kChars = std::string("0123456789.-+eE abcxyzABC'*()/") + std::string("ЖжЁё№Лесная"_cp866);
  const int size = between(0, most);
  std::string f;
  for (int i = 0; i < size; ++i) {
    char c = kChars[static_cast<std::size_t>(between(0, static_cast<int>(kChars.size()) - 1))];
    // A blank that would stand first, last or behind another blank is replaced, not dropped, so
    // the field keeps its drawn length. At size 1 a blank is both first and last and becomes 'q'.
    if (c == ' ' && (f.empty() || f.back() == ' ' || i + 1 == size)) c = 'q';
    // Only a leading quote is replaced; quotes further in stay, so the plain form of a text with a
    // quote is covered too.
    if (c == '\'' && f.empty()) c = 'r';
    f += c;
  }
  return f;
}

// A number text now and then, as the fields of a report mostly are.
std::string value(int most) {
  // Half of the draws give a number and half a free text. The limit binds only the text: with most
  // at 0 a number such as 999.99 can still come.
  switch (between(0, 3)) {
    case 0: return std::to_string(between(-500, 5000));
    case 1: return std::to_string(between(0, 999)) + "." + std::to_string(between(0, 99));
    default: return field(most);
  }
}

std::vector<std::string> fields(std::size_t count, int most) {
  std::vector<std::string> out(count);
  for (auto& f : out) f = value(most);
  return out;
}

std::string_view field_of(const std::string& line, int n) { return getfield(line, n); }

// Counting the block name as field 0, the values stand at fields 1 to 7 for a section, 8 and 9 for
// a node, 8 to 10 for a source and 11 to 22 for the general block. Zeros fill the fields in front,
// and a last 0 follows the values in each block but the general one.
TEST(ReportLine, KnownLines) {
  EXPECT_EQ(report_line(Block::Section, std::vector<std::string>{"u1", "u2", "3", "4.5", "", "-6", std::string("Лесная 2"_cp866)}),
            std::string("'UCHAST','u1','u2',3,4.5,,-6,'Лесная 2',0"_cp866));
  EXPECT_EQ(report_line(Block::Node, std::vector<std::string>{"15", "2.5"}), "'USEL',0,0,0,0,0,0,0,15,2.5,0");
  // The value 40.0 keeps its decimal: a number goes into the line as the text given, not converted
  // and printed anew.
  EXPECT_EQ(report_line(Block::Source, std::vector<std::string>{"1", "40.0", "300"}),
            "'ISTK',0,0,0,0,0,0,0,1,40.0,300,0");
  // A text that holds a quote goes plain; field 22 always does.
  EXPECT_EQ(report_line(Block::General, std::vector<std::string>{"g11", "O'Hara", "13", "", "", "", "", "", "", "",
                                                                 "", "last one"}),
            "'OBS',0,0,0,0,0,0,0,0,0,0,'g11',O'Hara,13,,,,,,,,,last one");
}

TEST(ReportLine, FieldsReadBackWhereRessplitTakesThem) {
  for (int k = 0; k < 5000; ++k) {
    // This must stay a reference into kBlocks, because block_of is checked below by the address of
    // the entry it returns.
    const BlockLayout& block = kBlocks[static_cast<std::size_t>(between(0, 3))];
    // Both field numbers are included, hence the 1: a node with fields 8 to 9 gets two values.
    const auto given = fields(static_cast<std::size_t>(block.last_field - block.first_field + 1), between(0, 12));
    std::string line;
    try {
      line = report_line(block.kind, given);
    } catch (const std::invalid_argument&) {
      continue;  // too long for one report line
    }
    // One character is kept free for the line end added next, so the line with it still fits
    // kReportMax.
    ASSERT_LE(line.size(), kReportMax - 1);
    line += '\n';
    ASSERT_EQ(block_of(line), &block);
    for (int n = block.first_field; n <= block.last_field; ++n) {
      std::string want = given[static_cast<std::size_t>(n - block.first_field)];
      // Field 22 has no comma and closing 0 behind it, so reading it runs on through the line end.
      // In the other blocks the last value is ended by a comma.
      if (block.kind == Block::General && n == block.last_field) want += '\n';  // the line end it carries
      ASSERT_EQ(field_of(line, n), want) << line << " field " << n;
    }
  }
}

TEST(ReportLine, Refusals) {
  // The text with a NUL is built with its length, since otherwise it would end at the NUL and be a
  // plain "a". The 30 characters make only a short node line, so that case tests the limit of a
  // single field.
  const std::vector<std::string> bad = {"a,b", "'a", " a", "a ", "a  b", "a\tb", "a\nb", std::string("a\0b", 3),
                                        "a\x1A", std::string(30, 'x')};
  for (const std::string& f : bad)
    EXPECT_THROW(report_line(Block::Node, std::vector<std::string>{"1", f}), std::invalid_argument) << f;
  // A node line needs exactly its two values, so one is too few.
  EXPECT_THROW(report_line(Block::Node, std::vector<std::string>{"1"}), std::invalid_argument);
  // Seven texts of 29 characters make 203 before quotes and commas, well over the limit of the
  // line.
  const std::vector<std::string> wide(7, std::string(29, 'w'));
  EXPECT_THROW(report_line(Block::Section, wide), std::invalid_argument);  // beyond 138 characters
}

// Plain decimal to the given step, whatever the magnitude; no minus on a zero.
TEST(ReportLine, NumbersArePlainDecimal) {
  // The step decides the zeros as well as the rounding: 0.0000143 at nine decimals ends in two
  // zeros, and -0.0004 at three rounds to zero and loses its sign.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{10, 1, "10.0"},
               {1.43e-05, 9, "0.000014300"},
               {400, 2, "400.00"},
               {1e20, 2, "100000000000000000000.00"},
               {-0.0004, 3, "0.000"},
               {-0.0, 3, "0.000"},
               {-12.3456, 3, "-12.346"},
               {2.5e-7, 3, "0.000"},
               {7, 0, "7"}};
  for (const auto& c : cases) EXPECT_EQ(report_number(c.value, c.decimals), c.text) << c.value;
  EXPECT_THROW(report_number(std::nan(""), 3), std::invalid_argument);
  EXPECT_THROW(report_number(HUGE_VAL, 3), std::invalid_argument);
}

TEST(SplitFiles, LinesReadBack) {
  // Two blanks part the fields in these files, so a field may hold single blanks but never two in
  // a row. That is why "15 2.5" with one blank is refused further down.
  const ConsumerLine c{"15", "2.5"};
  EXPECT_EQ(consumer_line(c), "15  2.5");
  EXPECT_EQ(read_consumer_file("15  2.5\r\n").value, std::vector<ConsumerLine>{c});
  const SectionResultLine s{{"u1", "u2", "u3", "u4", "u5", "u6", "u7"}};
  // Field 7 leads the line when hdr2 asks for it, fields 3 and 4 change places, and two blanks
  // follow the last field too.
  EXPECT_EQ(section_result_line(s, 2), "u7  u1  u2  u4  u3  u5  u6  ");
  SectionResultLine six = s;
  // With hdr2 at 1 field 7 is not written, so the reader can only give it back empty.
  six.fields[6].clear();
  EXPECT_EQ(section_result_line(six, 1), "u1  u2  u4  u3  u5  u6  ");
  EXPECT_EQ(read_section_result_file("u7  u1  u2  u4  u3  u5  u6  \r\n", 3).value, std::vector{s});
  EXPECT_EQ(read_section_result_file("u1  u2  u4  u3  u5  u6  \r\n", 1).value, std::vector{six});
  // The third value moves in front of the second, and the reader has to undo this.
  EXPECT_EQ(source_line({"1", "40.0", "300"}), "1  300  40.0");
  EXPECT_EQ(read_source_file("1  300  40.0\r\n").value, (std::vector<SourceLine>{{"1", "40.0", "300"}}));
  // The section count is padded to nine columns: "1" is followed by eight blanks, "12" by seven.
  const ClosingLine closing{1, std::array<std::string, 5>{"g18", "g19", "g20", "g21", "g22"}, 1, 1, 2, 7};
  EXPECT_EQ(closing_line(closing), "1        g18  g19  g20  g21  g22  1  1  2  7");
  EXPECT_EQ(read_closing_line(closing_line(closing)), closing);
  // Without a summary its five texts are left out altogether, not written as empty ones, and the
  // reader must tell the two forms apart.
  const ClosingLine bare{12, std::nullopt, 0, 3, 1, -4};
  EXPECT_EQ(closing_line(bare), "12       0  3  1  -4");
  EXPECT_EQ(read_closing_line(closing_line(bare)), bare);
  // Files not in their form.
  EXPECT_FALSE(read_consumer_file("15  2.5\n"));
  EXPECT_FALSE(read_consumer_file("15 2.5\r\n"));
  EXPECT_EQ(read_section_result_file("a  b\r\n", 1).line, 1U);
  EXPECT_FALSE(read_general_file(""));
  EXPECT_FALSE(read_general_file("a\r\nb\r\n1        0  0  1  0\r\n"));  // two lines are no block
  // A pipe field is held to more than a report field: it may have no blank or asterisk and may not
  // be empty.
  EXPECT_THROW(pipe_line(std::vector<std::string>{"a b"}), std::invalid_argument);
  EXPECT_THROW(pipe_line(std::vector<std::string>{"a*"}), std::invalid_argument);
  EXPECT_THROW(pipe_line(std::vector<std::string>{""}), std::invalid_argument);
}

// Every line writer of ressplit's files, over random fields of the kind the
// report carries, reads back through its reader.
TEST(SplitFiles, EveryLineWriterReadsBack) {
  for (int k = 0; k < 3000; ++k) {
    const ConsumerLine c{field(12), field(12)};
    ASSERT_EQ(read_consumer_file(consumer_line(c) + "\r\n").value, std::vector{c});
    SectionResultLine s;
    for (auto& f : s.fields) f = field(12);
    const auto hdr2 = static_cast<std::int16_t>(between(-2, 4));
    // The writer drops field 7 for such a header, so a text left here would make the comparison
    // fail.
    if (!has_field_seven(hdr2)) s.fields[6].clear();
    ASSERT_EQ(read_section_result_file(section_result_line(s, hdr2) + "\r\n", hdr2).value, std::vector{s});
    const SourceLine src{field(12), field(12), field(12)};
    ASSERT_EQ(read_source_file(source_line(src) + "\r\n").value, std::vector{src});
    // A section count of nine digits or more fills its nine columns and runs
    // into what follows: the layout parts them only below 10^8.
    ClosingLine closing{between(0, 99999999), std::nullopt, between(0, 40000), between(0, 40000),
                        static_cast<std::int16_t>(between(-32768, 32767)),
                        static_cast<std::int16_t>(between(-32768, 32767))};
    // Even rounds carry a summary and odd ones do not. Its texts may be empty, which must still
    // read back as a summary that is present.
    if (k % 2 == 0) closing.summary = std::array<std::string, 5>{field(9), field(9), field(9), field(9), field(9)};
    ASSERT_EQ(read_closing_line(closing_line(closing)), closing) << closing_line(closing);
    std::vector<std::string> pipe(static_cast<std::size_t>(between(0, 6)));
    for (auto& f : pipe) {
      f = std::to_string(between(0, 999)) + std::string("Ст"_cp866);
    }
    // An empty pipe is expected back as one row without fields, not as no row.
    ASSERT_EQ(read_pipe_file(pipe_line(pipe) + "\r\n").value, std::vector<std::vector<std::string>>{pipe});
  }
}

// A random report, the header that says how to lay out uch.wrk, and a pipe
// list, through a whole run of ressplit.
TEST(SplitFiles, RessplitsOutputReadsBackAsTheReportSaid) {
  for (int run = 0; run < 60; ++run) {
    const testkit::ScratchDir dir;
    const std::int16_t hdr2 = static_cast<std::int16_t>(between(1, 3));
    const std::int16_t hdr3 = static_cast<std::int16_t>(between(-100, 100));
    dir.write("TALVO.WK1", header_line({static_cast<std::int16_t>(between(0, 3000)), hdr2, hdr3, {}, std::string("Сеть"_cp866)}) + "\r\n");

    std::vector<std::string> report;
    std::vector<ConsumerLine> consumers;
    std::vector<SectionResultLine> sections;
    std::vector<SourceLine> sources;
    GeneralFile general;
    general.closing.hdr2 = hdr2;
    general.closing.hdr3 = hdr3;
    const int blocks = between(0, 40);
    for (int b = 0; b < blocks; ++b) {
      const BlockLayout& block = kBlocks[static_cast<std::size_t>(between(0, 3))];
      auto given = fields(static_cast<std::size_t>(block.last_field - block.first_field + 1), between(0, 10));
      // About a quarter of the nodes get a zero or empty second value, so that the nodes kept out
      // of potr.wrk come up often enough.
      if (block.kind == Block::Node && between(0, 3) == 0) given[1] = between(0, 1) ? "0.00" : "";
      try {
        // The line is made before anything is tallied, so a refused block enters neither the
        // report nor the expected results.
        report.push_back(report_line(block.kind, given));
      } catch (const std::invalid_argument&) {
        continue;
      }
      switch (block.kind) {
        case Block::Node:
          // Only nodes whose second value does not read as zero are expected in potr.wrk, and only
          // they count in the closing line.
          if (!dosrt::decimal_prefix_is_zero(given[1])) consumers.push_back({given[0], given[1]});
          break;
        case Block::Section: {
          SectionResultLine s;
          for (std::size_t k = 0; k < 7; ++k) s.fields[k] = given[k];
          if (!has_field_seven(hdr2)) s.fields[6].clear();
          sections.push_back(s);
          break;
        }
        case Block::Source: sources.push_back({given[0], given[1], given[2]}); break;
        case Block::General: {
          GeneralLines g;
          for (std::size_t k = 0; k < g.fields.size(); ++k) g.fields[k] = given[k];
          general.blocks.push_back(g);
          // Values 7 to 11 are fields 18 to 22. Each general block overwrites the summary, so the
          // last one stands; with no such block it stays unset.
          general.closing.summary = std::array<std::string, 5>{given[7], given[8], given[9], given[10], given[11]};
          break;
        }
      }
    }
    // The totals are taken after the loop from the expected lists, so refused blocks and zero
    // nodes are not in them.
    general.closing.sections = static_cast<long>(sections.size());
    general.closing.sources = static_cast<long>(sources.size());
    general.closing.consumers = static_cast<long>(consumers.size());
    dir.write("razbor.txt", crlf_file(report));
    std::vector<std::vector<std::string>> pipes(static_cast<std::size_t>(between(0, 5)));
    std::vector<std::string> pipe_lines;
    for (auto& p : pipes) {
      p = {std::to_string(between(1, 99)), std::to_string(between(20, 600)), std::string("Ст"_cp866)};
      pipe_lines.push_back(pipe_line(p));
    }
    dir.write("trub.wrk", crlf_file(pipe_lines));

    const auto r = testkit::run_in(dir.path(), ressplit::run);
    // A full run is expected to end with code 6, not 0.
    ASSERT_EQ(r.code, 6) << r.err;
    ASSERT_EQ(r.err, "");
    EXPECT_EQ(read_consumer_file(dir.read("potr.wrk")).value, consumers);
    EXPECT_EQ(read_section_result_file(dir.read("uch.wrk"), hdr2).value, sections);
    EXPECT_EQ(read_source_file(dir.read("istk.wrk")).value, sources);
    const auto talvo = read_general_file(dir.read("talvo.wrk"));
    // The result must be checked first, since the next line looks into its value.
    ASSERT_TRUE(talvo) << talvo.error << " at line " << talvo.line;
    EXPECT_EQ(*talvo.value, general);
    // The copy has its asterisks blanked and so needs its own reader, while trub.wrk must still
    // give the same rows after the run.
    EXPECT_EQ(read_pipe_copy(dir.read("trub1.wrk")).value, pipes);
    EXPECT_EQ(read_pipe_file(dir.read("trub.wrk")).value, pipes);
  }
}

}  // namespace
}  // namespace workfiles
