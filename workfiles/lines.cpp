/*
 * Turns header, node and section values into the exact text lines of the two work files and parses
 * such lines back. The writers check the values, lay the numbers out, pad up to the byte where
 * schemgeo's columns begin, and then put in either blanks or those columns. The readers convert
 * the leading fields, ask header_columns, node_columns or section_columns what stands in
 * schemgeo's part, and give up on anything unreadable there. The whole-file functions run these
 * line functions in file order. Writers fail by exception through refuse, while file readers stop
 * at the first bad line and report it. Nothing is kept between calls.
 */
#include "workfiles/lines.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"
#include "dosrt/numbers.hpp"
#include "dosrt/scan.hpp"

namespace workfiles {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// Both bounds are allowed. The value is taken as long, so the 16-bit fields passed in widen
// without loss.
void check_range(std::string_view what, long value, long low, long high) {
  if (value < low || value > high)
    refuse(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
           std::to_string(high));
}

// The cast matters: CP866 letters lie at 0x80 and above, and where char is signed they would be
// negative, fall below 0x20 and be refused as control characters.
void check_text(std::string_view what, std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) refuse(std::string(what) + " holds a control character");
  }
}

void check_length(std::string_view what, std::size_t size, std::size_t most) {
  if (size > most)
    refuse(std::string(what) + " of " + std::to_string(size) + " characters: the file's lines hold at most " +
           std::to_string(most));
}

// Blanks and tabs: what a column left alone holds.
bool blank(std::string_view s) { return std::all_of(s.begin(), s.end(), dosrt::is_blank_or_tab); }

// The line must reach at least c.from, or substr throws; the callers test the length first. A line
// ending inside the columns would give a shorter slice.
std::string_view slice(std::string_view line, Columns c) {
  return line.substr(static_cast<std::size_t>(c.from), static_cast<std::size_t>(c.width()));
}

// A number standing alone in its columns, blanks around it.
template <typename T>
std::optional<T> column_number(std::string_view text, std::string_view pattern) {
  // Three things must hold: one value was converted, it fits T, and only blanks or tabs follow it.
  // So "  12    " gives 12, while "12x" and an all-blank field give nullopt.
  T value{};
  const auto r = dosrt::scan(text, pattern, {&value});
  if (r.assigned != 1 || r.out_of_range || !blank(text.substr(r.consumed))) return std::nullopt;
  return value;
}

// Reals of 8 columns with one blank between them.
template <std::size_t N>
std::optional<std::array<float, N>> real_columns(std::string_view text) {
  // Real k starts at 9k and takes 8 characters, so the text must hold at least 9N - 1 of them: 53
  // for the header's six. The blank behind each real is tested except after the last, where the
  // caller tests what follows, if anything does.
  std::array<float, N> values{};
  for (std::size_t k = 0; k < N; ++k) {
    const std::string_view field = text.substr(kRealStride * k, kRealWidth);
    const auto v = column_number<float>(field, "%f");
    if (!v || (k + 1 < N && text[kRealStride * k + kRealWidth] != ' ')) return std::nullopt;
    values[k] = *v;
  }
  return values;
}

// The test comes first because "%8.2f" widens for a large number instead of cutting it, which
// would push all later columns of the line to the right.
std::string real_text(float value) {
  if (!fits_real_column(value)) refuse("the value " + dosrt::format_fixed(value, 1, 2) + " does not fit 8 columns");
  return real_column(value);
}

// The shortest text that reads back as the same float, with no exponent
// where the number is not huge or tiny.
std::string shortest(float value) {
  // to_chars would write an infinity or NaN as letters, which is no number for the field. The 64
  // characters of the buffer are far more than the shortest form of a float needs, so the result's
  // error code is not looked at.
  if (!std::isfinite(value)) refuse("a real that is not a finite number");
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), r.ptr);
}

