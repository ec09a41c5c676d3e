/*
 * Applies the text-mode rules to raw bytes held in memory. The line and character readers advance
 * the same kind of cursor, so calls can be mixed on one; once either sets eof, both give nothing
 * until the caller clears it.
 */
#include "textmode.hpp"

namespace fuzzkit {

namespace {
constexpr char kCtrlZ = 0x1A;
}

std::optional<TextLine> read_text_line(std::string_view raw, TextCursor& at, std::size_t limit) {
  if (limit < 2 || at.eof) return std::nullopt;
  TextLine line;
  line.start = at.pos;
  // A full line stops before its LF: "ab\n" with limit 3 gives "ab", then "\n" alone.
  while (line.text.size() < limit - 1 && at.pos < raw.size()) {
    const char c = raw[at.pos];
    if (c == kCtrlZ) {
      at.eof = true;
      break;
    }
    ++at.pos;
    if (c == '\r') continue;
    line.text += c;
    if (c == '\n') {
      line.has_lf = true;
      break;
    }
  }
  line.next = at.pos;
  // CRs alone before the end are consumed but make no line.
  if (line.text.empty()) {
    at.eof = true;
    return std::nullopt;
  }
  line.text_end = line.next;
  if (line.has_lf) {
    line.text_end = line.next - 1;
    // Only the CR next to the LF belongs to the line end: "a\r\r\n" read from 0 has next 4 and
    // text_end 2.
    if (line.text_end > line.start && raw[line.text_end - 1] == '\r') --line.text_end;
  }
  return line;
}

int read_text_char(std::string_view raw, TextCursor& at) {
  while (!at.eof) {
    if (at.pos >= raw.size() || raw[at.pos] == kCtrlZ) {
      at.eof = true;
      break;
    }
    const char c = raw[at.pos++];
    if (c != '\r') return static_cast<unsigned char>(c);
  }
  return -1;
}

std::vector<TextLine> text_lines(std::string_view raw, std::size_t first_limit, std::size_t limit) {
  std::vector<TextLine> lines;
  TextCursor at;
  while (auto line = read_text_line(raw, at, lines.empty() ? first_limit : limit)) lines.push_back(*line);
  return lines;
}

std::string text_content(std::string_view raw) {
  std::string out;
  for (const char c : raw.substr(0, raw.find(kCtrlZ)))
    if (c != '\r') out += c;
  return out;
}

// A CR already there is kept, so "\r\n" becomes "\r\r\n".
std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string_view before_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace fuzzkit
