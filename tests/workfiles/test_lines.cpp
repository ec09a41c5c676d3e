// The whole-line writers of TALVO.WK1 and TALVO.WK2 read back exactly, by the
// library's readers and by the conversions schemgeo and ressplit use.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"
#include "dosrt/scan.hpp"
#include "schemgeo.hpp"
#include "testkit.hpp"
#include "workfiles/diameter.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/splitfiles.hpp"

namespace workfiles {
namespace {

// Fixed texts pin the exact bytes of each kind of line, then random and edge values go from struct
// to line and back and must compare equal, with a second conversion of the same line set against
// the first. Values a line cannot carry must be refused by the writer. The later tests move up to
// whole files, to a run of schemgeo over generated ones, and to the pressure unit in a caption.
// The tests draw from one generator with a fixed seed, so the numbers a test sees depend on which
// tests drew before it in the same process.
std::mt19937 rng(20261231);
int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
std::int16_t i16(int low, int high) { return static_cast<std::int16_t>(between(low, high)); }

// Printable CP866 text: blanks, ASCII and the Cyrillic letters.
std::string text(std::size_t most) {
  // The length is drawn too, from empty up to most.
  std::string t(static_cast<std::size_t>(between(0, static_cast<int>(most))), ' ');
  for (char& c : t) {
    int b = between(0x20, 0xFF);
    // 0x7F is a control character amid the printable bytes, so a Cyrillic letter of CP866 takes
    // its place.
    if (b == 0x7F) b = 0xA0;
    c = static_cast<char>(b);
  }
  return t;
}

// A value as "%8.2f" writes and reads it: whole hundredths.
float hundredths(int low, int high) {
  // The number goes through its own text, so the float is the one a reader gets: 210 becomes
  // "2.10" and then 2.1F. A float reached by arithmetic could differ in its last bit and fail the
  // exact comparisons.
  float v = 0;
  dosrt::scan(dosrt::format_fixed(between(low, high) / 100.0, 0, 2), "%f", {&v});
  return v;
}

// Any finite float, from its bits.
float any_float() {
  for (;;) {
    const auto bits = static_cast<std::uint32_t>(rng());
    const float f = std::bit_cast<float>(bits);
    // Infinities and NaN are drawn again; a NaN would not even equal itself after a correct
    // reading.
    if (std::isfinite(f)) return f;
  }
}

// Needed beside ==, which takes -0.0 and 0.0 as equal.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(NodeLine, KnownLines) {
  struct Case {
    NodeLine node;
    std::string line;
  };
  // A number that fills its five columns with a digit in front makes its left neighbour pad with
  // zeros, and this can run on: y 32767 turns x 5 into "00005", which now starts with a digit
  // itself, so node 7 becomes "0007". A minus sign ends the number before it, so "  12-9999" keeps
  // its blanks.
  const std::vector<Case> cases = {
      {{1, 0, 0, {}, ""}, "   1    0    0" + std::string(22, ' ')},
      // 26055 fills its columns with a digit: "   1" in front would read 1260.
      {{1, 26055, 5, {}, ""}, "000126055    5" + std::string(22, ' ')},
      {{-1, 12345, 67890 - 60000, {}, "ул. Лесная"}, "-00112345 7890" + std::string(22, ' ') + "ул. Лесная"},
      {{12, -9999, 10000, {}, ""}, "  12-999910000" + std::string(22, ' ')},
      {{7, 5, 32767, {}, ""}, "00070000532767" + std::string(22, ' ')},
      {{9999, 1, 2, NodeColumns{2.1F, 2}, "x"}, "9999    1    2" + std::string(12, ' ') + "    2.10 2x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_line(c.node), c.line);
    EXPECT_EQ(read_node_line(c.line), c.node) << c.line;
  }
}

TEST(NodeLine, ReadsBackExactly) {
  // The ends of what four columns hold, -999 and 9999, and the values where the width changes.
  const std::array<int, 12> numbers = {-999, -99, -10, -9, -1, 0, 1, 9, 10, 999, 1000, 9999};
  // -9999 is the lowest that fits five columns and 32767 the highest 16-bit value; from 10000 up
  // the field is full and starts with a digit, which is where padding matters.
  const std::array<int, 12> coords = {-9999, -1000, -999, -1, 0, 1, 9, 9999, 10000, 26055, 32000, 32767};
  std::vector<NodeLine> nodes;
  for (const int nn : numbers)
    for (const int x : coords)
      for (const int y : coords) nodes.push_back({static_cast<std::int16_t>(nn), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), {}, ""});
  for (int k = 0; k < 20000; ++k) {
    // 62 is the longest remark: 14 columns of numbers and 22 of blanks or results leave 62 of the
    // 98 characters.
    NodeLine n{i16(-999, 9999), i16(-9999, 32767), i16(-9999, 32767), {}, text(62)};
    // From -9999.99 to 99999.99, the whole range of an eight-character real with two decimals.
    // Every other random line has these columns filled, the rest leave them blank.
    if (k % 2 == 0) n.written = NodeColumns{hundredths(-999999, 9999999), between(0, 4)};
    nodes.push_back(n);
  }
  for (const NodeLine& n : nodes) {
    const std::string line = node_line(n);
    ASSERT_LE(line.size(), kWk1MaxText);
    ASSERT_EQ(read_node_line(line), n) << line;
    // The general conversion reads the same numbers as schemgeo's quick one.
    std::int16_t nn = 0, x = 0, y = 0;
    ASSERT_EQ(dosrt::scan(line, kNodePattern, {&nn, &x, &y}).assigned, 3);
    ASSERT_EQ(nn, n.nn);
    ASSERT_EQ(x, n.xx);
    ASSERT_EQ(y, n.yy) << line;
  }
}

// Each entry breaks one limit: 10000 and -1000 need five columns where the node number has four, x
// -10000 needs six, and pressure 100000.00 needs nine characters.
TEST(NodeLine, Refusals) {
  const std::vector<NodeLine> refused = {
      {10000, 0, 0, {}, ""}, {-1000, 0, 0, {}, ""}, {1, -10000, 0, {}, ""},
      {1, 0, 0, {}, std::string(63, 'a')},         // 99 characters
      {1, 0, 0, {}, "a\tb"}, {1, 0, 0, {}, "a\x1A"},  // control characters
      {1, 0, 0, NodeColumns{100000.0F, 1}, ""}, {1, 0, 0, NodeColumns{1.0F, 5}, ""},
  };
  for (const NodeLine& n : refused) EXPECT_THROW(node_line(n), std::invalid_argument) << n.nn << " " << n.remark;
  // One character less than the refused remark: 36 + 62 = 98 is still accepted.
  EXPECT_EQ(node_line({1, 0, 0, {}, std::string(62, 'a')}).size(), 98U);
}

TEST(SectionLine, KnownLine) {
  const SectionLine s{3, 5, 'T', 2, 0, 12.5F, 2.0F, 1.9F, 57, {}};
  const std::string line = section_line(s);
  // The nine values stand one blank apart, not in fixed columns, and take 25 characters here;
  // blanks fill the line to its fixed 125.
  EXPECT_EQ(line, "* 3 5 T 2 0 12.5 2 1.9 57" + std::string(125 - 25, ' '));
  EXPECT_EQ(read_section_line(line), s);
  SectionLine w = s;
  w.written = SectionColumns{10, 10, 30, 20, 50};
  // The result columns start at byte 85 and take 40 characters, four reals of eight, a class of
  // four and four blanks between, which ends the line at 125 again.
  EXPECT_EQ(section_line(w).substr(85), "   10.00    10.00    30.00    20.00   50");
  EXPECT_EQ(read_section_line(section_line(w)), w);
}

TEST(SectionLine, ReadsBackExactly) {
  for (int k = 0; k < 20000; ++k) {
    SectionLine s;
    s.number = i16(-32768, 32767);
    s.t1 = i16(-32768, 32767);
    // Starts above the blank, because "%1s" skips white space and would take the next field's
    // first character as the type.
    s.type = static_cast<char>(between(0x21, 0xFF));
    if (s.type == '\x7F') s.type = '-';
    s.t2 = i16(-32768, 32767);
    s.field5 = i16(-32768, 32767);
    s.rashod = k % 3 == 0 ? any_float() : hundredths(-100000, 100000);
    s.dav1 = k % 3 == 1 ? any_float() : hundredths(-1000, 1000);
    // Negative zero comes up regularly here; its sign is only checked by the bit comparison below.
    s.dav2 = k % 5 == 0 ? -0.0F : any_float();
    s.diam = i16(-32768, 32767);
    if (k % 2 == 0)
      s.written = SectionColumns{static_cast<float>(between(-9999, 32767)), hundredths(-999999, 9999999),
                                 static_cast<float>(between(-9999, 32767)), 0.0F, i16(0, 9999)};
    const std::string line = section_line(s);
    // The length is the same with and without the result columns, so filling them in never moves
    // what follows.
    ASSERT_EQ(line.size(), 125U);
    const auto back = read_section_line(line);
    ASSERT_TRUE(back) << line;
    ASSERT_EQ(*back, s) << line;
    ASSERT_TRUE(same_bits(back->rashod, s.rashod) && same_bits(back->dav1, s.dav1) && same_bits(back->dav2, s.dav2))
        << line;
    // schemgeo's quick conversion and the general one agree on it.
    SectionFields quick, general;
    scan_section_fields(line, quick);
    // t2 is given twice: the first field, the section number, lands there and the fourth, the
    // section's second end, replaces it. For "* 3 5 T 2" it holds 3 and then 2. The asterisk is
    // cut off because the pattern starts at the number.
    dosrt::scan(line.substr(1), kSectionPattern,
                {&general.t2, &general.t1, &general.str1, &general.t2, &general.field5, &general.rashod,
                 &general.dav1, &general.dav2, &general.diam});
    ASSERT_TRUE(same_bits(quick.dav2, general.dav2) && quick.t2 == general.t2 && quick.diam == general.diam) << line;
  }
}

TEST(SectionLine, Refusals) {
  for (const char type : {' ', '\t', '\0', '\x1A', '\n'})
    EXPECT_THROW(section_line({1, 2, type, 3, 0, 0, 0, 0, 0, {}}), std::invalid_argument);
  EXPECT_THROW(section_line({1, 2, '-', 3, 0, NAN, 0, 0, 0, {}}), std::invalid_argument);
  // -10000.00 takes nine characters, one more than its column.
  EXPECT_THROW(section_line({1, 2, '-', 3, 0, 0, 0, 0, 0, SectionColumns{-10000, 0, 0, 0, 40}}), std::invalid_argument);
  // Both lines are padded to the full 125 characters, so the second asterisk here and the missing
  // ninth field below are what gets them refused, not their length.
  EXPECT_FALSE(read_section_line("** 1 2 - 3 0 0 0 0 0" + std::string(105, ' ')));
  EXPECT_FALSE(read_section_line("* 1 2 - 3 0 0 0 0" + std::string(108, ' ')));  // eight fields
}

TEST(HeaderLine, BothUtilitiesReadWhatIsMeant) {
  for (int k = 0; k < 20000; ++k) {
    HeaderLine h;
    h.nuzl = i16(0, 32767);
    h.hdr2 = i16(-32768, 32767);
    h.hdr3 = i16(-32768, 32767);
    // The longest title that fits beside the widest integers: 58 + 14 for " -32768 -32768" + 1
    // blank + 25 = 98.
    h.title = text(25);
    // A blank already parts the title from the integers, so the titles tried here start with
    // something else.
    if (!h.title.empty() && h.title.front() == ' ') h.title.front() = 'N';
    const std::string line = header_line(h);
    ASSERT_LE(line.size(), kWk1MaxText);
    ASSERT_EQ(read_header_line(line), h) << line;
    // Starts at a value no header has, so a count of 0 that was not read would show.
    std::int16_t nuzl = -1;
    scan_node_count(line, nuzl);
    ASSERT_EQ(nuzl, h.nuzl);
    ASSERT_EQ(ressplit_integers(line), (HeaderIntegers{h.hdr2, h.hdr3})) << line;
    // With schemgeo's reals in bytes 5-57 ressplit reads minx's whole part and the count instead.
    h.extents = Extents{hundredths(-99999, 999999), 0, 30, 20, 14.14F, 22.36F};  // a blank in front of minx
    const std::string after = header_line(h);
    // The six reals take exactly the 53 characters that were blank, so the integers and the title
    // stay where they were.
    ASSERT_EQ(after.size(), line.size());
    ASSERT_EQ(read_header_line(after), h) << after;
    // With minx 123.45 and a count of 5 this expects 123 and 5. The range drawn for minx is at
    // most seven characters long, which keeps the blank between it and the count.
    ASSERT_EQ(ressplit_integers(after), (HeaderIntegers{static_cast<std::int16_t>(h.extents->minx), h.nuzl})) << after;
  }
}

TEST(HeaderLine, KnownLineAndRefusals) {
  EXPECT_EQ(header_line({5, 2, 7, {}, ""}), "    5" + std::string(53, ' ') + " 2 7");
  EXPECT_EQ(header_line({5, 2, 7, Extents{0, 0, 30, 20, 14.14F, 22.36F}, "Сеть"}),
            "    5    0.00     0.00    30.00    20.00    14.14    22.36 2 7 Сеть");
  EXPECT_THROW(header_line({-1, 1, 0, {}, ""}), std::invalid_argument);
  // 58 + 4 for " 1 0" + 1 + 40 = 103 characters, over the limit of 98.
  EXPECT_THROW(header_line({1, 1, 0, {}, std::string(40, 'a')}), std::invalid_argument);
  EXPECT_THROW(header_line({1, 1, 0, {}, "a\rb"}), std::invalid_argument);
}

TEST(WholeFiles, ReadBackExactly) {
  NodeFile file{{3, 2, 7, {}, "Сеть"}, {{1, 0, 0, {}, "a"}, {2, 26055, 5, {}, ""}, {-3, -9999, 32767, {}, "узел"}}};
  const std::string bytes = node_file(file);
  EXPECT_EQ(read_node_file(bytes).value, file);
  // The count in the header must match the nodes given; three nodes under a count of 2 are
  // refused.
  file.header.nuzl = 2;
  EXPECT_THROW(node_file(file), std::invalid_argument);
  const std::vector<SectionLine> sections = {{1, 1, 'T', 2, 0, 1.5F, 2, 1.9F, 57, {}}, {2, 2, 'x', 3, 4, 0, 0, 0, 600, {}}};
  EXPECT_EQ(read_section_file(section_file(sections)).value, sections);
  // Remark lines are passed over; a section line that does not read is named.
  const std::string mixed = "** remark\r\n" + section_file(sections) + "*bad\r\n";
  const auto got = read_section_file(mixed);
  EXPECT_FALSE(got);
  // Lines count from 1 with remarks included: the remark, two sections, then the bad line.
  EXPECT_EQ(got.line, 4U);
  EXPECT_EQ(read_node_file("    1" + std::string(53, ' ') + " 1 0\r\n").line, 1U);  // counts 1, holds none
  EXPECT_FALSE(read_node_file(""));
}

// Work files made by the writers go through schemgeo, which fills the columns
// they left blank and leaves the rest alone; the readers then give the values
// written and schemgeo's geometry.
TEST(WrittenFiles, SchemgeoFillsTheColumnsTheWritersLeaveBlank) {
  for (int run = 0; run < 20; ++run) {
    const testkit::ScratchDir dir;
    // At least one node, since the sections below pick their ends from this list.
    std::vector<NodeLine> nodes(static_cast<std::size_t>(between(1, 300)));
    std::vector<std::int16_t> numbers;
    for (int n = -999; n <= 9999; ++n) numbers.push_back(static_cast<std::int16_t>(n));
    // Shuffling the complete range gives distinct node numbers, so a section's end names exactly
    // one node.
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      nodes[i] = {numbers[i], i16(-9999, 32767), i16(-9999, 32767), {}, text(20)};
    const HeaderLine header{static_cast<std::int16_t>(nodes.size()), i16(1, 3), i16(0, 99), {}, "Район"};
    std::vector<std::string> wk1 = {header_line(header)};
    for (const NodeLine& n : nodes) wk1.push_back(node_line(n));
    std::vector<SectionLine> sections(static_cast<std::size_t>(between(0, 400)));
    std::vector<std::string> wk2;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      // Both ends are drawn independently, so a section may start and end at the same node.
      const NodeLine& a = nodes[static_cast<std::size_t>(between(0, static_cast<int>(nodes.size()) - 1))];
      const NodeLine& b = nodes[static_cast<std::size_t>(between(0, static_cast<int>(nodes.size()) - 1))];
      sections[i] = {static_cast<std::int16_t>(i + 1), a.nn, 'T', b.nn, 0, hundredths(0, 100000),
                     hundredths(100, 300), hundredths(100, 300), i16(0, 700), {}};
      wk2.push_back(section_line(sections[i]));
      if (i % 7 == 0) wk2.push_back("** a remark line, passed over");
    }
    dir.write("TALVO.WK1", crlf_file(wk1));
    dir.write("TALVO.WK2", crlf_file(wk2));
    ASSERT_EQ(testkit::run_in(dir.path(), schemgeo::run).code, 0);

    const std::string wk1_after = dir.read("TALVO.WK1");
    const auto lines1 = crlf_lines(wk1_after);
    ASSERT_TRUE(lines1 && lines1->size() == wk1.size());
    const auto h = read_header_line((*lines1)[0]);
    ASSERT_TRUE(h && h->extents) << (*lines1)[0];
    // What the order of the runs must avoid: ressplit now reads minx and the count.
    if (h->extents->minx < 10000) {
      EXPECT_EQ(ressplit_integers((*lines1)[0]).hdr3, header.nuzl);
    }
    EXPECT_EQ(h->nuzl, header.nuzl);
    EXPECT_EQ(h->title, header.title);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto n = read_node_line((*lines1)[i + 1]);
      ASSERT_TRUE(n && n->written) << (*lines1)[i + 1];
      EXPECT_GE(n->written->digit, 0);
      // The input had no result columns; with them removed, everything else must equal what was
      // written.
      n->written.reset();
      EXPECT_EQ(*n, nodes[i]);
    }
    const std::string wk2_after = dir.read("TALVO.WK2");
    const auto lines2 = crlf_lines(wk2_after);
    ASSERT_TRUE(lines2);
    std::size_t k = 0;
    for (const std::string_view line : *lines2) {
      if (!is_section_line(line)) continue;
      auto s = read_section_line(line);
      ASSERT_TRUE(s && s->written) << line;
      // k moves on only at section lines, which keeps it in step with the input past the remarks;
      // the check after the loop shows that none was lost.
      const SectionLine& want = sections[k++];
      const auto at = [&](std::int16_t nn) {
        // The search finds a node, because both ends were taken from this list.
        return *std::find_if(nodes.begin(), nodes.end(), [nn](const NodeLine& n) { return n.nn == nn; });
      };
      EXPECT_EQ(s->written->x1, at(want.t1).xx);
      EXPECT_EQ(s->written->y2, at(want.t2).yy);
      EXPECT_EQ(s->written->klass, diamgost(want.diam));
      s->written.reset();
      EXPECT_EQ(*s, want);
    }
    EXPECT_EQ(k, sections.size());
  }
}

}  // namespace
}  // namespace workfiles

