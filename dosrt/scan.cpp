#include "scan.hpp"

#include "bytescan.hpp"
#include "numbers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace dosrt {

namespace {


// The text up to its first NUL, copied with a NUL behind it. The NUL ends
// every loop of the conversions, which so look at each character once and
// never past the end. A line of a work file fits the buffer on the stack.
class TerminatedText {
 public:
  explicit TerminatedText(std::string_view text) {
    text = before_nul(text);
    if (text.size() < small_.size()) {
      if (!text.empty()) std::memcpy(small_.data(), text.data(), text.size());
      small_[text.size()] = '\0';
      data_ = small_.data();
    } else {
      large_.assign(text);
      data_ = large_.c_str();
    }
  }
  TerminatedText(const TerminatedText&) = delete;
  TerminatedText& operator=(const TerminatedText&) = delete;
  const char* data() const { return data_; }

 private:
  std::array<char, 160> small_;  // only the text and its NUL are ever read
  std::string large_;
  const char* data_;
};

// A cursor over a NUL-terminated text. Every look ahead follows characters
// already seen to be no NUL, so it stays within the text.
struct Input {
  const char* at;

  char peek(std::size_t ahead = 0) const { return at[ahead]; }
  void skip_space() {
    while (*at == ' ') ++at;  // the usual white space, tested first
    while (is_space(*at)) ++at;
  }
};


// An integer at the start of the text: its characters (0 when there is none)
// and its value, held at a million once beyond it, far enough out of range to
// stay there.
struct IntegerText {
  std::size_t length = 0;
  std::int64_t value = 0;
};

IntegerText read_integer(const Input& in, std::size_t limit) {
  std::size_t n = 0;
  const char sign = in.peek();
  if (n < limit && (sign == '+' || sign == '-')) ++n;
  const std::size_t digits_from = n;
  std::int64_t v = 0;
  for (unsigned d = 0; n < limit && (d = digit_value(in.peek(n))) < 10; ++n)
    if (v < 1000000) v = std::min<std::int64_t>(v * 10 + d, 1000000);
  if (n == digits_from) return {};
  return {n, sign == '-' ? -v : v};
}

// A decimal real at the start of the text: its characters (0 when there is
// none) and, for the usual short forms, what its digits make.
struct RealText {
  std::size_t length = 0;
  std::uint64_t mantissa = 0;  // the digits as a whole number, exact for up to 19 of them
  int digits = 0;
  int decimals = 0;
  bool exponent = false;
};

RealText read_real(const Input& in, std::size_t limit) {
  RealText r;
  std::size_t n = 0;
  if (n < limit && (in.peek() == '+' || in.peek() == '-')) ++n;
  const auto take_digits = [&](bool after_point) {
    const std::size_t from = n;
    for (unsigned d = 0; n < limit && (d = digit_value(in.peek(n))) < 10; ++n)
      if (n - from + static_cast<std::size_t>(r.digits) < 19) r.mantissa = r.mantissa * 10 + d;
    const auto taken = static_cast<int>(n - from);
    r.digits += taken;
    if (after_point) r.decimals = taken;
  };
  take_digits(false);
  if (n < limit && in.peek(n) == '.') {
    ++n;
    take_digits(true);
  }
  if (r.digits == 0) return {};
  // An exponent counts only when digits follow its letter and sign.
  if (n < limit && (in.peek(n) == 'e' || in.peek(n) == 'E')) {
    std::size_t e = n + 1;
    if (e < limit && (in.peek(e) == '+' || in.peek(e) == '-')) ++e;
    if (e < limit && is_digit(in.peek(e))) {
      while (e < limit && is_digit(in.peek(e))) ++e;
      n = e;
      r.exponent = true;
    }
  }
  r.length = n;
  return r;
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

// Converts a decimal real text; sets out_of_range beyond the float range.
float to_float(std::string_view t, const RealText& digits, bool& out_of_range) {
  const bool negative = !t.empty() && t.front() == '-';
  if (float value = 0;
      !digits.exponent && short_decimal_float(digits.mantissa, digits.digits, digits.decimals, value))
    return negative ? -value : value;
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

std::int16_t to_int16(std::int64_t v, bool& out_of_range) {
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    out_of_range = true;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

}  // namespace

ScanResult scan(std::string_view text, std::string_view pattern, std::initializer_list<ScanTarget> targets) {
  ScanResult result;
  const TerminatedText terminated(text);
  Input in{terminated.data()};
  auto target = targets.begin();
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char pc = pattern[p];
    if (is_space(pc)) {
      in.skip_space();
      continue;
    }
    if (pc != '%') {
      if (in.peek() != pc) break;
      ++in.at;
      continue;
    }
    std::size_t width = 0;
    while (p + 1 < pattern.size() && is_digit(pattern[p + 1])) width = width * 10 + (pattern[++p] - '0');
    if (p + 1 >= pattern.size() || target == targets.end()) break;
    const char conv = pattern[++p];
    const std::size_t limit = width == 0 ? std::string_view::npos : width;
    in.skip_space();
    const char* start = in.at;
    if (conv == 'd') {
      auto* out = std::get_if<std::int16_t*>(&*target);
      const IntegerText number = read_integer(in, limit);
      if (out == nullptr || number.length == 0) break;
      **out = to_int16(number.value, result.out_of_range);
      in.at += number.length;
    } else if (conv == 'f') {
      auto* out = std::get_if<float*>(&*target);
      const RealText number = read_real(in, limit);
      if (out == nullptr || number.length == 0) break;
      **out = to_float({start, number.length}, number, result.out_of_range);
      in.at += number.length;
    } else if (conv == 's' && width == 1) {
      auto* out = std::get_if<char*>(&*target);
      if (out == nullptr || in.peek() == '\0') break;
      **out = in.peek();
      ++in.at;
    } else {
      break;
    }
    ++target;
    ++result.assigned;
  }
  result.consumed = static_cast<std::size_t>(in.at - terminated.data());
  return result;
}

double decimal_prefix_value(std::string_view text) {
  const TerminatedText terminated(text);
  Input in{terminated.data()};
  in.skip_space();
  const RealText r = read_real(in, std::string_view::npos);
  if (r.length == 0) return 0.0;
  std::string_view t(in.at, r.length);
  const bool negative = t.front() == '-';
  if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
  double value = 0;
  if (!r.exponent && short_decimal_double(r.mantissa, r.digits, r.decimals, value)) {
    // exact
  } else if (std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general).ec ==
             std::errc::result_out_of_range) {
    value = decimal_magnitude(t) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

// Read of the text where it lies, without the NUL-ended copy the conversions
// make: a report asks this of every node line.
bool decimal_prefix_is_zero(std::string_view text) {
  // A nonzero digit makes the value nonzero unless an exponent follows or so
  // many decimals come first that the value is below the smallest double; a
  // NUL, like any other character, ends the number.
  constexpr std::size_t kFewDecimals = 300;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && is_space(text[i])) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, nonzero = false;
  const auto take_digits = [&] {
    const std::size_t from = i;
    for (; i < n && is_digit(text[i]); ++i) nonzero = nonzero || text[i] != '0';
    digits = digits || i > from;
    return i - from;
  };
  take_digits();
  std::size_t decimals = 0;
  if (i < n && text[i] == '.') {
    ++i;
    decimals = take_digits();
  }
  if (!digits) return true;
  if ((i < n && (text[i] == 'e' || text[i] == 'E')) || decimals > kFewDecimals)
    return decimal_prefix_value(text) == 0.0;
  return !nonzero;
}

}  // namespace dosrt
