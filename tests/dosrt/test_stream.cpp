// The text stream: CR dropping, Ctrl-Z as the end, limited line reads, raw
// positions, in-place writes, and the same results whatever the window size.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dosrt/runtime.hpp"
#include "testkit.hpp"

namespace {

using dosrt::Mode;
using dosrt::Whence;

// Window sizes down to one byte push every read and write across window edges.
class StreamTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  dosrt::Runtime runtime(dosrt::FaultPlan* faults = nullptr) {
    return dosrt::Runtime({.dir = dir.path(), .faults = faults, .window = GetParam()});
  }
  // Every line read with `limit`, each with the position after it.
  std::vector<std::pair<std::string, std::int64_t>> lines(std::string_view bytes, std::size_t limit) {
    dir.write("f", bytes);
    auto rt = runtime();
    dosrt::Stream* s = rt.open("f", Mode::Read);
    std::vector<std::pair<std::string, std::int64_t>> out;
    std::vector<char> buf(limit);
    while (auto line = s->gets(buf.data(), limit)) out.emplace_back(std::string(*line), s->tell());
    return out;
  }
  testkit::ScratchDir dir;
};

using Lines = std::vector<std::pair<std::string, std::int64_t>>;

TEST_P(StreamTest, ReadsLinesDroppingEveryCrAndStoppingAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::size_t limit;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd\r\n", 10, {{"ab\n", 4}, {"cd\n", 8}}},
      {"a\rb\r\n", 10, {{"ab\n", 5}}},                         // lone CR dropped
      {"ab\r", 10, {{"ab", 3}}},                               // CR at the end, no LF
      {"ab\r\ncd\x1A" "ef\r\n", 10, {{"ab\n", 4}, {"cd", 6}}},  // nothing behind Ctrl-Z
      {"\x1A" "ab\r\n", 10, {}},
      {"\r\n\r\n", 10, {{"\n", 2}, {"\n", 4}}},
      {"abcd\r\n", 5, {{"abcd", 4}, {"\n", 6}}},               // exactly limit-1 characters: LF comes next
      {"abcdefghij\r\n", 4, {{"abc", 3}, {"def", 6}, {"ghi", 9}, {"j\n", 12}}},
      {"ab\r\r\r\ncd", 3, {{"ab", 2}, {"\n", 6}, {"cd", 8}}},  // CRs do not count towards the limit
      {std::string("a\0b\r\n", 5), 10, {{std::string("a\0b\n", 4), 5}}},
      {"", 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.bytes, c.limit), c.expected) << testing::PrintToString(c.bytes);
}