// "%Nd", or zero filled to N where `zero_fill`.
std::string number_in(long value, int width, bool zero_fill) {
  // The sign is kept apart so that zeros go between it and the digits: -12 in width 4 becomes
  // "-012" with zero_fill and " -12" without. A number too long for the width is not cut, so
  // callers check its range beforehand.
  std::string digits = dosrt::format_int(value < 0 ? -value : value, 0);
  const std::size_t sign = value < 0 ? 1 : 0;
  const auto w = static_cast<std::size_t>(width);
  std::string text = value < 0 ? "-" : "";
  if (zero_fill && digits.size() + sign < w) text.append(w - sign - digits.size(), '0');
  text += digits;
  if (text.size() < w) text.insert(0, w - text.size(), ' ');
  return text;
}

// Short or Blank from the columns alone; Unreadable until the values are read.
template <typename T>
WrittenColumns<T> columns_state(std::string_view line, Columns c) {
  // The state starts as Short, so a line that ends before c.to returns at once. Unreadable is a
  // provisional answer here: the callers change it to Values once every column has converted, and
  // on failure return it as it stands.
  WrittenColumns<T> w;
  if (line.size() < static_cast<std::size_t>(c.to)) return w;
  w.state = blank(slice(line, c)) ? Written::Blank : Written::Unreadable;
  return w;
}

}  // namespace

