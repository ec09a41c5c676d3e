// The printf-style writes of the work files.
#include <gtest/gtest.h>

#include <vector>

#include "dosrt/format.hpp"

namespace {

TEST(Format, FixedRealsRightAligned) {
  struct Case {
    double value;
    std::string expected;
  };
  // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0.12 and
  // 0.38. The width is a minimum: 100000.00 takes nine columns rather than lose a digit. A small
  // negative value keeps its sign when it rounds to zero.
  const std::vector<Case> cases = {
      {0.0, "    0.00"},        {-9999.0, "-9999.00"},      {9999.0, " 9999.00"},
      {2.1F, "    2.10"},        {2.05F, "    2.05"},        {14.142136F, "   14.14"},
      {0.125, "    0.12"},       {0.375, "    0.38"},        {99999.99, "99999.99"},
      {100000.0, "100000.00"},  {-10000.0, "-10000.00"},    {-0.001, "   -0.00"},
      {32767.0, "32767.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(dosrt::format_fixed(c.value, 8, 2), c.expected) << c.value;
}

TEST(Format, Integers) {
  EXPECT_EQ(dosrt::format_int(600, 4), " 600");
  EXPECT_EQ(dosrt::format_int(40, 4), "  40");
  // Five digits in a width of four are written whole.
  EXPECT_EQ(dosrt::format_int(12345, 4), "12345");
  EXPECT_EQ(dosrt::format_int(-5, 4), "  -5");
  EXPECT_EQ(dosrt::format_int(3, 1), "3");
  EXPECT_EQ(dosrt::format_int(12, 0), "12");
}

}  // namespace