// What next_line() tells of a line: its text, where it lies, its first NUL,
// its line end and its first lone CR; the same lines at the same positions
// as gets() alone gives, whatever the window, whether the line lies in it,
// crosses its edge or is longer than it.
TEST_P(StreamTest, NextLineIsTheLineGetsReadsAndTellsItsCrs) {
  constexpr std::size_t none = dosrt::TextLine::kNone;
  struct Read {
    std::string text;  // the line as gets() reads it
    std::int64_t next;
    std::size_t lone_cr = none;
    bool crlf = false;
  };
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::vector<Read> lines;
  };
  const std::string long_line(150, 'x');
  const std::vector<Case> cases = {
      {"ab\r\ncd\nef\r\n", 10, {{"ab\n", 4, none, true}, {"cd\n", 7}, {"ef\n", 11, none, true}}},
      {"a\rb\r\ncd\r\n", 10, {{"ab\n", 5, 1, true}, {"cd\n", 9, none, true}}},        // a lone CR
      {"ab\r\r\ncd\r\n", 10, {{"ab\n", 5, 2, true}, {"cd\n", 9, none, true}}},       // a CR before the CR LF
      {"a\r\rb\n", 10, {{"ab\n", 5, 1}}},                                            // two lone CRs, a bare LF
      {"ab\r", 10, {{"ab", 3, 2}}},                                                  // a CR at the end of the file
      {"ab\r\ncd\x1A" "ef\r\n", 10, {{"ab\n", 4, none, true}, {"cd", 6}}},             // nothing behind Ctrl-Z
      {"ab\r\x1A", 10, {{"ab", 3, 2}}},                                              // a CR in front of Ctrl-Z
      {"\x1A" "ab\r\n", 10, {}},
      {"ab\r\ncd", 10, {{"ab\n", 4, none, true}, {"cd", 6}}},                        // no line end at the end
      {"abcd\r\nabc\r\n", 5, {{"abcd", 4}, {"\n", 6, none, true}, {"abc\n", 11, none, true}}},  // cut at the limit
      {"ab\r\r\r\ncd", 3, {{"ab", 2}, {"\n", 6, 0, true}, {"cd", 8}}},              // CRs do not count towards the limit
      {std::string("\0a\0b\r\nc\0\n", 9), 10, {{std::string("\0a\0b\n", 5), 6, none, true}, {std::string("c\0\n", 3), 9}}},
      {"\r\n\n", 10, {{"\n", 2, none, true}, {"\n", 3}}},
      {long_line + "\r\n" + long_line + "\r\n", 200, {{long_line + "\n", 152, none, true}, {long_line + "\n", 304, none, true}}},
      {"", 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Lines expected;
    for (const Read& r : c.lines) expected.emplace_back(r.text, r.next);
    ASSERT_EQ(lines(c.bytes, c.limit), expected) << "the table is not what gets() reads";
    dir.write("f", c.bytes);
    auto rt = runtime();
    dosrt::Stream* s = rt.open("f", Mode::Read);
    std::size_t k = 0;
    for (dosrt::TextLine line; s->next_line(c.limit, line); ++k) {
      ASSERT_LT(k, c.lines.size());
      const Read& want = c.lines[k];
      const std::string text(line.text());
      EXPECT_EQ(text + (line.ends_with_lf() ? "\n" : ""), want.text);
      EXPECT_EQ(line.start(), k == 0 ? 0 : c.lines[k - 1].next);
      EXPECT_EQ(line.next(), want.next);
      EXPECT_EQ(s->tell(), want.next);
      EXPECT_EQ(line.before_nul(), std::min(text.find('\0'), text.size()));
      EXPECT_EQ(line.first_lone_cr(), want.lone_cr) << k;
      EXPECT_EQ(line.ends_with_cr_lf(), want.crlf) << k;
    }
    EXPECT_EQ(k, c.lines.size());
    EXPECT_FALSE(s->read_error());
  }
}

// With its line end, every line is what gets() reads, whether it lies in the
// window with a CR LF, a bare LF or none, or was copied; the stream goes on
// behind it as after any read.
TEST_P(StreamTest, ALineWithItsLineEndIsWhatGetsReads) {
  const std::string bytes = "ab\r\ncd\r\r\nef\ngh";
  dir.write("f", bytes);
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Read);
  Lines got;
  for (dosrt::TextLine line; s->next_line(20, line);) {
    const auto whole = s->with_line_end(line);
    ASSERT_TRUE(whole);
    got.emplace_back(std::string(*whole), s->tell());
  }
  EXPECT_EQ(got, lines(bytes, 20));
  EXPECT_EQ(got, (Lines{{"ab\n", 4}, {"cd\n", 9}, {"ef\n", 12}, {"gh", 14}}));
}

TEST_P(StreamTest, AWriteOutsideTheLineIsRefused) {
  dir.write("f", "abcdef\r\nghijkl\r\n");
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Update);
  dosrt::TextLine line;
  ASSERT_TRUE(s->next_line(20, line));
  EXPECT_TRUE(s->write_in_line(line, 1, "0"));
  EXPECT_FALSE(s->fill_in_line(line, 5, 2, [](char* to) { to[0] = to[1] = '!'; })) << "onto its line end";
  EXPECT_FALSE(s->write_in_line(line, 1, "x")) << "the stream stays failed";
  EXPECT_FALSE(rt.close(s)) << "the refused write is reported";
  EXPECT_EQ(dir.read("f"), "a0cdef\r\nghijkl\r\n");
}