WrittenColumns<Extents> header_columns(std::string_view line) {
  auto w = columns_state<Extents>(line, kHeaderColumns);
  if (w.state != Written::Unreadable) return w;
  const auto v = real_columns<kHeaderReals>(slice(line, kHeaderColumns));
  if (!v) return w;
  w.values = Extents{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
  w.state = Written::Values;
  return w;
}

WrittenColumns<NodeColumns> node_columns(std::string_view line) {
  auto w = columns_state<NodeColumns>(line, kNodeColumns);
  if (w.state != Written::Unreadable) return w;
  const std::string_view columns = slice(line, kNodeColumns);
  const auto dav = column_number<float>(columns.substr(0, kRealWidth), "%f");
  // Within the slice the pressure takes places 0-7, the blank is at 8 and the digit at 35 - 26 =
  // 9.
  const char digit = columns[kNodeDigitAt - kNodeColumns.from];
  if (!dav || columns[kRealWidth] != ' ' || digit < '0' || digit > '4') return w;
  w.values = NodeColumns{*dav, digit - '0'};
  w.state = Written::Values;
  return w;
}

WrittenColumns<SectionColumns> section_columns(std::string_view line) {
  auto w = columns_state<SectionColumns>(line, kSectionColumns);
  if (w.state != Written::Unreadable) return w;
  const std::string_view columns = slice(line, kSectionColumns);
  const auto ends = real_columns<4>(columns);
  // The class starts at 121 - 85 = 36 in the slice. The four reals end at place 34, so place 35 is
  // the blank that real_columns leaves to this function to test.
  const std::size_t klass_at = kSectionClassAt - kSectionColumns.from;
  const auto klass = column_number<std::int16_t>(columns.substr(klass_at), "%d");
  if (!ends || columns[klass_at - 1] != ' ' || !klass) return w;
  w.values = SectionColumns{(*ends)[0], (*ends)[1], (*ends)[2], (*ends)[3], *klass};
  w.state = Written::Values;
  return w;
}

// ---------------------------------------------------------------- header line

std::string header_line(const HeaderLine& h) {
  // The upper bound keeps the count within its 5 columns, and a negative count has no meaning as a
  // number of node lines.
  check_range("the node count", h.nuzl, 0, 32767);
  check_text("the title", h.title);
  std::string line = number_in(h.nuzl, kHeaderCount.width(), false);
  line += h.extents ? header_text(*h.extents) : std::string(static_cast<std::size_t>(kHeaderColumns.width()), ' ');
  if (h.extents) {
    const Extents& e = *h.extents;
    for (const float v : {e.minx, e.miny, e.maxx, e.maxy, e.minluch, e.maxluch}) (void)real_text(v);
  }
  // The line is 58 bytes long here (5 for the count, 53 for the reals), so this blank is byte 58,
  // where read_header_line looks for it.
  line += ' ';
  line += dosrt::format_int(h.hdr2, 0) + ' ' + dosrt::format_int(h.hdr3, 0);
  if (!h.title.empty()) line += ' ' + h.title;
  check_length("a header line", line.size(), kWk1MaxText);
  return line;
}

std::optional<HeaderLine> read_header_line(std::string_view line) {
  // Length 59 guarantees that byte 58 exists, so rest.front() below is valid and header_columns
  // cannot answer Short.
  if (line.size() < static_cast<std::size_t>(kHeaderIntegersFrom) + 1) return std::nullopt;
  HeaderLine h;
  const auto count = column_number<std::int16_t>(slice(line, kHeaderCount), "%d");
  if (!count) return std::nullopt;
  h.nuzl = *count;
  const auto reals = header_columns(line);
  if (reals.state == Written::Unreadable) return std::nullopt;
  if (reals.state == Written::Values) h.extents = reals.values;
  std::string_view rest = line.substr(static_cast<std::size_t>(kHeaderIntegersFrom));
  const auto r = dosrt::scan(rest, " %d %d", {&h.hdr2, &h.hdr3});
  // The blank at byte 58 is tested by itself because a blank in a scanf pattern also matches no
  // blank at all.
  if (rest.front() != ' ' || r.assigned != 2 || r.out_of_range) return std::nullopt;
  rest.remove_prefix(r.consumed);
  if (!rest.empty()) {
    if (rest.front() != ' ') return std::nullopt;
    // One blank separates the title from hdr3; further blanks belong to the title and are kept.
    h.title = std::string(rest.substr(1));
  }
  return h;
}

// The scan's result is dropped on purpose: members it does not store keep their 0, and a line of
// two integers leaves the first in hdr3.
HeaderIntegers ressplit_integers(std::string_view header) {
  HeaderIntegers got;
  scan_header_integers(header, got.hdr2, got.hdr3);
  return got;
}

// ---------------------------------------------------------------- node line

std::string node_line(const NodeLine& n) {
  check_range("the node number", n.nn, kNodeNumberMin, kNodeNumberMax);
  check_range("the x coordinate", n.xx, kCoordinateMin, kCoordinateMax);
  check_range("the y coordinate", n.yy, kCoordinateMin, kCoordinateMax);
  check_text("the remark", n.remark);
  const std::array<long, 3> values = {n.nn, n.xx, n.yy};
  std::array<std::string, 3> texts;
  // Goes from right to left because the filling of one number depends on the finished text of the
  // next, and can carry on leftwards. With 1, 12, 26055 the last starts with a digit, so x becomes
  // "00012"; that starts with a digit too, so the number becomes "0001". With 1, 12, 34 all three
  // are padded with blanks. A minus sign in front needs no zeros before it, as it ends the number
  // to its left.
  for (std::size_t k = 3; k-- > 0;) {
    // Zeros in front where the number behind fills its columns with a digit.
    const bool next_runs_on = k + 1 < texts.size() && texts[k + 1][0] >= '0' && texts[k + 1][0] <= '9';
    texts[k] = number_in(values[k], kNodeWidths[k], next_runs_on);
  }
  std::string line = texts[0] + texts[1] + texts[2];
  // The three numbers take 14 bytes; this adds the blanks of bytes 14-25 so that schemgeo's
  // columns begin at 26.
  line.resize(static_cast<std::size_t>(kNodeColumns.from), ' ');
  line += n.written ? node_text(n.written->dav, n.written->digit)
                    : std::string(static_cast<std::size_t>(kNodeColumns.width()), ' ');
  if (n.written && (n.written->digit < 0 || n.written->digit > 4 || !fits_real_column(n.written->dav)))
    refuse("the pressure or free-quadrant digit does not fit bytes 26-35");
  // The remark follows byte 35 directly, with no separating blank added, and read_node_line takes
  // it back from byte 36 unchanged.
  line += n.remark;
  check_length("a node line", line.size(), kWk1MaxText);
  return line;
}

std::optional<NodeLine> read_node_line(std::string_view line) {
  if (line.size() < static_cast<std::size_t>(kNodeColumns.to)) return std::nullopt;
  NodeLine n;
  strkoord fields;
  const auto r = scan_node_fields(line, fields);
  // The bound on consumed must be tested before the next line, where 26 - consumed would wrap
  // round to a huge unsigned length.
  if (r.assigned != 3 || r.out_of_range || r.consumed > static_cast<std::size_t>(kNodeColumns.from)) return std::nullopt;
  if (!blank(line.substr(r.consumed, static_cast<std::size_t>(kNodeColumns.from) - r.consumed))) return std::nullopt;
  n.nn = fields.nn;
  n.xx = fields.xx;
  n.yy = fields.yy;
  const auto columns = node_columns(line);
  if (columns.state == Written::Unreadable) return std::nullopt;
  if (columns.state == Written::Values) n.written = columns.values;
  n.remark = std::string(line.substr(static_cast<std::size_t>(kNodeRemarkFrom)));
  return n;
}

// ---------------------------------------------------------------- section line

std::string section_line(const SectionLine& s) {
  const auto u = static_cast<unsigned char>(s.type);
  // The type is read with "%1s", which skips white space: a blank here would make the scan take
  // the first character of the next field as the type.
  if (u <= 0x20 || u == 0x7F || s.type == '\x1A') refuse("the section type must be one visible character");
  std::string line(1, kSectionMark);
  const auto put = [&line](const std::string& text) { line.append(" ").append(text); };
  put(dosrt::format_int(s.number, 0));
  put(dosrt::format_int(s.t1, 0));
  put(std::string(1, s.type));
  put(dosrt::format_int(s.t2, 0));
  put(dosrt::format_int(s.field5, 0));
  put(shortest(s.rashod));
  put(shortest(s.dav1));
  put(shortest(s.dav2));
  put(dosrt::format_int(s.diam, 0));
  // A length of exactly 85 still passes: the fields then fill bytes 0-84 and no padding is added.
  if (line.size() > static_cast<std::size_t>(kSectionColumns.from)) refuse("the nine fields run past byte 84");
  line.resize(static_cast<std::size_t>(kSectionColumns.from), ' ');
  if (!s.written) {
    line.append(static_cast<std::size_t>(kSectionColumns.width()), ' ');
    return line;
  }
  const SectionColumns& c = *s.written;
  // Four digits at most and no sign keep the class in its 4 columns. With four reals of 8 and a
  // blank behind each, that makes 36 + 4 = 40 bytes, up to byte 124.
  check_range("the diameter class", c.klass, 0, 9999);
  for (const float v : {c.x1, c.y1, c.x2, c.y2}) line += real_text(v) + ' ';
  line += dosrt::format_int(c.klass, kClassWidth);
  return line;
}

std::optional<SectionLine> read_section_line(std::string_view line) {
  if (!is_section_line(line) || line.size() < static_cast<std::size_t>(kSectionColumns.to)) return std::nullopt;
  SectionFields f;
  const std::string_view fields = line.substr(1, static_cast<std::size_t>(kSectionColumns.from) - 1);
  // The scan is given bytes 0-84 only, so a diam that ends at byte 84 cannot run on into the
  // digits of x1 behind it.
  const auto r = scan_section_fields(line.substr(0, static_cast<std::size_t>(kSectionColumns.from)), f);
  if (r.assigned != kSectionFields || r.out_of_range || !blank(fields.substr(r.consumed))) return std::nullopt;
  SectionLine s;
  // Field 1 is stored where field 4 then goes: read it on its own.
  dosrt::scan(fields, "%d", {&s.number});
  s.t1 = f.t1;
  s.type = f.str1;
  s.t2 = f.t2;
  s.field5 = f.field5;
  s.rashod = f.rashod;
  s.dav1 = f.dav1;
  s.dav2 = f.dav2;
  s.diam = f.diam;
  const auto columns = section_columns(line);
  if (columns.state == Written::Unreadable) return std::nullopt;
  if (columns.state == Written::Values) s.written = columns.values;
  return s;
}

// ---------------------------------------------------------------- whole files

std::string node_file(const NodeFile& file) {
  // A negative count turns into a huge unsigned number here and so is refused as a mismatch.
  if (static_cast<std::size_t>(file.header.nuzl) != file.nodes.size())
    refuse("the header counts " + std::to_string(file.header.nuzl) + " nodes, but " +
           std::to_string(file.nodes.size()) + " are given");
  std::vector<std::string> lines = {header_line(file.header)};
  for (const NodeLine& n : file.nodes) lines.push_back(node_line(n));
  return crlf_file(lines);
}

Parsed<NodeFile> read_node_file(std::string_view bytes) {
  Parsed<NodeFile> p;
  const auto lines = crlf_lines(bytes);
  if (!lines || lines->empty()) {
    p.error = lines ? "the file is empty: there is no header line" : "a line is not ended by CR LF";
    return p;
  }
  NodeFile file;
  const auto header = read_header_line(lines->front());
  if (!header) {
    p.line = 1;
    p.error = "not a header line: the node count in bytes 0-4, bytes 5-57 blank or six reals, then hdr2 and hdr3";
    return p;
  }
  file.header = *header;
  for (std::size_t i = 1; i < lines->size(); ++i) {
    const auto node = read_node_line((*lines)[i]);
    if (!node) {
      // Index 0 is the header, so i + 1 is the line's number counted from 1.
      p.line = i + 1;
      p.error = "not a node line: the node number, x and y before byte 26, bytes 26-35 blank or schemgeo's";
      return p;
    }
    file.nodes.push_back(*node);
  }
  if (file.nodes.size() != static_cast<std::size_t>(file.header.nuzl)) {
    p.line = 1;
    p.error = "the header counts " + std::to_string(file.header.nuzl) + " nodes, but " +
              std::to_string(file.nodes.size()) + " node lines follow";
    return p;
  }
  // The value is set only once the whole file has passed; on each earlier return p carries the
  // error and no value.
  p.value = std::move(file);
  return p;
}

std::string section_file(std::span<const SectionLine> sections) {
  std::vector<std::string> lines;
  for (const SectionLine& s : sections) lines.push_back(section_line(s));
  return crlf_file(lines);
}

// The leading "**" keeps is_section_line from taking the caption for a section, so
// read_section_file passes over it. The literal is UTF-8 and is converted as a whole, the unit's
// text included.
std::string section_caption(PressureUnit unit) {
  const std::string_view pressures = unit == PressureUnit::KgfCm2 ? "кгс/см2" : unit_text(unit);
  return dosrt::utf8_to_cp866("** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 " +
                              std::string(pressures) + ", Ду мм");
}

std::string section_file(std::span<const SectionLine> sections, PressureUnit unit) {
  std::vector<std::string> lines;
  // With Unstated no caption is written, and the bytes are the same as from the overload without a
  // unit.
  if (unit != PressureUnit::Unstated) lines.push_back(section_caption(unit));
  for (const SectionLine& s : sections) lines.push_back(section_line(s));
  return crlf_file(lines);
}

Parsed<std::vector<SectionLine>> read_section_file(std::string_view bytes) {
  Parsed<std::vector<SectionLine>> p;
  const auto lines = crlf_lines(bytes);
  if (!lines) {
    p.error = "a line is not ended by CR LF";
    return p;
  }
  std::vector<SectionLine> sections;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    // Skipped lines still count in i, so a reported line number is that of the file. A file
    // without section lines yields an empty list, not an error.
    if (!is_section_line((*lines)[i])) continue;
    const auto s = read_section_line((*lines)[i]);
    if (!s) {
      p.line = i + 1;
      p.error = "not a section line: nine fields before byte 85, bytes 85-124 blank or schemgeo's";
      return p;
    }
    sections.push_back(*s);
  }
  p.value = std::move(sections);
  return p;
}

}  // namespace workfiles
