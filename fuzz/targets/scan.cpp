// The scanf-style conversions of the work files on arbitrary text, checked
// against a plain model of the rules: white space skipped before each
// conversion, a width limiting sign and digits, a real read in decimal only,
// the first failing conversion ending the scan with the rest of the targets
// untouched, a NUL ending the text.
//
// Input: byte 0 chooses the pattern (a node line, a section line from its
// second character, the node count, ressplit's header integers); the rest is
// the text.
#include "dosrt/scan.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.hpp"
#include "decimal.hpp"
#include "textmode.hpp"

namespace {

using fuzzkit::require;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// One conversion of a pattern: 'd' with a width (0: none), 'f' or 's'.
struct Conv {
  char kind;
  std::size_t width = 0;
};

struct Pattern {
  std::string_view text;
  std::vector<Conv> convs;
};

const Pattern& pattern(std::uint8_t k) {
  static const Pattern kPatterns[] = {
      {"%4d%5d%5d", {{'d', 4}, {'d', 5}, {'d', 5}}},
      {"%d%d%1s%d%d%f%f%f%d", {{'d'}, {'d'}, {'s'}, {'d'}, {'d'}, {'f'}, {'f'}, {'f'}, {'d'}}},
      {"  %d", {{'d'}}},
      {"%d%d%d", {{'d'}, {'d'}, {'d'}}},
  };
  return kPatterns[k % 4U];
}

// What the model reads for one conversion.
struct Value {
  std::variant<std::int16_t, float, char> v;
  bool out_of_range = false;
};

struct ModelResult {
  std::vector<Value> values;  // the conversions that succeeded
  std::size_t end = 0;        // where the last of them ended
};

std::optional<Value> integer(std::string_view t, std::size_t& i, std::size_t width) {
  const std::size_t limit = width == 0 ? t.size() : std::min(t.size(), i + width);
  std::size_t j = i;
  bool negative = false;
  if (j < limit && (t[j] == '+' || t[j] == '-')) negative = t[j++] == '-';
  const std::size_t from = j;
  long long v = 0;
  while (j < limit && digit(t[j])) {
    v = std::min<long long>(v * 10 + (t[j++] - '0'), 1LL << 40);
  }
  if (j == from) return std::nullopt;
  i = j;
  if (negative) v = -v;
  if (v < -32768 || v > 32767) return Value{std::int16_t{0}, true};
  return Value{static_cast<std::int16_t>(v), false};
}

std::optional<Value> real(std::string_view t, std::size_t& i) {
  const std::size_t j = fuzzkit::decimal_end(t, i);
  if (j == i) return std::nullopt;
  const std::string number(t.substr(i, j - i));
  i = j;
  errno = 0;
  const float f = std::strtof(number.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(f)) return Value{0.0F, true};
  return Value{f, false};
}

ModelResult model(std::string_view text, const Pattern& p) {
  ModelResult r;
  std::size_t i = 0;
  for (const Conv& c : p.convs) {
    while (i < text.size() && space(text[i])) ++i;
    std::optional<Value> v;
    if (c.kind == 'd') {
      v = integer(text, i, c.width);
    } else if (c.kind == 'f') {
      v = real(text, i);
    } else if (i < text.size()) {
      v = Value{text[i++], false};
    }
    if (!v) break;
    r.values.push_back(*v);
    r.end = i;
  }
  return r;
}

// Targets filled with marks that no conversion of the model would leave.
struct Targets {
  std::int16_t ints[9];
  float reals[9];
  char chars[9];
  Targets() {
    for (int k = 0; k < 9; ++k) ints[k] = static_cast<std::int16_t>(-12345 + k), reals[k] = -7.5e30F, chars[k] = '\x7F';
  }
};

dosrt::ScanResult scan(std::string_view text, std::uint8_t k, Targets& t) {
  switch (k % 4U) {
    case 0:
      return dosrt::scan(text, "%4d%5d%5d", {&t.ints[0], &t.ints[1], &t.ints[2]});
    case 1:
      return dosrt::scan(text, "%d%d%1s%d%d%f%f%f%d",
                         {&t.ints[0], &t.ints[1], &t.chars[2], &t.ints[3], &t.ints[4], &t.reals[5], &t.reals[6],
                          &t.reals[7], &t.ints[8]});
    case 2:
      return dosrt::scan(text, "  %d", {&t.ints[0]});
    default:
      return dosrt::scan(text, "%d%d%d", {&t.ints[0], &t.ints[1], &t.ints[2]});
  }
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void compare(const Targets& got, const Targets& fresh, const ModelResult& want, const Pattern& p,
             const dosrt::ScanResult& r, std::string_view text) {
  const std::string where = " in " + std::string(p.text) + " on " + fuzzkit::printable(text);
  require(r.assigned == static_cast<int>(want.values.size()), [&] {
    return std::string("assigned " + std::to_string(r.assigned) + ", model " + std::to_string(want.values.size()) +
                       where);
  });
  require(r.consumed >= want.end && r.consumed <= text.size(),
          [&] { return std::string("consumed outside the text read" + where); });
  for (std::size_t k = want.end; k < r.consumed; ++k)
    require(space(text[k]),
            [&] { return std::string("consumed more than white space after the last conversion" + where); });
  bool any_out_of_range = false;
  for (std::size_t k = 0; k < p.convs.size(); ++k) {
    const char kind = p.convs[k].kind;
    const std::string which = " (conversion " + std::to_string(k + 1) + ")" + where;
    if (k >= want.values.size()) {
      require(got.ints[k] == fresh.ints[k] && same_bits(got.reals[k], fresh.reals[k]) && got.chars[k] == fresh.chars[k],
              [&] { return std::string("a target after the failing conversion changed" + which); });
      continue;
    }
    const Value& v = want.values[k];
    any_out_of_range = any_out_of_range || v.out_of_range;
    if (v.out_of_range) continue;
    if (kind == 'd')
      require(got.ints[k] == std::get<std::int16_t>(v.v), [&] { return std::string("integer differs" + which); });
    if (kind == 'f')
      require(same_bits(got.reals[k], std::get<float>(v.v)), [&] { return std::string("real differs" + which); });
    if (kind == 's')
      require(got.chars[k] == std::get<char>(v.v), [&] { return std::string("character differs" + which); });
  }
  require(r.out_of_range == any_out_of_range, [&] { return std::string("out-of-range flag differs" + where); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t k = data[0];
  // libFuzzer's own copy of the input has its exact size: a read past it is an overflow.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Pattern& p = pattern(k);
  Targets got;
  const Targets fresh;
  const dosrt::ScanResult r = scan(text, k, got);
  const std::string_view until_nul = fuzzkit::before_nul(text);
  compare(got, fresh, model(until_nul, p), p, r, until_nul);
  return 0;
}
