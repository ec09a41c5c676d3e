// The report razbor.txt: its blocks, the fields of a report line, and the
// writer of block lines for the program that makes the report.
//
// A report line begins with its block's keyword in single quotes; the fields
// follow, each behind a comma. Field k begins behind the k-th comma, commas
// counted from the second character on, also those between quotes. A field
// that begins with a single quote is the text up to the next quote, without
// both; any other field runs to the next comma or to the end of the line (so a
// plain last field carries the LF). Nothing is trimmed.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "workfiles/layout.hpp"

namespace workfiles {

// The block a report line begins with; nullopt for a line that begins with
// no keyword (upper and lower case are distinct).
const BlockLayout* block_of(std::string_view line);
const BlockLayout& layout_of(Block kind);

// The fields of one report line, its commas found in one pass, so that a block
// takes all its fields without searching the line again for each. fields[n]
// is getfield(line, n).
class Fields {
 public:
  // Commas are looked for up to the one that ends field `last_field`, the last
  // field the caller takes; a field behind it is still found, by a search.
  explicit Fields(std::string_view line, int last_field = kKept);
  // For a line held without its line end: whether fields first to last (all
  // of them kept) are the same as in the line with its LF, which a field
  // running to the end of the line would carry.
  bool same_with_line_end(int first, int last) const;

  // Whether the line holds an LF: only as its last character, when it has one.
  bool holds_lf() const { return !line_.empty() && line_.back() == '\n'; }

  std::string_view operator[](int n) const {
    // Most fields are plain and lie between two commas already found.
    if (n >= 0 && n < kept_) {
      const std::size_t from = commas_[static_cast<std::size_t>(n)] + 1;
      const std::size_t to = commas_[static_cast<std::size_t>(n) + 1];
      if (from < to && line_[from] != '\'') return line_.substr(from, to - from);
    }
    return field(n);
  }

 private:
  // Where the k-th comma stands (k from 1); npos when the line has fewer.
  std::size_t comma(int k) const {
    return k <= kept_ ? commas_[static_cast<std::size_t>(k)] : comma_beyond_kept(k);
  }
  std::size_t comma_beyond_kept(int k) const;
  std::string_view field(int n) const;

  // Commas kept: a block reads fields up to 22. The scan stops after the
  // sixteen characters in which the 24th comma stands, so a few more may be kept.
  static constexpr int kKept = 24;
  std::string_view line_;
  // commas_[k]: the k-th comma (k from 1), commas_[0] the first column; only
  // the first kept_ + 1 are ever set or read.
  std::array<std::size_t, kKept + 16> commas_;
  int kept_limit_;  // commas looked for in one pass
  int kept_ = 0;
  std::size_t scanned_ = 0;  // the characters before this were scanned for commas
};

// Field n (1 or more) of a report line, as a view into the line. Field k begins
// after the k-th comma, commas counted from the second character on, also
// those between quotes. A field that begins with a single quote is the text up
// to the next quote, without both; any other field runs to the next comma or
// to the end of the line (so a plain last field carries the LF). A line with
// fewer than n commas gives the empty text; a quote that is never closed gives
// the text to the end of the line.
std::string_view getfield(std::string_view line, int n);

// One report line of a block, without its line end, from the fields that
// ressplit takes of its kind, in field order: a section block fields 1 to 7,
// a node block 8 and 9 (the node and its load: a load that reads as 0 makes
// no consumer line), a source block 8 to 10, a general-data block 11 to 22.
// The fields in front of them are written as 0, and every kind but general
// data gets a 0 field behind them, so that no field ressplit takes carries
// the line end; field 22, the last of general data, is written plain, since
// ressplit drops the character behind it. A field that reads whole as a
// decimal number is written plain, any other text in single quotes unless it
// holds a quote itself.
//
// Throws std::invalid_argument, naming the field, when the report could not
// carry a field as it is: a comma (every comma counts), a leading quote, a
// control character (LF, CR, TAB, NUL, Ctrl-Z), more than 29 characters
// (kReportFieldMax), a blank at its start or end or two in a row (the work
// files separate fields by two blanks); or when the line would hold more than
// 138 characters, so that one read with its LF takes it whole. The count of
// fields must be that of the kind.
std::string report_line(Block kind, std::span<const std::string> fields);

// The decimals a report writes for each quantity: the report is read by
// engineers and its texts are copied unchanged into the split work files, so
// every number is plain decimal (never an exponent) to a fixed step.
namespace report_decimals {
inline constexpr int kLength = 2;      // m: 0.01 m
inline constexpr int kDiameter = 1;    // mm: 0.1 mm (21.3, 26.8, ...)
inline constexpr int kFlow = 3;        // m³/h, flows and loads: 0.001 m³/h
inline constexpr int kPressure = 3;    // kPa: 0.001 kPa
inline constexpr int kDensity = 4;     // kg/m³: 0.0001 kg/m³
inline constexpr int kPercent = 1;     // %: 0.1 %
inline constexpr int kViscosity = 9;   // m²/s: 0.001·10⁻⁶ m²/s, five digits of a gas's 1.4·10⁻⁵
}  // namespace report_decimals

// `value` in plain decimal with `decimals` decimals ("%.*f"), never an
// exponent; a value that rounds to zero is written without a minus sign.
// Throws std::invalid_argument for a value that is not finite.
std::string report_number(double value, int decimals);

}  // namespace workfiles
