// A plain model of reading a work file in text mode, written from the rules
// and not from the stream: every CR byte is dropped, the first Ctrl-Z ends the
// file, a line read with the limit L takes the characters up to and including
// the first LF but at most L - 1 of them, and positions are raw byte offsets.
// The end of the file, once met, stays until the position is set again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzkit {

struct TextCursor {
  std::size_t pos = 0;  // raw offset of the next byte to read
  bool eof = false;
};

struct TextLine {
  std::string text;          // as read: CRs dropped, the LF kept when there is one
  std::size_t start = 0;     // raw offset of the line's first byte
  std::size_t next = 0;      // raw offset where the next read begins
  std::size_t text_end = 0;  // raw offset where the characters before the line end stop
  bool has_lf = false;
};

// One line read with `limit`; nullopt when the limit is below 2, at the end of
// the file, or when nothing is left before it.
std::optional<TextLine> read_text_line(std::string_view raw, TextCursor& at, std::size_t limit);

// One character; -1 at the end of the file.
int read_text_char(std::string_view raw, TextCursor& at);

// Every line of a file read from its start: the first with `first_limit`, the
// rest with `limit`.
std::vector<TextLine> text_lines(std::string_view raw, std::size_t first_limit, std::size_t limit);

// What reading the whole file gives: the bytes before the first Ctrl-Z, CRs dropped.
std::string text_content(std::string_view raw);

// What writing `text` puts into a file: every LF as CR LF.
std::string crlf(std::string_view text);

// The text up to its first NUL, which ends a line for the conversions.
std::string_view before_nul(std::string_view text);

}  // namespace fuzzkit
