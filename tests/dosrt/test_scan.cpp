// The scanf-style conversions of the work files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dosrt/scan.hpp"

namespace {

// The -1 marks a field that no conversion reached, which a 0 could not, since 0 is also a value
// read.
struct ThreeInts {
  std::int16_t a = -1, b = -1, c = -1;
  bool operator==(const ThreeInts&) const = default;
};

TEST(Scan, IntegersWithWidthsAndFailures) {
  struct Case {
    std::string text;
    std::string pattern;
    ThreeInts expected;
    int assigned;
  };
  // In "   732000" the first field skips three blanks and takes four digits, 7320. The second
  // takes the 00 that is left, and the third finds the end of the text. A sign counts towards the
  // width, so -9999 fills a field of five.
  const std::vector<Case> cases = {
      {"   1    0    0", "%4d%5d%5d", {1, 0, 0}, 3},
      {"1234-9999 1234", "%4d%5d%5d", {1234, -9999, 1234}, 3},  // widths part numbers that touch
      {"   732000", "%4d%5d%5d", {7320, 0, -1}, 2},  // node 7 touching x 32000: the digits run on
      {"  12  5", "%4d%5d%5d", {12, 5, -1}, 2},                 // the third keeps its value
      {"  123456", "%4d", {1234, -1, -1}, 1},                   // skipped blanks do not count
      {"+5 -0 -", "%d%d%d", {5, 0, -1}, 2},                     // a lone sign is no number
      {"0x1A", "%d%d", {0, -1, -1}, 1},                         // no hex: 0, then 'x' stops it
      {"12.5 7", "%d%d", {12, -1, -1}, 1},                      // the point stops the integer
      {"", "%d", {-1, -1, -1}, 0},
      {std::string("1\0 2", 4), "%d%d", {1, -1, -1}, 1},        // a NUL ends the text
      {"5 ,6", "%d ,%d", {5, 6, -1}, 2},                        // literal characters
      {"5;6", "%d,%d", {5, -1, -1}, 1},
  };
  for (const auto& c : cases) {
    ThreeInts v;
    // All three targets are passed even when the pattern has fewer conversions; the spare ones
    // must stay untouched.
    const auto r = dosrt::scan(c.text, c.pattern, {&v.a, &v.b, &v.c});
    EXPECT_EQ(v, c.expected) << c.text;
    EXPECT_EQ(r.assigned, c.assigned) << c.text;
    EXPECT_FALSE(r.out_of_range) << c.text;
  }
}

TEST(Scan, IntegersBeyondSixteenBitsAreFlagged) {
  // The first two lie one step outside the range, and the last is too long even for 64 bits. Only
  // the flag is checked, not what v holds afterwards.
  for (const std::string text : {"32768", "-32769", "99999", "123456789012345678901234567890"}) {
    std::int16_t v = 0;
    EXPECT_TRUE(dosrt::scan(text, "%d", {&v}).out_of_range) << text;
  }
  std::int16_t lo = 0, hi = 0;
  EXPECT_FALSE(dosrt::scan("-32768 32767", "%d%d", {&lo, &hi}).out_of_range);
  EXPECT_EQ(lo, -32768);
  EXPECT_EQ(hi, 32767);
}

TEST(Scan, RealsInDecimalFormOnly) {
  struct Case {
    std::string text;
    float expected;  // NAN: not converted
    std::size_t consumed;
  };
  // An exponent without digits is given back: "1e+" reads as 1 and consumes one character. A value
  // too small for a float, such as 1e-50, becomes 0 and is not flagged.
  const std::vector<Case> cases = {
      {"2.5", 2.5F, 3},      {" -1.90x", -1.9F, 6},  {".5", 0.5F, 2},      {"5.", 5.0F, 2},
      {"1e3", 1000.0F, 3},   {"1E-2", 0.01F, 4},     {"+2e+1", 20.0F, 5},  {"1e", 1.0F, 1},
      {"1e+", 1.0F, 1},      {"0x1p3", 0.0F, 1},     {"inf", NAN, 0},      {"nan", NAN, 0},
      {"-", NAN, 0},         {".", NAN, 0},          {"1e-50", 0.0F, 5},   {"12,5", 12.0F, 2},
  };
  for (const auto& c : cases) {
    // Starts as NAN so that a failed conversion can be seen to leave it alone.
    float v = NAN;
    const auto r = dosrt::scan(c.text, "%f", {&v});
    // NAN is not equal even to itself, so these cases cannot go through the comparison below.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(v)) << c.text;
      EXPECT_EQ(r.assigned, 0) << c.text;
    } else {
      EXPECT_EQ(v, c.expected) << c.text;
      EXPECT_EQ(r.consumed, c.consumed) << c.text;
      EXPECT_FALSE(r.out_of_range) << c.text;
    }
  }
  // The largest float is about 3.4e38.
  float big = 0;
  EXPECT_TRUE(dosrt::scan("1e39", "%f", {&big}).out_of_range);
}

