/*
 * Scans a decimal real from left to right in one pass, without converting it.
 */
#include "decimal.hpp"

namespace fuzzkit {

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::size_t decimal_end(std::string_view t, std::size_t i) {
  std::size_t j = i;
  if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
  std::size_t digits = 0;
  while (j < t.size() && digit(t[j])) ++j, ++digits;
  if (j < t.size() && t[j] == '.') {
    ++j;
    while (j < t.size() && digit(t[j])) ++j, ++digits;
  }
  // A sign or point alone is no number: "-." gives i back.
  if (digits == 0) return i;
  // j stays in front of the letter until a digit follows: from 0, "1e+" ends at 1, "1e+5" at 4.
  if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
    std::size_t e = j + 1;
    if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
    if (e < t.size() && digit(t[e])) {
      while (e < t.size() && digit(t[e])) ++e;
      j = e;
    }
  }
  return j;
}

}  // namespace fuzzkit
