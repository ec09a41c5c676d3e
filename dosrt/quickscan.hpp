// The quick form of the conversions, for the fixed patterns the work files
// are read with ("%d", "%Nd", "%f", "%1s") over a million lines a run: the
// usual text (plain integers within 16 bits, reals without exponent within
// the float range) is read in line, with the number syntax of numbers.hpp,
// exactly as scan() reads it: the same white space, the same stop at the
// first field that does not convert, also at a NUL. Any other text gives
// Got::Other, and the caller hands the line to scan(), which then decides.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers.hpp"

namespace dosrt {

class QuickScan {
 public:
  enum class Got { Value, None, Other };  // converted, no number here, needs scan()

  // Over a text that a NUL ends.
  explicit QuickScan(const char* text) : p_(text) {}
  const char* at() const { return p_; }

  // "%d", or "%Nd" with a width: sign and digits up to `width` characters.
  Got integer(std::int16_t& out, std::size_t width = kAnyWidth) {
    skip_space();
    const char* q = p_;
    const char* const end = width == kAnyWidth ? nullptr : q + width;
    const auto more = [&] { return end == nullptr || q < end; };
    const bool negative = *q == '-';
    if (*q == '+' || negative) ++q;
    const char* digits = q;
    std::uint64_t value = 0;  // exact for the five digits taken here; more go to scan()
    for (unsigned d = 0; more() && (d = digit_value(*q)) < 10; ++q) value = value * 10 + d;
    if (q == digits) return Got::None;
    if (q - digits > 5 || value > (negative ? 32768U : 32767U)) return Got::Other;  // beyond 16 bits
    out = static_cast<std::int16_t>(negative ? -static_cast<int>(value) : static_cast<int>(value));
    p_ = q;
    return Got::Value;
  }

  // "%f".
  Got real(float& out) {
    skip_space();
    const char* q = p_;
    const bool negative = *q == '-';
    if (*q == '+' || negative) ++q;
    const char* number = q;
    std::uint64_t mantissa = 0;
    // The digits are counted once they are taken; the mantissa is used only
    // when there are few of them, and wraps harmlessly otherwise.
    for (unsigned d = digit_value(*q); d < 10; d = digit_value(*++q)) mantissa = mantissa * 10 + d;
    int digits = static_cast<int>(q - number), decimals = 0;
    if (*q == '.') {
      const char* point = q;
      for (unsigned d = digit_value(*++q); d < 10; d = digit_value(*++q)) mantissa = mantissa * 10 + d;
      decimals = static_cast<int>(q - point - 1);
      digits += decimals;
    }
    if (digits == 0) return Got::None;
    if (*q == 'e' || *q == 'E') return Got::Other;
    float value = 0;
    if (digits > 10 || !short_decimal_float(mantissa, digits, decimals, value)) {
      const auto [end, ec] = std::from_chars(number, q, value, std::chars_format::general);
      if (ec != std::errc() || end != q) return Got::Other;
    }
    out = negative ? -value : value;
    p_ = q;
    return Got::Value;
  }

  // "%1s".
  Got character(char& out) {
    skip_space();
    if (*p_ == '\0') return Got::None;
    out = *p_++;
    return Got::Value;
  }

 private:
  static constexpr std::size_t kAnyWidth = static_cast<std::size_t>(-1);
  void skip_space() {
    const char* p = p_;  // a local: a store through char* could otherwise change p_ itself
    while (*p == ' ') ++p;
    while (is_space(*p)) ++p;
    p_ = p;
  }

  const char* p_;
};

}  // namespace dosrt
