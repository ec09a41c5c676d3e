#include "scan.hpp"

#include "bytescan.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace dosrt {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the text, which ends at its end or at a NUL.
struct Input {
  std::string_view text;
  std::size_t pos = 0;

  char peek(std::size_t ahead = 0) const {
    const std::size_t i = pos + ahead;
    return i < text.size() ? text[i] : '\0';
  }
  void skip_space() {
    while (is_space(peek())) ++pos;
  }
};

// Length of the integer at the start of `in` within `limit` characters (0 when none).
std::size_t integer_length(const Input& in, std::size_t limit) {
  std::size_t n = 0;
  if (n < limit && (in.peek() == '+' || in.peek() == '-')) ++n;
  const std::size_t digits_from = n;
  while (n < limit && is_digit(in.peek(n))) ++n;
  return n > digits_from ? n : 0;
}

// Length of the decimal real at the start of `in` within `limit` characters (0 when none).
std::size_t real_length(const Input& in, std::size_t limit) {
  std::size_t n = 0;
  if (n < limit && (in.peek() == '+' || in.peek() == '-')) ++n;
  std::size_t digits = 0;
  while (n < limit && is_digit(in.peek(n))) ++n, ++digits;
  if (n < limit && in.peek(n) == '.') {
    ++n;
    while (n < limit && is_digit(in.peek(n))) ++n, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when digits follow its letter and sign.
  if (n < limit && (in.peek(n) == 'e' || in.peek(n) == 'E')) {
    std::size_t e = n + 1;
    if (e < limit && (in.peek(e) == '+' || in.peek(e) == '-')) ++e;
    if (e < limit && is_digit(in.peek(e))) {
      while (e < limit && is_digit(in.peek(e))) ++e;
      n = e;
    }
  }
  return n;
}

// Power of ten of the leading digit of a decimal real text, for telling
// overflow from underflow.
long decimal_magnitude(std::string_view t) {
  long lead = 0;
  bool seen_point = false, seen_nonzero = false;
  long exponent = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.') {
      seen_point = true;
    } else if (is_digit(c)) {
      if (!seen_nonzero && c != '0') seen_nonzero = true;
      if (seen_nonzero && !seen_point) ++lead;
      if (!seen_nonzero && seen_point) --lead;
    } else if (c == 'e' || c == 'E') {
      std::int64_t v = 0;
      const std::size_t from = std::min(i + 1 < t.size() && t[i + 1] == '+' ? i + 2 : i + 1, t.size());
      // An exponent beyond 64 bits still has its sign.
      if (std::from_chars(t.data() + from, t.data() + t.size(), v).ec == std::errc::result_out_of_range)
        v = from < t.size() && t[from] == '-' ? -100000 : 100000;
      exponent = static_cast<long>(std::clamp<std::int64_t>(v, -100000, 100000));
      break;
    }
  }
  return lead + exponent;
}

// Converts a validated decimal real text; sets out_of_range beyond the float range.
float to_float(std::string_view t, bool& out_of_range) {
  const bool negative = !t.empty() && t.front() == '-';
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  float value = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    double wide = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), wide, std::chars_format::general);
    if (r.ec == std::errc() && std::fabs(wide) < 1.0) {
      value = static_cast<float>(wide);  // a subnormal or zero
    } else if (r.ec != std::errc() && decimal_magnitude(t) < 0) {
      value = 0;
    } else {
      out_of_range = true;
      value = std::numeric_limits<float>::max();
    }
  }
  return negative ? -value : value;
}

std::int16_t to_int16(std::string_view t, bool& out_of_range) {
  const bool negative = t.front() == '-';
  if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
  std::int64_t v = 0;
  for (const char c : t) {
    v = v * 10 + (c - '0');
    if (v > 1000000) v = 1000000;  // far enough out of range to stay there
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    out_of_range = true;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

// The value of the decimal real at the start of `text` (white space, sign,
// digits, point, digits) when it has no exponent and its digits, at most 15 of
// them with at most 22 decimals, make a whole number below 2^53: that number
// and the power of ten are both exact doubles, so one division rounds the value
// correctly, as the full conversion does. 0 when no number begins there;
// nullopt for anything else, which the full conversion then reads.
std::optional<double> plain_decimal_prefix(std::string_view text) {
  static constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  const auto take_digits = [&](bool after_point) {
    for (; i < text.size() && is_digit(text[i]); ++i, ++digits) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
      decimals += after_point ? 1 : 0;
      if (digits == 15) return false;
    }
    return true;
  };
  if (!take_digits(false)) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!take_digits(true)) return std::nullopt;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) return std::nullopt;
  if (decimals >= static_cast<int>(kPow10.size())) return std::nullopt;
  const double value = static_cast<double>(mantissa) / kPow10[static_cast<std::size_t>(decimals)];
  return negative ? -value : value;
}

}  // namespace

ScanResult scan(std::string_view text, std::string_view pattern, std::initializer_list<ScanTarget> targets) {
  ScanResult result;
  Input in{before_nul(text)};
  auto target = targets.begin();
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char pc = pattern[p];
    if (is_space(pc)) {
      in.skip_space();
      continue;
    }
    if (pc != '%') {
      if (in.peek() != pc) break;
      ++in.pos;
      continue;
    }
    std::size_t width = 0;
    while (p + 1 < pattern.size() && is_digit(pattern[p + 1])) width = width * 10 + (pattern[++p] - '0');
    if (p + 1 >= pattern.size() || target == targets.end()) break;
    const char conv = pattern[++p];
    const std::size_t limit = width == 0 ? std::string_view::npos : width;
    in.skip_space();
    const char* start = in.text.data() + in.pos;
    if (conv == 'd') {
      auto* out = std::get_if<std::int16_t*>(&*target);
      const std::size_t n = integer_length(in, limit);
      if (out == nullptr || n == 0) break;
      **out = to_int16({start, n}, result.out_of_range);
      in.pos += n;
    } else if (conv == 'f') {
      auto* out = std::get_if<float*>(&*target);
      const std::size_t n = real_length(in, limit);
      if (out == nullptr || n == 0) break;
      **out = to_float({start, n}, result.out_of_range);
      in.pos += n;
    } else if (conv == 's' && width == 1) {
      auto* out = std::get_if<char*>(&*target);
      if (out == nullptr || in.peek() == '\0') break;
      **out = in.peek();
      ++in.pos;
    } else {
      break;
    }
    ++target;
    ++result.assigned;
  }
  result.consumed = in.pos;
  return result;
}

double decimal_prefix_value(std::string_view text) {
  if (const auto quick = plain_decimal_prefix(before_nul(text))) return *quick;
  Input in{before_nul(text)};
  in.skip_space();
  const std::size_t n = real_length(in, std::string_view::npos);
  if (n == 0) return 0.0;
  std::string_view t = in.text.substr(in.pos, n);
  const bool negative = t.front() == '-';
  if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
  double value = 0;
  if (std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general).ec ==
      std::errc::result_out_of_range)
    value = decimal_magnitude(t) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -value : value;
}

}  // namespace dosrt
