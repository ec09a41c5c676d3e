// Report lines and their fields, and the line writes of the work files.
//
// A report line is what one read with the limit 140 yields: the characters up
// to and including the first LF, at most 139 of them, so a longer line comes in
// pieces. Its LF stays in it and ends its last field. A NUL byte ends the text
// of a line for everything done with it; the read still takes the line up to
// its LF or its 139th character.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "dosrt/runtime.hpp"
#include "dosrt/stream.hpp"

namespace ressplit {

inline constexpr std::size_t kLineLimit = 140;
inline constexpr std::size_t kLineMax = kLineLimit - 1;  // characters a line can hold

// The buffer one line is read into: at most 139 characters and the NUL.
using LineBuffer = std::array<char, kLineLimit>;

// The next line of the stream, cut at its first NUL; nullopt at the end of the
// file or on a read error.
std::optional<std::string_view> read_line(dosrt::Stream& in, LineBuffer& buf);

// The next line of the stream less its last character, whatever that is: the
// LF of a line that fitted, the 139th character of a longer one, the last
// character of a final line without LF. A line whose text is empty (a NUL in
// its first column) stays empty. At the end of the file, or on a read error,
// prints "Конец файла" and ends the run with status 100.
std::string_view readstr(dosrt::Runtime& rt, LineBuffer& buf, dosrt::Stream& in);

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

// Writes one line to a work file: the text and a line end. When the stream does
// not take either, reports it with the file's name and ends the run with 100.
void writestr(dosrt::Runtime& rt, std::string_view text, dosrt::Stream& out, std::string_view name);

// The message of a line that did not reach the work file `name`.
void report_write_failure(dosrt::Runtime& rt, std::string_view name);
// That message, and the run ends with 100.
[[noreturn]] void write_failed(dosrt::Runtime& rt, std::string_view name);

// Status of a run that lost written data.
inline constexpr int kStatusIoFailure = 100;

}  // namespace ressplit
