// The CSV reader and writer on their own: what a spreadsheet or a script may
// write, and what must be refused with the line it is on.
#include <gtest/gtest.h>

#include "netdesk/core/csv.hpp"

namespace {

using netdesk::csv::Reader;
using netdesk::csv::Row;
using Rows = std::vector<std::vector<std::string>>;

Rows read_all(std::string_view text, std::vector<int>* lines = nullptr) {
  Reader reader(text);
  Row row;
  Rows rows;
  while (reader.next(row)) {
    rows.push_back(row.fields);
    if (lines) lines->push_back(row.line);
  }
  return rows;
}

struct ReadCase {
  const char* name;
  std::string text;
  Rows rows;
};

TEST(Csv, ReadsWhatSpreadsheetsWrite) {
  const ReadCase cases[] = {
      {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"lf and no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"byte-order mark", "\xEF\xBB\xBFnumber,x\r\n", {{"number", "x"}}},
      {"quoted comma and quote", "\"a, \"\"b\"\"\",c\r\n", {{"a, \"b\"", "c"}}},
      {"line end inside quotes", "\"two\r\nlines\",x\r\n", {{"two\r\nlines", "x"}}},
      {"empty fields", ",,\r\n\"\",x,\r\n", {{"", "", ""}, {"", "x", ""}}},
      {"blank lines passed over", "a\r\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}},
      {"lone CR ends a record", "a\rb\r", {{"a"}, {"b"}}},
      {"utf-8 text kept", "Заречный,ул. Лесная\r\n", {{"Заречный", "ул. Лесная"}}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_all(c.text), c.rows) << c.name;
}

TEST(Csv, RowsKnowTheLineTheyBeginOn) {
  std::vector<int> lines;
  read_all("h\r\n\"a\nb\"\r\n\r\nc\r\n", &lines);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 5}));
}

TEST(Csv, MalformedQuotingIsRefusedWithItsLine) {
  const std::pair<std::string, int> cases[] = {
      {"a\r\n\"open,b\r\nc\r\n", 2},   // never closed
      {"a\r\nx\"y,b\r\n", 2},          // quote inside a bare field
      {"a\r\n\"x\"y,b\r\n", 2},        // text after the closing quote
  };
  for (const auto& [text, line] : cases) {
    try {
      read_all(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const netdesk::csv::SyntaxError& error) {
      EXPECT_EQ(error.line, line) << text;
    }
  }
}

TEST(Csv, WrittenLinesReadBackAsTheSameFields) {
  const std::vector<std::string> fields{"plain", "with, comma", "with \"quotes\"", "two\nlines", "", " blanks "};
  std::string line = netdesk::csv::line(fields);
  EXPECT_EQ(line, "plain,\"with, comma\",\"with \"\"quotes\"\"\",\"two\nlines\",, blanks \r\n");
  EXPECT_EQ(read_all(line), Rows{fields});
}

}  // namespace