// t2 is passed twice: it takes 1 first and is overwritten by the 2 after the dash. s is a single
// char, with no room for an ending NUL after the character read by %1s.
TEST(Scan, OneCharacterAndMixedPatterns) {
  std::int16_t t1 = 0, t2 = 0, f5 = 0, diam = 0;
  char s = 0;
  float q = 0, d1 = 0, d2 = 0;
  const auto r = dosrt::scan("  1  5 -  2 12.5 1.0 2.00 1.90 57", "%d%d%1s%d%d%f%f%f%d",
                             {&t2, &t1, &s, &t2, &f5, &q, &d1, &d2, &diam});
  EXPECT_EQ(r.assigned, 9);
  EXPECT_EQ(t1, 5);
  EXPECT_EQ(s, '-');
  EXPECT_EQ(t2, 2);
  EXPECT_EQ(f5, 12);  // the point ends field 5 ...
  EXPECT_EQ(q, 0.5F);  // ... and the rest shifts on by one field
  EXPECT_EQ(d1, 1.0F);
  EXPECT_EQ(d2, 2.0F);
  // The last %d meets "1.90" and stops at its point, so ".90 57" is left unread although all nine
  // conversions succeed.
  EXPECT_EQ(diam, 1);
}

TEST(DecimalPrefix, TakesTheLongestDecimalBeginning) {
  struct Case {
    std::string text;
    double expected;
  };
  // A text with no number at its start gives 0, the same as a written zero. Too large a number
  // gives HUGE_VAL, too small a one 0.
  const std::vector<Case> cases = {
      {"", 0},        {"0", 0},          {"0.00", 0},     {"-0", 0},      {" 2", 2},
      {"-1.5", -1.5}, {"abc", 0},        {"1e3x", 1000},  {"0x10", 0},    {"inf", 0},
      {".5\n", 0.5},  {"\t+3.25", 3.25}, {"1e400", HUGE_VAL}, {"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dosrt::decimal_prefix_value(c.text), c.expected) << c.text;
}

TEST(DecimalPrefix, ZeroIsToldAsTheConversionTellsIt) {
  // The long texts show that looking for a nonzero digit is not enough. With 299 zeros after the
  // point the value is 1e-300, which a double can hold; with 400 it is 1e-401, which becomes zero.
  // The 400 zeros in front of a 1 change nothing: the value is 1. In "0.0.5" the second point ends
  // the number before the 5.
  const std::vector<std::string> texts = {
      "", "0", "0.00", "-0", "+0.0", " 2", "-1.5", "abc", "1e3x", "1e-400", "0e5", "1e", "0.0.5", ".", "-.",
      ".0001", "00000", "0x10", "inf", "\t\n 7", "0 5", std::string("0\0" "5", 3), std::string("\0" "5", 2),
      "0." + std::string(299, '0') + "1", "0." + std::string(400, '0') + "1", std::string(400, '0') + "1",
  };
  for (const std::string& t : texts)
    EXPECT_EQ(dosrt::decimal_prefix_is_zero(t), dosrt::decimal_prefix_value(t) == 0.0) << testing::PrintToString(t);
}

}  // namespace
