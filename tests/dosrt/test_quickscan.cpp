// The quick form of the conversions reads what scan() reads, or hands over.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

#include "dosrt/format.hpp"
#include "dosrt/quickscan.hpp"
#include "dosrt/scan.hpp"

namespace {

using Got = dosrt::QuickScan::Got;

// The digits stand twice in the alphabet, 20 of its 28 characters, so numbers are frequent while
// signs, points, exponents and a stray 'x' still break them up. The length is 0 to 14, so empty
// texts come too.
std::string random_text(std::mt19937& rng) {
  static const std::string kChars = " 0123456789+-.eE\tx0123456789";
  std::string t(std::uniform_int_distribution<std::size_t>(0, 14)(rng), ' ');
  for (char& c : t) c = kChars[std::uniform_int_distribution<std::size_t>(0, kChars.size() - 1)(rng)];
  return t;
}

TEST(QuickScan, ReadsWhatScanReadsOrHandsOver) {
  std::mt19937 rng(7);
  int quick = 0;
  for (int k = 0; k < 200000; ++k) {
    const std::string text = random_text(rng);
    const std::size_t width = std::uniform_int_distribution<std::size_t>(1, 6)(rng);
    {
      std::int16_t a = 0, b = 0;
      dosrt::QuickScan in(text.c_str());
      // Even rounds read without a width, odd ones with it. The pattern for scan() must follow the
      // same choice, as "%3d" for a width of 3.
      const Got got = k % 2 == 0 ? in.integer(a) : in.integer(a, width);
      const std::string pattern = k % 2 == 0 ? "%d" : "%" + std::to_string(width) + "d";
      const auto r = dosrt::scan(text, pattern, {&b});
      if (got == Got::Value) {
        ++quick;
        ASSERT_EQ(r.assigned, 1) << text;
        ASSERT_EQ(a, b) << text;
        // Both must stop at the same character, or a following conversion would start elsewhere.
        ASSERT_EQ(static_cast<std::size_t>(in.at() - text.c_str()), r.consumed) << text;
      } else if (got == Got::None) {
        ASSERT_EQ(r.assigned, 0) << text;
      }
    }
    {
      float a = 0, b = 0;
      dosrt::QuickScan in(text.c_str());
      const Got got = in.real(a);
      const auto r = dosrt::scan(text, "%f", {&b});
      if (got == Got::Value) {
        ASSERT_EQ(r.assigned, 1) << text;
        // Compared as bits, because == would take -0.0 and 0.0 for equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << text;
        ASSERT_EQ(static_cast<std::size_t>(in.at() - text.c_str()), r.consumed) << text;
      } else if (got == Got::None) {
        ASSERT_EQ(r.assigned, 0) << text;
      }
    }
  }
  // Counts the integer reads only. Without this floor, a quick form that handed over every text
  // would pass.
  EXPECT_GT(quick, 50000);  // most texts take the quick way
}

TEST(QuickFormat, ColumnsAsTheGeneralFormattingWritesThem) {
  std::mt19937 rng(11);
  // Every value here fits eight columns: -9999.00 fills them, -10000.00 would need nine.
  for (int v = -9999; v <= 32767; ++v) {
    char out[8];
    dosrt::put_fixed_8_2(out, static_cast<std::int16_t>(v));
    // The eight characters carry no ending NUL, so the length is given.
    ASSERT_EQ(std::string(out, 8), dosrt::format_fixed(v, 8, 2)) << v;
  }
  for (std::uint32_t v = 0; v <= 9999; ++v) {
    char out[4];
    dosrt::put_int_4(out, v);
    ASSERT_EQ(std::string(out, 4), dosrt::format_int(v, 4)) << v;
  }
  // The range goes a little beyond what fits at both ends, so that refusals can occur. A refusal
  // is right only where the general form is wider than eight columns.
  for (int k = 0; k < 200000; ++k) {
    const float v = std::uniform_real_distribution<float>(-10001.0F, 100001.0F)(rng);
    char out[8];
    const std::string want = dosrt::format_fixed(v, 8, 2);
    if (dosrt::put_fixed_8_2(out, v)) {
      ASSERT_EQ(std::string(out, 8), want) << v;
    } else {
      ASSERT_GT(want.size(), 8U) << v;
    }
  }
}

}  // namespace
