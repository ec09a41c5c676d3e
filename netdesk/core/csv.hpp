// CSV as RFC 4180 has it: comma-separated fields, a field in double quotes
// when it holds a comma, a quote or a line end (a quote in it doubled),
// records ended by CR LF (LF alone accepted). UTF-8; a byte-order mark at
// the start is skipped.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace netdesk::csv {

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
  explicit Reader(std::string_view text);
  // The next row; false at the end. Lines with nothing on them are passed over.
  bool next(Row& row);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// One record with its CR LF.
std::string line(const std::vector<std::string>& fields);

}  // namespace netdesk::csv
