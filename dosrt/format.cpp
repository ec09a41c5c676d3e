#include "format.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dosrt {

namespace {
std::string pad_left(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// The number texts of the section columns are made as words, without a
// branch: the number of digits changes from one coordinate to the next. The
// first character of a text is the word's lowest byte.

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of k, below 100, the first in the lower byte.
std::uint64_t pair(std::uint32_t k) {
  return static_cast<std::uint64_t>(static_cast<unsigned char>(kPairs[2 * k])) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(kPairs[2 * k + 1])) << 8;
}

// The five digits of n, below 100000, zeros in front.
std::uint64_t five_digits(std::uint32_t n) {
  const std::uint32_t high = n / 100;
  return static_cast<std::uint64_t>('0' + high / 100) | pair(high % 100) << 8 | pair(n % 100) << 24;
}

// The zeros in front of n's digits among five (four for 0, whose digit stays).
unsigned leading_zeros(std::uint32_t n) {
  return static_cast<unsigned>(n < 10000) + (n < 1000) + (n < 100) + (n < 10);
}

// The word with its first `count` characters made `c`.
std::uint64_t fill_front(std::uint64_t word, unsigned count, char c) {
  const std::uint64_t front = (std::uint64_t{1} << (8 * count)) - 1;
  return (word & ~front) | (0x0101010101010101ULL * static_cast<unsigned char>(c) & front);
}

// The first n bytes of the word at out, in file order.
void store(char* out, std::uint64_t word, std::size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(word >> (8 * i));
  } else {
    std::memcpy(out, &word, n);
  }
}

// "%8.2f" of a coordinate above -10000 into eight columns: its digits and
// ".00", right-aligned.
void put_coordinate_word(char* out, std::int16_t value) {
  const auto n = static_cast<std::uint32_t>(value < 0 ? -value : value);
  const unsigned zeros = leading_zeros(n);
  std::uint64_t word = fill_front(five_digits(n) | std::uint64_t{0x30302E} << 40, zeros, ' ');
  // A minus goes on the last leading blank (a negative coordinate is above
  // -10000, so there is one); a quarter of the coordinates of a network may
  // be negative, so this is no branch either.
  const std::uint64_t negative = 0 - static_cast<std::uint64_t>(value < 0);
  word += negative & std::uint64_t{'-' - ' '} << (8 * ((zeros - 1) & 7));
  store(out, word, 8);
}

// "%4d" of a class from 0 to 9999 into four columns.
std::uint64_t class_word(std::uint32_t n) { return fill_front(five_digits(n) >> 8, leading_zeros(n) - 1, ' '); }


}  // namespace

void put_fixed_8_2(char* out, std::int16_t value) { put_coordinate_word(out, value); }

void put_int_4(char* out, std::uint32_t value) { store(out, class_word(value), 4); }

// "%8.2f" of a value that takes eight columns at most (above -10000, below
// 100000 once rounded); false for any other, which the general formatting
// makes. A float times 100 is exact in a double (24 + 7 bits of mantissa), and
// so is its rounding to whole hundredths, half to even as printf rounds a
// tie: the digits are those of the exact decimal expansion.
bool put_fixed_8_2(char* out, float value) {
  if (!(value > -10000.0F && value < 100000.0F)) return false;  // NaN too
  const double scaled = static_cast<double>(value) * 100.0;
  double whole = std::floor(scaled);
  const double rest = scaled - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  const bool negative = std::signbit(value);  // -0.001 is "-0.00", as printf writes it
  auto n = static_cast<std::uint32_t>(negative ? -whole : whole);
  if (n >= (negative ? 1000000U : 10000000U)) return false;  // rounded up to a ninth column
  std::memset(out, ' ', 8);
  out[7] = static_cast<char>('0' + n % 10);
  out[6] = static_cast<char>('0' + n / 10 % 10);
  out[5] = '.';
  n /= 100;
  int at = 4;
  do {
    out[at--] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (negative) out[at] = '-';
  return true;
}


std::string format_fixed(double value, int width, int precision) {
  if (std::isnan(value)) return pad_left(std::signbit(value) ? "-nan" : "nan", width);
  if (std::isinf(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  return pad_left(std::string(buf, r.ptr), width);
}

std::string format_int(long value, int width) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return pad_left(std::string(buf, r.ptr), width);
}

}  // namespace dosrt
