#include "workfiles/columns.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "dosrt/bytescan.hpp"
#include "dosrt/format.hpp"

namespace workfiles {

using dosrt::format_fixed;
using dosrt::format_int;

namespace {

// The white space of the conversions: blank, TAB, LF, VT, FF, CR.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The section pass reads up to a million lines, so the conversion of a
// section line has a direct form for the usual text: plain integers within
// 16 bits and reals without exponent within the float range. It reads exactly
// as the general conversion does (the same white space, the same number
// syntax, the same stop at the first field that does not convert, also at a
// NUL); any other text goes to the general conversion, which then decides.
class SectionReader {
 public:
  // False when the text needs the general conversion. With `behind`, the
  // writable byte behind the text, the text is read where it lies, that byte
  // made a NUL for the time and then put back; else it is copied.
  bool read(std::string_view text, char* behind, SectionFields& f, dosrt::ScanResult& result);

 private:
  static unsigned digit(char c) { return static_cast<unsigned>(c - '0'); }  // 10 or more for a non-digit
  void skip_space() {
    const char* p = p_;  // a local: a store through char* could otherwise change p_ itself
    while (*p == ' ') ++p;
    while (is_space(*p)) ++p;
    p_ = p;
  }
  enum class Got { Value, None, Other };  // converted, no number here, needs the general conversion
  Got integer(std::int16_t& out);
  Got real(float& out);
  Got character(char& out);

  // The text is copied with a NUL behind it, which ends it as a NUL in the
  // text does; the longest line of the file fits.
  std::array<char, kWk2Limit + 1> copy_;  // filled by read() before it is looked at
  const char* p_ = nullptr;
};

SectionReader::Got SectionReader::integer(std::int16_t& out) {
  skip_space();
  const char* q = p_;
  const bool negative = *q == '-';
  if (*q == '+' || negative) ++q;
  const char* digits = q;
  std::uint64_t value = 0;  // exact for the five digits taken here; more go to the general conversion
  for (unsigned d = digit(*q); d < 10; d = digit(*++q)) value = value * 10 + d;
  if (q == digits) return Got::None;
  if (q - digits > 5 || value > (negative ? 32768U : 32767U)) return Got::Other;  // beyond 16 bits
  out = static_cast<std::int16_t>(negative ? -static_cast<int>(value) : static_cast<int>(value));
  p_ = q;  // five digits at most: the value is exact
  return Got::Value;
}

// A decimal of at most 2^24 in its digits and at most ten decimals is the
// quotient of two floats that hold their values exactly, so one float
// division rounds it correctly, as the full conversion does.
SectionReader::Got SectionReader::real(float& out) {
  static constexpr std::array<float, 11> kPow10 = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                                    1e6F, 1e7F, 1e8F, 1e9F, 1e10F};
  skip_space();
  const char* q = p_;
  const bool negative = *q == '-';
  if (*q == '+' || negative) ++q;
  const char* number = q;
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  // The digits are counted once they are taken; the mantissa is used only
  // when there are at most ten of them, and wraps harmlessly otherwise.
  for (unsigned d = digit(*q); d < 10; d = digit(*++q)) mantissa = mantissa * 10 + d;
  digits = static_cast<int>(q - number);
  if (*q == '.') {
    const char* point = q;
    for (unsigned d = digit(*++q); d < 10; d = digit(*++q)) mantissa = mantissa * 10 + d;
    decimals = static_cast<int>(q - point - 1);
    digits += decimals;
  }
  if (digits == 0) return Got::None;
  if (*q == 'e' || *q == 'E') return Got::Other;
  float value = 0;
  if (digits <= 10 && decimals <= 10 && mantissa <= (1U << 24)) {
    value = static_cast<float>(mantissa) / kPow10[static_cast<std::size_t>(decimals)];
  } else {
    const auto [end, ec] = std::from_chars(number, q, value, std::chars_format::general);
    if (ec != std::errc() || end != q) return Got::Other;
  }
  out = negative ? -value : value;
  p_ = q;
  return Got::Value;
}

SectionReader::Got SectionReader::character(char& out) {
  skip_space();
  if (*p_ == '\0') return Got::None;
  out = *p_++;
  return Got::Value;
}

// The byte behind a text read in place ends it while it is read.
class Borrowed {
 public:
  explicit Borrowed(char* at) : at_(at), held_(*at) { *at = '\0'; }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  ~Borrowed() { *at_ = held_; }

