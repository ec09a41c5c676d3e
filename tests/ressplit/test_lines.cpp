// Report lines as they are read and held, their fields, and the line writes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dosrt/cp866.hpp"
#include "lines.hpp"
#include "testkit.hpp"

namespace {

using namespace dosrt::literals;
using namespace std::string_literals;
using ressplit::getfield;
using ressplit::LineBuffer;
using testkit::ScratchDir;

struct FieldCase {
  std::string_view line;
  int n;
  std::string_view value;
};

const std::vector<FieldCase> kFieldCases = {
    // the syntax example: quoted, plain, empty, and the last field with its LF
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 1, "12"},
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 2, "7"},
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 3, "Лесная 2"_cp866},
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 4, "0.250"},
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 5, ""},
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 6, "35.0\n"},
    // fewer commas than the field number: empty
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 7, ""},
    {"'X',12,7,'Лесная 2',0.250,,35.0\n"_cp866, 22, ""},
    {"", 1, ""},
    // a comma between quotes is part of the value and still counts
    {"'X',5,'Садовая, 4',120.0\n"_cp866, 1, "5"},
    {"'X',5,'Садовая, 4',120.0\n"_cp866, 2, "Садовая, 4"_cp866},
    {"'X',5,'Садовая, 4',120.0\n"_cp866, 3, " 4'"},
    {"'X',5,'Садовая, 4',120.0\n"_cp866, 4, "120.0\n"},
    {"'X,Y',1\n", 1, "Y'"},
    {"'X,Y',1\n", 2, "1\n"},
    // a comma in the first column is never counted
    {",'X',1\n", 1, "1\n"},
    // text behind the closing quote belongs to no field
    {"'X',1,'AB'CD,2\n", 2, "AB"},
    {"'X',1,'AB'CD,2\n", 3, "2\n"},
    {"'X',1,'',2\n", 2, ""},
    // a blank before the quote makes a plain field
    {"'X',1, 'AB',2\n", 2, " 'AB'"},
    {"'X',1,x'y,2\n", 2, "x'y"},
    // a comma at the end of the line
    {"'X',1,\n", 2, "\n"},
    {"'X',1,", 2, ""},
    // a quoted last field holds no LF
    {"'X',1,'AB'\n", 2, "AB"},
    // a quote never closed: the rest of the line as held
    {"'X',1,'AB,2\n", 2, "AB,2\n"},
    {"'X',1,'AB,2\n", 3, "2\n"},
    {"'X',1,'AB", 2, "AB"},
    {"'X',1,'", 2, ""},
};

TEST(ressplitLines, GetfieldByPosition) {
  for (const FieldCase& c : kFieldCases)
    EXPECT_EQ(getfield(c.line, c.n), c.value) << "field " << c.n << " of \"" << c.line << '"';
}

TEST(ressplitLines, GetfieldNeverLooksPastTheLine) {
  // The line is a view into a longer text: nothing behind its end is a field.
  constexpr std::string_view text = "'X',1,'AB,2',3";
  const std::string_view line = text.substr(0, 9);  // 'X',1,'AB
  EXPECT_EQ(getfield(line, 2), "AB");
  EXPECT_EQ(getfield(line, 3), "");
  EXPECT_EQ(getfield(text.substr(0, 6), 2), "");  // 'X',1,
}

struct ReadCase {
  std::string name;
  std::string file;
  std::vector<std::string> texts;  // one per read
};

std::vector<std::string> read_all(const ScratchDir& dir, const std::string& file, std::size_t reads, bool strip) {
  dir.write("talvo.wk1", file);
  std::vector<std::string> texts;
  dosrt::Runtime rt({.dir = dir.path()});
  rt.run([&] {
    dosrt::Stream* in = rt.open("talvo.wk1", dosrt::Mode::Read);
    LineBuffer buf;
    for (std::size_t k = 0; k < reads; ++k) {
      if (strip) {
        const std::string_view text = ressplit::readstr(rt, buf, *in);
        EXPECT_EQ(std::string_view(buf.data()), text) << "the buffer holds the text, NUL-ended";
        texts.emplace_back(text);
      } else if (const auto line = ressplit::read_line(*in, buf)) {
        texts.emplace_back(*line);
      }
    }
    return 0;
  });
  return texts;
}

