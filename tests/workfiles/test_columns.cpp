// What is read from node and section lines, and the column texts written.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dosrt/format.hpp"
#include "dosrt/scan.hpp"
#include "workfiles/columns.hpp"

namespace workfiles {
namespace {

TEST(WorkFiles, NodeLines) {
  struct Case {
    std::string line;
    int nn, xx, yy;
  };
  const std::vector<Case> cases = {
      {"   1    0    0                    \n", 1, 0, 0},
      {"1234-9999 1234", 1234, -9999, 1234},
      {"   5   10", 5, 10, 0},        // two numbers: y stays 0
      {"  abc", 0, 0, 0},             // nothing converts
      {"   732000", 7320, 0, 0},      // node 7 touching x 32000
      {"  12   -3  400  2.50 1", 12, -3, 400},
  };
  for (const auto& c : cases) {
    strkoord node;
    scan_node_fields(c.line, node);
    EXPECT_EQ(node.nn, c.nn) << c.line;
    EXPECT_EQ(node.xx, c.xx) << c.line;
    EXPECT_EQ(node.yy, c.yy) << c.line;
  }
}

TEST(WorkFiles, SectionLineRecognition) {
  EXPECT_TRUE(is_section_line("* 1 2"));
  EXPECT_TRUE(is_section_line("*"));
  EXPECT_TRUE(is_section_line("*x"));
  EXPECT_FALSE(is_section_line("** comment"));
  EXPECT_FALSE(is_section_line(" * 1 2"));
  EXPECT_FALSE(is_section_line(""));
  EXPECT_FALSE(is_section_line("\n"));
}

TEST(WorkFiles, SectionFieldsAndTheirCarryOver) {
  SectionFields f;
  scan_section_fields("*  1    5 -    2   0   12.500   2.00   1.90    57", f);
  EXPECT_EQ(f.t1, 5);
  EXPECT_EQ(f.t2, 2);
  EXPECT_EQ(f.dav1, 2.0F);
  EXPECT_EQ(f.dav2, 1.9F);
  EXPECT_EQ(f.diam, 57);

  // Field 5 written with a point: every later field shifts by one.
  scan_section_fields("* 1 7 - 8 12.5 3.0 2.10 2.05 108", f);
  EXPECT_EQ(f.t1, 7);
  EXPECT_EQ(f.t2, 8);
  EXPECT_EQ(f.rashod, 0.5F);
  EXPECT_EQ(f.dav1, 3.0F);
  EXPECT_EQ(f.dav2, 2.1F);
  EXPECT_EQ(f.diam, 2);

  // Stops after field 2: t2 holds field 1, the rest keeps the last line's values.
  scan_section_fields("* 9 4", f);
  EXPECT_EQ(f.t2, 9);
  EXPECT_EQ(f.t1, 4);
  EXPECT_EQ(f.dav1, 3.0F);
  EXPECT_EQ(f.diam, 2);

  // Without a character between fields 2 and 4, field 4's first digit is field 3.
  scan_section_fields("* 1 5 23 0 1 2 3 4", f);
  EXPECT_EQ(f.str1, '2');
  EXPECT_EQ(f.t2, 3);
}

// Section lines have a quick reading of their own for the usual text; on
// random lines of the characters that matter (digits, signs, points,
// exponents, every kind of white space, NUL, other bytes) it must read exactly
// what the general conversion reads.
TEST(WorkFiles, SectionLinesReadAsTheGeneralConversionDoes) {
  std::mt19937_64 rng(20261231);
  const std::string alphabet = "0123456789          ..--+eE\t\n\r\v\f\x01x*";
  // Numbers at the edges of what the quick reading takes.
  static const std::vector<std::string> kEdges = {
      " 32767 ", " 32768 ", " -32768 ", " -32769 ", " 000001 ", " 99999 ", " 16777216 ", " 16777217 ",
      " 1677721.7 ", " 9999999999 ", " 99999999999 ", " 0.0000000001 ", " 0.00000000001 ", " -0 ", " -0.0 ",
      " 5. ", " -.5 ", " 1e5 ", " 1E-3 ", " 3.4e39 ", " 1e ", " . ", " - ", " + "};
  const SectionFields start{.t1 = 11, .t2 = 22, .str1 = 'q', .field5 = 33, .rashod = 1.5F, .dav1 = 2.5F,
                            .dav2 = 3.5F, .diam = 44};
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };  // -0 told from 0
  int complete = 0;
  for (int k = 0; k < 300000; ++k) {
    std::string line = "*";
    const std::size_t length = rng() % 90;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint64_t pick = rng() % 100;
      if (pick < 4) {
        line += kEdges[rng() % kEdges.size()];
        continue;
      }
      line += pick < 45 ? static_cast<char>('0' + rng() % 10)
                        : pick < 80 ? ' ' : pick < 99 ? alphabet[rng() % alphabet.size()] : '\0';
    }
    SectionFields b = start;
    const dosrt::ScanResult rb = dosrt::scan(std::string_view(line).substr(1), "%d%d%1s%d%d%f%f%f%d",
                                             {&b.t2, &b.t1, &b.str1, &b.t2, &b.field5, &b.rashod, &b.dav1, &b.dav2, &b.diam});
    // Copied, and where it lies with digits behind it, which must not count.
    std::string held = line + "77 5";
    const std::string before = held;
    for (char* behind : {static_cast<char*>(nullptr), held.data() + line.size()}) {
      SectionFields a = start;
      const dosrt::ScanResult ra = scan_section_fields(std::string_view(held.data(), line.size()), a, behind);
      ASSERT_TRUE(ra.assigned == rb.assigned && ra.out_of_range == rb.out_of_range && ra.consumed == rb.consumed &&
                  a.t1 == b.t1 && a.t2 == b.t2 && a.str1 == b.str1 && a.field5 == b.field5 && a.diam == b.diam &&
                  bits(a.rashod) == bits(b.rashod) && bits(a.dav1) == bits(b.dav1) && bits(a.dav2) == bits(b.dav2))
          << testing::PrintToString(line) << (behind ? " in place" : " copied");
      ASSERT_EQ(held, before) << "the byte behind is put back";
    }
    complete += rb.assigned == 9 ? 1 : 0;
  }
  EXPECT_GT(complete, 1000) << "too few lines with all nine fields to compare";
}

