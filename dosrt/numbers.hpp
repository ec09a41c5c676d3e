// The number syntax of the conversions, one set for all of them: the
// character classes, the powers of ten they scale by, and the rule that turns
// the digits of a short decimal into the float the full conversion gives.
// scan() and the quick readers of quickscan.hpp are both built on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dosrt {

// The white space of the conversions: blank, TAB, LF, VT, FF, CR.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The value of a decimal digit; 10 or more for any other character.
constexpr unsigned digit_value(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
// What a fixed column left alone holds: blanks, and the tabs an editor put there.
constexpr bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// 10^0 to 10^22, every one exact in a double.
inline constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The first eleven as floats, still exact (5^10 < 2^24).
inline constexpr auto kPow10Float = [] {
  std::array<float, 11> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(kPow10[i]);
  return p;
}();

// A decimal without exponent whose digits make at most 2^24 and that has at
// most ten decimals is the quotient of two exact floats, so one division
// rounds it correctly, as the full conversion does. False for any other, which
// the full conversion then makes.
inline bool short_decimal_float(std::uint64_t mantissa, int digits, int decimals, float& out) {
  if (digits > 19 || mantissa > (std::uint64_t{1} << 24) || decimals >= static_cast<int>(kPow10Float.size()))
    return false;
  out = static_cast<float>(mantissa) / kPow10Float[static_cast<std::size_t>(decimals)];
  return true;
}

// The same for a double: at most 15 digits and 22 decimals.
inline bool short_decimal_double(std::uint64_t mantissa, int digits, int decimals, double& out) {
  if (digits > 15 || decimals >= static_cast<int>(kPow10.size())) return false;
  out = static_cast<double>(mantissa) / kPow10[static_cast<std::size_t>(decimals)];
  return true;
}

}  // namespace dosrt