namespace {

// The unit a caption line states, and a file written with one reads back to
// the same section lines.
TEST(PressureUnit, TheCaptionStatesItAndTheSectionsReadBack) {
  using workfiles::PressureUnit;
  const std::string kpa = workfiles::section_caption(PressureUnit::Kpa);
  const std::string kgf = workfiles::section_caption(PressureUnit::KgfCm2);
  workfiles::SectionLine first;
  first.number = 1;
  first.t1 = 1;
  first.t2 = 2;
  first.diam = 100;
  const std::string section = workfiles::section_line(first);
  // A caption in other words than the writer's own, which must still be recognised by its unit.
  // The source text is UTF-8 and is converted because the files hold CP866.
  const std::string old_caption = dosrt::utf8_to_cp866("** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кгс/см2");
  const std::string remark = dosrt::utf8_to_cp866("** магистраль");
  // The caption may follow a remark or even the sections; a file with no caption, or an empty one,
  // gives Unstated and not a default unit.
  const struct {
    std::string file;
    PressureUnit unit;
  } cases[] = {
      {kpa + "\r\n" + section + "\r\n", PressureUnit::Kpa},
      {kgf + "\r\n" + section + "\r\n", PressureUnit::KgfCm2},
      {old_caption + "\r\n" + section + "\r\n", PressureUnit::KgfCm2},
      {remark + "\r\n" + kpa + "\r\n" + section + "\r\n", PressureUnit::Kpa},
      {section + "\r\n" + kpa + "\r\n", PressureUnit::Kpa},
      {section + "\r\n", PressureUnit::Unstated},
      {"", PressureUnit::Unstated},
  };
  for (const auto& c : cases) EXPECT_EQ(workfiles::stated_pressure_unit(c.file), c.unit) << c.file;

  workfiles::SectionLine line = first;
  line.rashod = 12.5f;
  line.dav1 = 2.9f;
  line.dav2 = 2.8f;
  const std::string file = workfiles::section_file(std::span(&line, 1), PressureUnit::Kpa);
  EXPECT_EQ(workfiles::stated_pressure_unit(file), PressureUnit::Kpa);
  const auto back = workfiles::read_section_file(file);
  ASSERT_TRUE(back.value) << back.error;
  // Exactly one section shows that the caption was not read as one, and it must hold before
  // front() is called.
  ASSERT_EQ(back.value->size(), 1u);
  EXPECT_EQ(back.value->front(), line);
}

}  // namespace