// Node lines have a direct reading too: on random lines of the characters
// that matter it must read what the general conversion reads.
TEST(WorkFiles, NodeLinesReadAsTheGeneralConversionDoes) {
  std::mt19937_64 rng(1231);
  static constexpr char kAlphabet[] = "0123456789    +-\t\n\r\v\fx.\0";  // a NUL too
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  static const std::vector<std::string> kEdges = {"32767", "32768", "-32768", "-32769", "99999", "-9999",
                                                  "00010615023977", "   1 615023977", "+", "-"};
  int complete = 0;
  for (int k = 0; k < 300000; ++k) {
    std::string line;
    const std::size_t length = rng() % 24;
    while (line.size() < length) {
      if (rng() % 10 == 0) {
        line += kEdges[rng() % kEdges.size()];
      } else {
        line += rng() % 2 == 0 ? static_cast<char>('0' + rng() % 10) : alphabet[rng() % alphabet.size()];
      }
    }
    strkoord a{.nn = 11, .xx = 22, .yy = 33}, b = a;
    const dosrt::ScanResult ra = scan_node_fields(line, a);
    const dosrt::ScanResult rb = dosrt::scan(line, "%4d%5d%5d", {&b.nn, &b.xx, &b.yy});
    complete += ra.assigned == 3 ? 1 : 0;
    ASSERT_TRUE(ra.assigned == rb.assigned && ra.out_of_range == rb.out_of_range && ra.consumed == rb.consumed &&
                a.nn == b.nn && a.xx == b.xx && a.yy == b.yy)
        << testing::PrintToString(line);
  }
  EXPECT_GT(complete, 1000) << "too few lines with all three fields to compare";
}

