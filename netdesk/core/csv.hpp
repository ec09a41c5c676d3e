// CSV as RFC 4180 has it, and as spreadsheets save it: fields separated by a
// comma, a semicolon (Russian Excel) or a tab, a field in double quotes when
// it holds the separator, a quote or a line end (a quote in it doubled),
// records ended by CR LF (LF or CR alone accepted). The text is UTF-8 here:
// a file's own encoding is found and converted before it is read (decode()).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace netdesk::csv {

// What no file of the network's tables needs, refused before anything is
// built for it: a header of 4 million columns or a 50 MB field would take
// gigabytes of memory. The widest table has six columns; a spreadsheet may
// add empty ones.
constexpr std::size_t kMaxFields = 256;           // fields of one record
constexpr std::size_t kMaxFieldBytes = 4096;      // one field (a name is at most 200 characters)
constexpr std::size_t kMaxRecordBytes = 65536;    // one record, quotes and separators included

struct Row {
  std::vector<std::string> fields;
  int line = 0;  // the line of the file the row begins on, from 1
};

// A malformed file: `line` is where the problem is.
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError(int at_line, const std::string& message) : std::runtime_error(message), line(at_line) {}
  int line;
};

class Reader {
 public:
  explicit Reader(std::string_view text, char separator = ',');
  // The next row; false at the end. Lines with nothing on them are passed over.
  bool next(Row& row);

 private:
  [[noreturn]] void too_long(const Row& row, std::string_view what) const;
  std::string_view text_;
  char separator_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// The separator of a file: a tab or a semicolon outside quotes in its first
// line, else a comma (a comma may stand in a Russian header's "Длина, м"
// only in quotes).
char find_separator(std::string_view text);
// "«;»", "«,»", "табуляция": the separator as messages name it.
std::string separator_name(char separator);

enum class Encoding { Utf8, Windows1251 };
std::string_view encoding_name(Encoding encoding);  // "UTF-8", "Windows-1251"
// "utf-8" / "windows-1251" (and "cp1251"), case-blind, as --encoding takes them.
std::optional<Encoding> encoding_named(std::string_view name);

struct Decoded {
  std::string text;  // UTF-8, no byte-order mark
  Encoding encoding;
  bool bom = false;
};
// The file's text in UTF-8. Without `forced`: UTF-8 when it is valid UTF-8
// (with or without a byte-order mark), Windows-1251 when it is not and its
// bytes are those of Russian text in that encoding. Throws SyntaxError, with
// what to do, for a text that is neither, or not what was forced.
Decoded decode(std::string_view bytes, std::optional<Encoding> forced = std::nullopt);

// One record with its CR LF.
std::string line(const std::vector<std::string>& fields, char separator = ',');

// A comma-separated text as Russian Excel opens it by a double click: «;»
// between fields, a decimal comma in every field that is a number with a
// fraction ("12.5", "-1.5e-05"), UTF-8 with a byte-order mark (Excel needs it
// to tell UTF-8). import reads it back to the same values.
std::string for_excel(std::string_view text);

}  // namespace netdesk::csv