TEST(ressplitLines, ReadstrDropsTheLastCharacterRead) {
  const std::vector<ReadCase> cases = {
      {"line with its end", "abc\r\nx\r\n", {"abc", "x"}},
      {"empty line", "\r\n", {""}},
      {"last line without LF", "123", {"12"}},
      {"139 characters and LF", std::string(139, 'a') + "\r\n", {std::string(138, 'a'), ""}},
      {"a NUL ends the text", "ab\0cd\r\nxy\r\n"s, {"a", "xy"}},
      {"a NUL in the first column", "\0abc\r\nxy\r\n"s, {"", "xy"}},
  };
  for (const ReadCase& c : cases) {
    ScratchDir dir;
    EXPECT_EQ(read_all(dir, c.file, c.texts.size(), true), c.texts) << c.name;
  }
}

TEST(ressplitLines, ReportLinesComeInPiecesOfAtMost139) {
  const std::vector<ReadCase> cases = {
      {"300 characters", std::string(300, 'x') + "\r\n",
       {std::string(139, 'x'), std::string(139, 'x'), std::string(22, 'x') + "\n"}},
      {"139 characters", std::string(139, 'x') + "\r\n", {std::string(139, 'x'), "\n"}},
      {"138 characters", std::string(138, 'x') + "\r\n", {std::string(138, 'x') + "\n"}},
      {"empty line", "\r\n\r\n", {"\n", "\n"}},
      {"last line without LF", "a\r\nbc", {"a\n", "bc"}},
      // the NUL cuts the text, not the read
      {"NUL", "ab\0cd\r\nef\r\n"s, {"ab", "ef\n"}},
      {"NUL in a long line", "'ZZZ'\0"s + std::string(200, 'x') + "\r\n", {"'ZZZ'", std::string(67, 'x') + "\n"}},
  };
  for (const ReadCase& c : cases) {
    ScratchDir dir;
    EXPECT_EQ(read_all(dir, c.file, c.texts.size() + 1, false), c.texts) << c.name;
  }
}

TEST(ressplitLines, WritestrEndsEveryLineWithCrLf) {
  ScratchDir dir;
  dosrt::Runtime rt({.dir = dir.path()});
  dosrt::Stream* out = rt.open("uch.wrk", dosrt::Mode::Write);
  ressplit::writestr(rt, "", *out, "uch.wrk");
  ressplit::writestr(rt, "a\nb", *out, "uch.wrk");
  ASSERT_TRUE(rt.close(out));
  EXPECT_EQ(dir.read("uch.wrk"), "\r\na\r\nb\r\n");
}

TEST(ressplitLines, WritestrThatFailsEndsTheRunWith100) {
  ScratchDir dir;
  dosrt::FaultPlan faults(2, dosrt::Op::Write, "uch.wrk");  // the second line
  std::string err;
  dosrt::Runtime rt({.dir = dir.path(), .err = [&err](std::string_view b) { err.append(b); }, .faults = &faults});
  const int code = rt.run([&] {
    dosrt::Stream* out = rt.open("uch.wrk", dosrt::Mode::Write);
    ressplit::writestr(rt, "abc", *out, "uch.wrk");
    ressplit::writestr(rt, "def", *out, "uch.wrk");
    ADD_FAILURE() << "writestr returned";
    return 0;
  });
  EXPECT_EQ(code, 100);
  EXPECT_EQ(err, testkit::crlf("Не могу записать в файл uch.wrk\n"_cp866));
  EXPECT_EQ(dir.read("uch.wrk"), "abc\r\n") << "what was written before stays, and no part of the lost line";
}

}  // namespace
