#include "workfiles/columns.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "dosrt/bytescan.hpp"
#include "dosrt/format.hpp"
#include "dosrt/quickscan.hpp"

namespace workfiles {

using dosrt::format_fixed;
using dosrt::format_int;

namespace {

using Got = dosrt::QuickScan::Got;

// The section pass reads up to a million lines, so a section line is read
// with the quick form of the conversions; text it does not take goes to the
// general conversion, which then decides.
class SectionReader {
 public:
  // False when the text needs the general conversion. With `behind`, the
  // writable byte behind the text, the text is read where it lies, that byte
  // made a NUL for the time and then put back; else it is copied.
  bool read(std::string_view text, char* behind, SectionFields& f, dosrt::ScanResult& result);

 private:
  // The text is copied with a NUL behind it, which ends it as a NUL in the
  // text does; the longest line of the file fits.
  std::array<char, kWk2Limit + 1> copy_;  // filled by read() before it is looked at
};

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
  dosrt::QuickScan in(base);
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
  (void)(step(in.integer(f.t2)) && step(in.integer(f.t1)) && step(in.character(f.str1)) &&
         step(in.integer(f.t2)) && step(in.integer(f.field5)) && step(in.real(f.rashod)) && step(in.real(f.dav1)) &&
         step(in.real(f.dav2)) && step(in.integer(f.diam)));
  if (got == Got::Other) return false;
  result = {.assigned = assigned, .out_of_range = false, .consumed = static_cast<std::size_t>(in.at() - base)};
  return true;
}

// The texts of the classes up to 600, where every class of a diameter lies:
// a section line then copies its class text instead of making it.
constexpr std::int16_t kTabledClasses = 600;
const auto kClassTexts = [] {
  std::array<std::array<char, 4>, kTabledClasses + 1> texts{};
  for (std::uint32_t n = 0; n < texts.size(); ++n) dosrt::put_int_4(texts[n].data(), n);
  return texts;
}();

void put_class(char* out, std::int16_t klass) {
  if (klass >= 0 && klass <= kTabledClasses) {
    std::memcpy(out, kClassTexts[static_cast<std::size_t>(klass)].data(), 4);
    return;
  }
  dosrt::put_int_4(out, static_cast<std::uint32_t>(klass));
}

}  // namespace

std::string real_column(float value) { return format_fixed(value, kRealWidth, kRealDecimals); }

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
  const std::string_view text = dosrt::before_nul(line);
  std::array<char, kHeaderFirstLimit + 1> copy;  // a line of the file and its NUL; filled before it is read
  if (text.size() >= copy.size()) return dosrt::scan(line, kNodePattern, {&node.nn, &node.xx, &node.yy});
  std::memcpy(copy.data(), text.data(), text.size());
  copy[text.size()] = '\0';
  // The fields are set where they live: when the general conversion takes
  // over, it sets those in front of the number again.
  const std::array<std::int16_t*, 3> targets = {&node.nn, &node.xx, &node.yy};
  dosrt::QuickScan in(copy.data());
  int assigned = 0;
  for (; assigned < 3; ++assigned) {
    const auto k = static_cast<std::size_t>(assigned);
    const Got got = in.integer(*targets[k], static_cast<std::size_t>(kNodeWidths[k]));
    if (got == Got::None) break;
    if (got == Got::Other) return dosrt::scan(line, kNodePattern, {&node.nn, &node.xx, &node.yy});
  }
  return {.assigned = assigned, .out_of_range = false, .consumed = static_cast<std::size_t>(in.at() - copy.data())};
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
  return real_column(e.minx) + ' ' + real_column(e.miny) + ' ' + real_column(e.maxx) + ' ' + real_column(e.maxy) + ' ' +
         real_column(e.minluch) + ' ' + real_column(e.maxluch);
}

bool plain_section_columns(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                           std::int16_t klass) {
  // A coordinate below -9999 takes nine columns, a class beyond 9999 or below
  // 0 more than four.
  return x1 > -10000 && y1 > -10000 && x2 > -10000 && y2 > -10000 && klass >= 0 && klass <= 9999;
}

void coordinate_text(std::int16_t x, std::int16_t y, CoordinateText& text) {
  dosrt::put_fixed_8_2(text.data(), static_cast<std::int16_t>(x > -10000 ? x : 0));
  dosrt::put_fixed_8_2(text.data() + kRealWidth, static_cast<std::int16_t>(y > -10000 ? y : 0));
}

void put_section_columns(char* out, const CoordinateText& a, const CoordinateText& b, std::int16_t klass) {
  // x1 y1 x2 y2, each "%8.2f" and a blank, then the class.
  constexpr std::size_t kWidth = kRealWidth, kStride = kRealStride;
  const std::array<const char*, 4> reals = {a.data(), a.data() + kWidth, b.data(), b.data() + kWidth};
  for (std::size_t k = 0; k < reals.size(); ++k) {
    std::memcpy(out + k * kStride, reals[k], kWidth);
    out[k * kStride + kWidth] = ' ';
  }
  static_assert(4 * kStride == kSectionClassAt - kSectionColumns.from);
  put_class(out + 4 * kStride, klass);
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
  const auto real = [](std::int16_t v) { return real_column(static_cast<float>(v)); };
  text = real(x1) + ' ' + real(y1) + ' ' + real(x2) + ' ' + real(y2) + ' ' + format_int(klass, 4);
}

// Made once for each of up to 32767 node lines.
std::string node_text(float dav, int digit) {
  std::string text(static_cast<std::size_t>(kNodeColumns.width()), ' ');
  if (digit < 0 || digit > 9 || !dosrt::put_fixed_8_2(text.data(), dav))
    return real_column(dav) + ' ' + format_int(digit, 1);
  text[kNodeDigitAt - kNodeColumns.from] = static_cast<char>('0' + digit);
  return text;
}

// Any value from -9999 to 99999 takes at most eight columns; the rest is
// measured.
bool fits_real_column(float value) {
  if (value > -9999.0F && value < 99999.0F) return true;
  return real_column(value).size() == static_cast<std::size_t>(kRealWidth);
}

}  // namespace workfiles