// A write into the line just read lands at its place in the file, counted in
// bytes of the file (a dropped CR counts), whether the line lies in the
// window or not; the stream reads on behind it.
TEST_P(StreamTest, AWriteIntoALineJustReadLandsAtItsBytes) {
  struct Case {
    std::string bytes;
    std::size_t at;
    std::string text;
    std::string after;
  };
  const std::string long_line(100, '.');
  const std::vector<Case> cases = {
      {"abcdef\r\nnext\r\n", 2, "XY", "abXYef\r\nnext\r\n"},
      {"abcdef\nnext\n", 4, "XY", "abcdXY\nnext\n"},
      {"ab\rcdef\r\nnext\r\n", 2, "X", "abXcdef\r\nnext\r\n"},  // over the lone CR
      {"a\rbcdef\r\nnext\r\n", 4, "XY", "a\rbcXYf\r\nnext\r\n"},
      {"abcdef", 3, "XYZ", "abcXYZ"},                          // the last line, with no line end
      {"abcdef\x1A" "tail", 0, "XY", "XYcdef\x1A" "tail"},
      {long_line + "\r\nnext\r\n", 90, "0123456789", std::string(90, '.') + "0123456789\r\nnext\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    dir.write("f", c.bytes);
    auto rt = runtime();
    dosrt::Stream* s = rt.open("f", Mode::Update);
    dosrt::TextLine line;
    ASSERT_TRUE(s->next_line(200, line));
    const std::int64_t next = s->tell();
    ASSERT_TRUE(s->write_in_line(line, c.at, c.text));
    EXPECT_EQ(s->tell(), next);
    std::vector<char> buf(200);
    const auto rest = s->gets(buf.data(), buf.size());
    EXPECT_EQ(rest.has_value(), c.bytes.find("next") != std::string::npos);
    ASSERT_TRUE(rt.close(s));
    EXPECT_EQ(dir.read("f"), c.after);
  }
}

TEST_P(StreamTest, EveryLineRewrittenReachesTheFile) {
  std::string bytes;
  for (int k = 0; k < 40; ++k) bytes += "line " + std::to_string(k % 10) + (k % 7 == 3 ? "..\r...\r\n" : "......\r\n");
  dir.write("f", bytes);
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Update);
  std::string expected;
  dosrt::TextLine line;
  for (int k = 0; k < 40; ++k) {
    ASSERT_TRUE(s->next_line(40, line));
    if (k % 2 == 0) {
      ASSERT_TRUE(s->write_in_line(line, 7, "XY"));
    } else {  // made where it goes
      ASSERT_TRUE(s->fill_in_line(line, 7, 2, [](char* to) { to[0] = 'X', to[1] = 'Y'; }));
    }
    expected += "line " + std::to_string(k % 10) + ".XY...\r\n";  // over the lone CR too
  }
  EXPECT_FALSE(s->next_line(40, line)) << "the end of the file";
  EXPECT_FALSE(s->read_error());
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), expected);
}

TEST_P(StreamTest, LinesBuiltAreLinesWritten) {
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Write);
  std::string expected;
  for (int k = 0; k < 30; ++k) {
    const std::string text = "line " + std::to_string(k);
    ASSERT_TRUE(s->build_line(text.size() + 3, [&](char* to) {
      std::memcpy(to, text.data(), text.size());
      return text.size();
    }));
    expected += text + "\r\n";
    EXPECT_EQ(s->tell(), static_cast<std::int64_t>(expected.size()));
  }
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), expected);
}

TEST_P(StreamTest, ALineBuiltOverBytesTheWindowHoldsReplacesThem) {
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Write);
  ASSERT_TRUE(s->write_line("abcdef"));
  ASSERT_TRUE(s->seek(0, Whence::Set));
  ASSERT_TRUE(s->build_line(2, [](char* to) {
    to[0] = 'x', to[1] = 'y';
    return std::size_t{2};
  }));
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), "xy\r\nef\r\n");
}

TEST_P(StreamTest, ALineBuiltThatFailsIsLostWhole) {
  dosrt::FaultPlan faults(2, dosrt::Op::Write, "f");
  auto rt = runtime(&faults);
  dosrt::Stream* s = rt.open("f", Mode::Write);
  for (const std::string text : {"first", "second", "third"}) {
    const bool built = s->build_line(text.size(), [&](char* to) {
      std::memcpy(to, text.data(), text.size());
      return text.size();
    });
    EXPECT_EQ(built, text == "first") << text << ": the stream stays failed";
  }
  EXPECT_FALSE(rt.close(s));
  EXPECT_EQ(dir.read("f"), "first\r\n");
}

TEST_P(StreamTest, GetcSkipsCrAndReturnsEofAtCtrlZ) {
  dir.write("f", std::string("a\rb\r\n\xFF\x00\x1A" "c", 9));
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Read);
  std::vector<int> got;
  for (int c; (c = s->getc()) != dosrt::kEof;) got.push_back(c);
  EXPECT_EQ(got, (std::vector<int>{'a', 'b', '\n', 0xFF, 0}));
  EXPECT_EQ(s->getc(), dosrt::kEof);
  EXPECT_FALSE(s->read_error());
}

