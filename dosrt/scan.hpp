// The scanf-style conversions of the work files, independent of the host C
// library and its locale. Only the decimal forms the formats define are read:
// no hex numbers, no "inf" or "nan", always '.' as the decimal point.
//
// Pattern language:
//   %d, %Nd  optionally signed decimal integer into a 16-bit value; N limits the
//            characters of sign and digits (leading white space not counted)
//   %f, %Nf  decimal real (sign, digits, point, exponent) into a 32-bit float
//   %1s      one non-blank character
//   blank    any run of white space in the text, an empty one too
//   other    that character itself
// Every conversion first skips white space. A conversion ends at the
// first character that cannot continue its number; the next one begins there.
// The first conversion that fails ends the scan, and its target and those after
// it keep their values. The text ends at its end or at a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace dosrt {

using ScanTarget = std::variant<std::int16_t*, float*, char*>;

struct ScanResult {
  int assigned = 0;           // conversions stored
  bool out_of_range = false;  // an integer beyond 16 bits or a real beyond the float range was read
  std::size_t consumed = 0;   // characters of the text taken
};

ScanResult scan(std::string_view text, std::string_view pattern, std::initializer_list<ScanTarget> targets);

// The standard decimal-to-floating conversion of a text ("atof"): leading white
// space skipped, then the longest beginning that reads as a decimal real; 0 when
// there is none.
double decimal_prefix_value(std::string_view text);

// Whether decimal_prefix_value(text) is 0, told from the digits alone for a
// number without exponent: a report reads this of every node line.
bool decimal_prefix_is_zero(std::string_view text);

}  // namespace dosrt