// The section columns are made without the general conversions for the
// usual values; every coordinate and every class must come out as those
// conversions make them.
TEST(WorkFiles, SectionColumnsOfEveryCoordinateAndClass) {
  std::string columns;
  for (int v = -32768; v <= 32767; ++v) {
    const auto c = static_cast<std::int16_t>(v);
    const std::int16_t klass = static_cast<std::int16_t>(v >= 0 && v <= 9999 ? v : 57);
    section_text(columns, c, 1, -1, c, klass);
    const std::string coordinate = dosrt::format_fixed(static_cast<float>(c), 8, 2);
    const std::string want = coordinate + "     1.00    -1.00 " + coordinate + " " + dosrt::format_int(klass, 4);
    ASSERT_EQ(columns, want) << v;
    if (!plain_section_columns(c, 1, -1, c, klass)) {
      ASSERT_LE(v, -10000) << "nine columns";
      continue;
    }
    std::string placed(42, '#');
    CoordinateText a, b;
    coordinate_text(c, 1, a);
    coordinate_text(-1, c, b);
    put_section_columns(placed.data() + 1, a, b, klass);
    ASSERT_EQ(placed, "#" + want + "#") << v;
  }
  for (const int klass : {-1, 10000, 32767, -32768}) {
    section_text(columns, 0, 0, 0, 0, static_cast<std::int16_t>(klass));
    EXPECT_EQ(columns, "    0.00     0.00     0.00     0.00 " + dosrt::format_int(klass, 4));
    EXPECT_FALSE(plain_section_columns(0, 0, 0, 0, static_cast<std::int16_t>(klass)));
  }
}

// The node columns are made from the pressure's exact value: every sort of
// float gives the text of the general "%8.2f" formatting, ties at half a
// hundredth, values rounded up into a ninth column and non-numbers included.
TEST(WorkFiles, NodeColumnsOfAnyPressure) {
  std::vector<float> values = {0.0F, -0.0F, 0.001F, -0.001F, 0.005F, -0.005F, 0.125F, 0.375F, -0.625F,
                               2.675F, 1.005F, 99999.99F, -9999.99F, 100000.0F, -10000.0F, 1e30F, -1e30F,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
  for (const float edge : {99999.995F, -9999.995F, 9999.995F, 999.995F, 0.995F, -0.995F})
    for (float v = edge, k = 0; k < 8; ++k) {
      values.push_back(v);
      values.push_back(std::nextafter(edge, -v - 1));
      v = std::nextafter(v, v * 2);
    }
  for (int k = -80000; k <= 800000; ++k) values.push_back(static_cast<float>(k) / 8.0F);  // eighths: exact ties
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> range(-12000.0F, 120000.0F), small(-2.0F, 2.0F);
  for (int i = 0; i < 300000; ++i) {
    values.push_back(range(rng));
    values.push_back(small(rng));
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  }
  for (const float v : values)
    for (const int digit : {0, 4, 9})
      ASSERT_EQ(node_text(v, digit), dosrt::format_fixed(v, 8, 2) + ' ' + dosrt::format_int(digit, 1))
          << "pressure " << v;
  EXPECT_EQ(node_text(1.0F, 12), "    1.00 12");  // beyond one column: as "%1d" writes it
}

TEST(WorkFiles, ColumnTexts) {
  Extents e;
  EXPECT_EQ(header_text(e), " 9999.00  9999.00 -9999.00 -9999.00  9999.00 -9999.00");
  EXPECT_EQ(header_text(e).size(), 53U);
  std::string columns = "left from the line before";
  section_text(columns, 10, 10, 30, 20, 50);
  EXPECT_EQ(columns, "   10.00    10.00    30.00    20.00   50");
  section_text(columns, -9999, 32767, 0, -1, 9999);
  EXPECT_EQ(columns, "-9999.00 32767.00     0.00    -1.00 9999");
  section_text(columns, 5, -32768, 30, 20, 32767);  // the general conversions
  EXPECT_EQ(columns, "    5.00 -32768.00    30.00    20.00 32767");
  section_text(columns, 5, 6, 30, 20, -1);
  EXPECT_EQ(columns, "    5.00     6.00    30.00    20.00   -1");
  EXPECT_EQ(node_text(2.1F, 2), "    2.10 2");
  EXPECT_TRUE(fits_real_column(99999.99F));
  EXPECT_TRUE(fits_real_column(-9999.99F));
  EXPECT_FALSE(fits_real_column(100000.0F));
  EXPECT_FALSE(fits_real_column(-10000.0F));
}

}  // namespace
}  // namespace workfiles