TEST_P(StreamTest, BlockReadsGiveWhatGetcGives) {
  const std::string bytes = std::string("a\rb\r\n\xFF\x00*\r\r", 11) + std::string(300, 'x') + "\r\nend\x1A" "after";
  dir.write("f", bytes);
  std::string by_getc;
  {
    auto rt = runtime();
    dosrt::Stream* s = rt.open("f", Mode::Read);
    for (int c; (c = s->getc()) != dosrt::kEof;) by_getc += static_cast<char>(c);
  }
  for (const std::size_t chunk : {1, 2, 5, 64, 4096}) {
    auto rt = runtime();
    dosrt::Stream* s = rt.open("f", Mode::Read);
    std::string got(chunk, '\0'), all;
    while (const std::size_t n = s->read(got.data(), chunk)) all.append(got, 0, n);
    EXPECT_EQ(all, by_getc) << chunk;
    EXPECT_FALSE(s->read_error());
  }
}

TEST_P(StreamTest, WritesLfAsCrLf) {
  auto rt = runtime();
  dosrt::Stream* s = rt.open("out", Mode::Write);
  ASSERT_TRUE(s->write("one\ntwo\n\nthree"));
  ASSERT_TRUE(s->write("\n"));
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("out"), "one\r\ntwo\r\n\r\nthree\r\n");
}

TEST_P(StreamTest, OverwritesInPlaceAtRawPositions) {
  const std::string original = "line one....\r\nline two....\r\nline three..\r\n";
  dir.write("f", original);
  auto rt = runtime();
  dosrt::Stream* s = rt.open("F", Mode::Update);
  ASSERT_NE(s, nullptr);
  char buf[100];
  std::vector<std::int64_t> starts{0};
  while (s->gets(buf, sizeof buf)) starts.push_back(s->tell());
  ASSERT_EQ(starts, (std::vector<std::int64_t>{0, 14, 28, 42}));
  // Rewrite columns 5..7 of every line, re-reading each line after its write.
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    ASSERT_TRUE(s->seek(starts[i], Whence::Set));
    ASSERT_TRUE(s->seek(5, Whence::Cur));
    ASSERT_TRUE(s->write(std::to_string(i) + "#" + std::to_string(i)));
    ASSERT_TRUE(s->seek(starts[i], Whence::Set));
    const auto line = s->gets(buf, sizeof buf);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(5, 3), std::to_string(i) + "#" + std::to_string(i));
    EXPECT_EQ(s->tell(), starts[i + 1]);
  }
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), "line 0#0....\r\nline 1#1....\r\nline 2#2ee..\r\n");
}

TEST_P(StreamTest, SeeksFromEndAndPastEnd) {
  auto rt = runtime();
  dosrt::Stream* s = rt.open("out", Mode::Write);
  ASSERT_TRUE(s->write("abc\n"));
  ASSERT_TRUE(s->seek(-2, Whence::End));
  ASSERT_TRUE(s->write("  "));
  EXPECT_FALSE(s->seek(-10, Whence::End));
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("out"), "abc  ");
}

INSTANTIATE_TEST_SUITE_P(Windows, StreamTest, ::testing::Values(1, 3, 7, 64, dosrt::kDefaultWindow));

// Failures of the file system and of the test seam.
class StreamFailureTest : public ::testing::Test {
 protected:
  testkit::ScratchDir dir;
};

TEST_F(StreamFailureTest, ModesGuardTheFile) {
  dosrt::Runtime rt({.dir = dir.path()});
  EXPECT_EQ(rt.open("missing", Mode::Read), nullptr);
  EXPECT_EQ(rt.open("missing", Mode::Update), nullptr);
  EXPECT_FALSE(dir.exists("missing"));
  dir.write("ro", "data");
  dosrt::Stream* ro = rt.open("ro", Mode::Read);
  EXPECT_FALSE(ro->write("x"));
  dosrt::Stream* wo = rt.open("wo", Mode::Write);
  char buf[8];
  EXPECT_FALSE(wo->gets(buf, sizeof buf));
  EXPECT_EQ(wo->getc(), dosrt::kEof);
}

TEST_F(StreamFailureTest, ReadingADirectoryIsAReadError) {
  std::filesystem::create_directory(dir / "d");
  dosrt::Runtime rt({.dir = dir.path()});
  EXPECT_EQ(rt.open("d", Mode::Write), nullptr);
  EXPECT_EQ(rt.open("d", Mode::Update), nullptr);
  dosrt::Stream* s = rt.open("d", Mode::Read);
  if (s == nullptr) GTEST_SKIP() << "this system does not open directories for reading";
  char buf[8];
  EXPECT_FALSE(s->gets(buf, sizeof buf));
  EXPECT_TRUE(s->read_error());
}