 private:
  char* at_;
  char held_;
};

bool SectionReader::read(std::string_view text, char* behind, SectionFields& fields, dosrt::ScanResult& result) {
  const char* base = text.data();
  std::optional<Borrowed> end;
  if (behind != nullptr) {
    end.emplace(behind);
  } else {
    if (text.size() >= copy_.size()) return false;
    std::memcpy(copy_.data(), text.data(), text.size());
    copy_[text.size()] = '\0';
    base = copy_.data();
  }
  p_ = base;
  // The fields are converted where they live. Text that needs the general
  // conversion leaves the fields in front of it as that conversion then sets
  // them again, and the one it stopped at untouched.
  SectionFields& f = fields;
  int assigned = 0;
  Got got = Got::Value;
  const auto step = [&](Got g) {
    got = g;
    assigned += g == Got::Value ? 1 : 0;
    return g == Got::Value;
  };
  // Field 1 lands in t2 and field 4 replaces it.
  (void)(step(integer(f.t2)) && step(integer(f.t1)) && step(character(f.str1)) && step(integer(f.t2)) &&
         step(integer(f.field5)) && step(real(f.rashod)) && step(real(f.dav1)) && step(real(f.dav2)) &&
         step(integer(f.diam)));
  if (got == Got::Other) return false;
  result = {.assigned = assigned, .out_of_range = false, .consumed = static_cast<std::size_t>(p_ - base)};
  return true;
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
void put_coordinate(char* out, std::int16_t value) {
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

// The texts of the classes up to 600, where every class of a diameter lies:
// a section line then copies its class text instead of making it.
constexpr std::int16_t kTabledClasses = 600;
const auto kClassTexts = [] {
  std::array<std::array<char, 4>, kTabledClasses + 1> texts{};
  for (std::uint32_t n = 0; n < texts.size(); ++n) store(texts[n].data(), class_word(n), 4);
  return texts;
}();

void put_class(char* out, std::int16_t klass) {
  if (klass >= 0 && klass <= kTabledClasses) {
    std::memcpy(out, kClassTexts[static_cast<std::size_t>(klass)].data(), 4);
    return;
  }
  store(out, class_word(static_cast<std::uint32_t>(klass)), 4);
}

// "%8.2f" of a value that takes eight columns at most (above -10000, below
// 100000 once rounded); false for any other, which the general formatting
// makes. A float times 100 is exact in a double (24 + 7 bits of mantissa), and
// so is its rounding to whole hundredths, half to even as printf rounds a
// tie: the digits are those of the exact decimal expansion.
bool put_hundredths(char* out, float value) {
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

}  // namespace

dosrt::ScanResult scan_node_count(std::string_view header, std::int16_t& nuzl) {
  return dosrt::scan(header, kNodeCountPattern, {&nuzl});
}

dosrt::ScanResult scan_header_integers(std::string_view header, std::int16_t& hdr2, std::int16_t& hdr3) {
  return dosrt::scan(header, kHeaderIntegersPattern, {&hdr3, &hdr2, &hdr3});
}

// Every run reads up to 32767 node lines, so "%4d%5d%5d" has a direct form
// for numbers within 16 bits, read as the general conversion reads them (white
// space skipped, a sign and digits up to the width, the first field without
// digits ending the scan, the text ending at a NUL); a number beyond 16 bits
// goes to the general conversion, which reports it.
dosrt::ScanResult scan_node_fields(std::string_view line, strkoord& node) {
  // The fields are set where they live: when the general conversion takes
  // over, it sets those in front of the number again.
  const std::array<std::int16_t*, 3> targets = {&node.nn, &node.xx, &node.yy};
  const std::string_view text = dosrt::before_nul(line);
  std::size_t at = 0;
  int assigned = 0;
  for (; assigned < 3; ++assigned) {
    while (at < text.size() && is_space(text[at])) ++at;
    const std::string_view field = text.substr(at, static_cast<std::size_t>(kNodeWidths[static_cast<std::size_t>(assigned)]));
    const bool negative = !field.empty() && field[0] == '-';
    std::size_t n = !field.empty() && (negative || field[0] == '+') ? 1 : 0;
    const std::size_t digits = n;
    int value = 0;
    for (; n < field.size() && field[n] >= '0' && field[n] <= '9'; ++n) value = value * 10 + (field[n] - '0');
    if (n == digits) break;
    if (value > (negative ? 32768 : 32767)) return dosrt::scan(line, kNodePattern, {&node.nn, &node.xx, &node.yy});
    *targets[static_cast<std::size_t>(assigned)] = static_cast<std::int16_t>(negative ? -value : value);
    at += n;
  }
  return {.assigned = assigned, .out_of_range = false, .consumed = at};
}

bool is_section_line(std::string_view line) {
  return !line.empty() && line[0] == kSectionMark && (line.size() < 2 || line[1] != kSectionMark);
}

dosrt::ScanResult scan_section_fields(std::string_view line, SectionFields& f, char* behind) {
  dosrt::ScanResult result;
  SectionReader reader;  // not SectionReader(): that would zero its buffer first
  if (reader.read(line.substr(1), behind, f, result)) return result;
  return dosrt::scan(line.substr(1), kSectionPattern,
                     {&f.t2, &f.t1, &f.str1, &f.t2, &f.field5, &f.rashod, &f.dav1, &f.dav2, &f.diam});
}

void Extents::take_node(const strkoord& node) {
  const auto x = static_cast<float>(node.xx);
  const auto y = static_cast<float>(node.yy);
  if (x < minx) minx = x;
  if (x > maxx) maxx = x;
  if (y < miny) miny = y;
  if (y > maxy) maxy = y;
}

void Extents::take_length(float length) {
  if (length < minluch) minluch = length;
  if (length > maxluch) maxluch = length;
}

std::string header_text(const Extents& e) {
  return format_fixed(e.minx, 8, 2) + ' ' + format_fixed(e.miny, 8, 2) + ' ' + format_fixed(e.maxx, 8, 2) +
         ' ' + format_fixed(e.maxy, 8, 2) + ' ' + format_fixed(e.minluch, 8, 2) + ' ' +
         format_fixed(e.maxluch, 8, 2);
}

bool plain_section_columns(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                           std::int16_t klass) {
  // A coordinate below -9999 takes nine columns, a class beyond 9999 or below
  // 0 more than four.
  return x1 > -10000 && y1 > -10000 && x2 > -10000 && y2 > -10000 && klass >= 0 && klass <= 9999;
}

void coordinate_text(std::int16_t x, std::int16_t y, CoordinateText& text) {
  put_coordinate(text.data(), x > -10000 ? x : 0);
  put_coordinate(text.data() + 8, y > -10000 ? y : 0);
}

void put_section_columns(char* out, const CoordinateText& a, const CoordinateText& b, std::int16_t klass) {
  std::memcpy(out, a.data(), 8);
  out[8] = ' ';
  std::memcpy(out + 9, a.data() + 8, 8);
  out[17] = ' ';
  std::memcpy(out + 18, b.data(), 8);
  out[26] = ' ';
  std::memcpy(out + 27, b.data() + 8, 8);
  out[35] = ' ';
  put_class(out + 36, klass);
}

void section_text(std::string& text, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::int16_t klass) {
  if (plain_section_columns(x1, y1, x2, y2, klass)) {
    CoordinateText a, b;
    coordinate_text(x1, y1, a);
    coordinate_text(x2, y2, b);
    text.resize(static_cast<std::size_t>(kSectionColumns.width()));
    put_section_columns(text.data(), a, b, klass);
    return;
  }
  const auto real = [](std::int16_t v) { return format_fixed(static_cast<float>(v), 8, 2); };
  text = real(x1) + ' ' + real(y1) + ' ' + real(x2) + ' ' + real(y2) + ' ' + format_int(klass, 4);
}

// Made once for each of up to 32767 node lines.
std::string node_text(float dav, int digit) {
  std::string text(10, ' ');
  if (digit < 0 || digit > 9 || !put_hundredths(text.data(), dav))
    return format_fixed(dav, 8, 2) + ' ' + format_int(digit, 1);
  text[9] = static_cast<char>('0' + digit);
  return text;
}

// Any value from -9999 to 99999 takes at most eight columns; the rest is
// measured.
bool fits_real_column(float value) {
  if (value > -9999.0F && value < 99999.0F) return true;
  return format_fixed(value, 8, 2).size() == 8;
}

}  // namespace workfiles
