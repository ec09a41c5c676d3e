// The CSV reader and writer on their own: what a spreadsheet or a script may
// write, and what must be refused with the line it is on.
#include <gtest/gtest.h>

#include "netdesk/core/csv.hpp"

namespace {

using netdesk::csv::Reader;
using netdesk::csv::Row;
using Rows = std::vector<std::vector<std::string>>;

// Drains the reader into a list of records. The same row is reused for each call, so its fields
// are copied out. Lines, when given, gets one entry per record, in step with the result. A syntax
// error passes through to the caller, and the rows read before it are lost.
Rows read_all(std::string_view text, std::vector<int>* lines = nullptr, char separator = ',') {
  Reader reader(text, separator);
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
  // Only a separator, a quote or a line end brings quoting; the empty field and the one with outer
  // blanks go out bare.
  EXPECT_EQ(line, "plain,\"with, comma\",\"with \"\"quotes\"\"\",\"two\nlines\",, blanks \r\n");
  // One row is expected, so the line end inside the quotes must not split the record.
  EXPECT_EQ(read_all(line), Rows{fields});
}

// The limits hold at their edges: what fits is read, one byte or field more
// is refused on the record's line.
TEST(Csv, FieldsAndRecordsPastTheLimitsAreRefused) {
  using netdesk::csv::kMaxFieldBytes;
  using netdesk::csv::kMaxFields;
  auto fields = [](std::size_t n) {
    std::string text = "h\r\n";
    for (std::size_t i = 0; i < n; ++i) text += i ? ",x" : "x";
    return text + "\r\n";
  };
  // In the last case the first two of the three closing quotes stand for one quote character and
  // the third ends the field, so the limit is passed by the unescaped length.
  const struct {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"widest record", fields(kMaxFields), true},
      {"one field more", fields(kMaxFields + 1), false},
      {"longest field", "h\r\n" + std::string(kMaxFieldBytes, 'a') + "\r\n", true},
      {"one byte more", "h\r\n" + std::string(kMaxFieldBytes + 1, 'a') + "\r\n", false},
      {"longest quoted field", "h\r\n\"" + std::string(kMaxFieldBytes, 'a') + "\"\r\n", true},
      {"quoted, one byte more", "h\r\n\"" + std::string(kMaxFieldBytes, 'a') + "\"\"\"\r\n", false},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(read_all(c.text).size(), 2u) << c.name;
      // Reached only when nothing was thrown, so this is what fails an oversized record that was
      // accepted.
      EXPECT_TRUE(c.taken) << c.name;
    } catch (const netdesk::csv::SyntaxError& error) {
      EXPECT_FALSE(c.taken) << c.name << ": " << error.what();
      EXPECT_EQ(error.line, 2) << c.name;
    }
  }
}

TEST(Csv, TheSeparatorIsFoundFromTheHeaderLine) {
  const std::pair<std::string, char> cases[] = {
      {"number,x,y\r\n1;2;3\r\n", ','},         {"number;x;y\r\n", ';'},
      {"number\tx\ty\r\n", '\t'},                 {"\xEF\xBB\xBFnumber;x\r\n", ';'},
      {"\"Длина; м\",number\r\n", ','},          {"\"Длина, м\";number\r\n", ';'},
      {"number\r\n1;2\r\n", ','},                {"", ','},
  };
  // Only the header decides: semicolons in the second line or inside quotes don't count, and a
  // header without a separator, or empty text, gives a comma.
  for (const auto& [text, separator] : cases) EXPECT_EQ(netdesk::csv::find_separator(text), separator) << text;
  EXPECT_EQ(read_all("a;\"b;c\";d\r\n", nullptr, ';'), (Rows{{"a", "b;c", "d"}}));
  EXPECT_EQ(read_all("a\t\"b\tc\"\r\n", nullptr, '\t'), (Rows{{"a", "b\tc"}}));
  // Quoting follows the separator in use: with a semicolon, the comma is plain text.
  EXPECT_EQ(netdesk::csv::line({"a;b", "c,d"}, ';'), "\"a;b\";c,d\r\n");
}

}  // namespace