TEST_F(StreamFailureTest, FullDeviceFailsTheCloseAndTheStreamStaysFailed) {
  std::filesystem::create_symlink("/dev/full", dir / "full");
  dosrt::Runtime rt({.dir = dir.path(), .window = 4});
  dosrt::Stream* s = rt.open("full", Mode::Write);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->write("abc"));     // still in the window
  EXPECT_FALSE(s->write("defgh"));  // the window goes out and fails
  EXPECT_FALSE(s->write("x"));      // error state
  EXPECT_FALSE(rt.close(s));
}

TEST_F(StreamFailureTest, InjectedFaultsFailTheChosenOperation) {
  struct Case {
    dosrt::Op op;
    std::string left;  // what the file holds afterwards
  };
  // Writes of "ab\n", "cd\n", then a flush, then "ef\n", then the close.
  const std::vector<Case> cases = {
      {dosrt::Op::Write, "ab\r\n"},      // 2nd write refused; the error state refuses the rest
      {dosrt::Op::Flush, ""},            // 1st flush loses what it held
      {dosrt::Op::Close, "ab\r\ncd\r\nef\r\n"},  // the data went out, but the close reports failure
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(dosrt::op_name(c.op)));
    dosrt::FaultPlan plan(c.op == dosrt::Op::Write ? 2 : 1, c.op);
    dosrt::Runtime rt({.dir = dir.path(), .faults = &plan});
    dosrt::Stream* s = rt.open("f", Mode::Write);
    const bool w1 = s->write("ab\n");
    const bool w2 = s->write("cd\n");
    const bool f = s->flush();
    const bool w3 = s->write("ef\n");
    const bool closed = rt.close(s);
    EXPECT_TRUE(plan.fired());
    EXPECT_TRUE(w1);
    EXPECT_EQ(w2, c.op != dosrt::Op::Write);
    EXPECT_EQ(f && w3, c.op == dosrt::Op::Close);
    EXPECT_FALSE(closed);
    EXPECT_EQ(dir.read("f"), c.left);
  }
}

// A line is one read, and so is the same line with its line end; a write into
// it is one write, where the line lies or not: no positioning of the caller's.
TEST_F(StreamFailureTest, ALineIsOneReadAndAWriteIntoItOneWrite) {
  using dosrt::Op;
  struct Case {
    std::size_t window;
    std::vector<Op> ops;
  };
  const std::vector<Case> cases = {
      {dosrt::kDefaultWindow, {Op::Open, Op::Read, Op::Write, Op::Read, Op::Read, Op::Flush, Op::Close}},
      // The first line crosses the 4-byte window: its byte goes out when the stream moves back behind it.
      {4, {Op::Open, Op::Read, Op::Write, Op::Flush, Op::Read, Op::Read, Op::Close}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    dir.write("f", "abcdef\r\nghij\r\n");
    dosrt::FaultPlan plan;
    dosrt::Runtime rt({.dir = dir.path(), .faults = &plan, .window = c.window});
    dosrt::Stream* s = rt.open("f", Mode::Update);
    dosrt::TextLine line;
    ASSERT_TRUE(s->next_line(20, line));
    ASSERT_TRUE(s->write_in_line(line, 1, "X"));
    ASSERT_TRUE(s->with_line_end(line));
    ASSERT_TRUE(s->next_line(20, line));
    ASSERT_TRUE(rt.close(s));
    std::vector<Op> ops;
    for (const auto& r : plan.log()) ops.push_back(r.op);
    EXPECT_EQ(ops, c.ops);
    EXPECT_EQ(dir.read("f"), "aXcdef\r\nghij\r\n");
  }
}

TEST_F(StreamFailureTest, FaultPlanLogsEveryOperation) {
  dosrt::FaultPlan plan;
  dosrt::Runtime rt({.dir = dir.path(), .faults = &plan});
  dosrt::Stream* s = rt.open("f", Mode::Write);
  s->write("x");
  s->seek(0, Whence::Set);
  rt.close(s);
  std::vector<dosrt::Op> ops;
  for (const auto& r : plan.log()) ops.push_back(r.op);
  EXPECT_EQ(ops, (std::vector<dosrt::Op>{dosrt::Op::Open, dosrt::Op::Write, dosrt::Op::Seek, dosrt::Op::Flush, dosrt::Op::Close}));
  EXPECT_EQ(plan.log().front().file, "f");
  EXPECT_FALSE(plan.fired());
}

}  // namespace
