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

// Lines taken in place where they are plain, by gets() where not: the same
// lines at the same positions as gets() alone gives, whatever the window.
TEST_P(StreamTest, PlainLinesInPlaceAreTheLinesGetsReads) {
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::vector<bool> in_place;  // per line
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd\nef\r\n", 10, {true, true, true}},
      {"a\rb\r\ncd\r\n", 10, {false, true}},             // a lone CR
      {"ab\r\ncd\x1A" "ef\r\n", 10, {true, false}},      // Ctrl-Z
      {"ab\r\ncd", 10, {true, false}},                      // no line end at the end of the file
      {"abcd\r\nabc\r\n", 5, {false, true, true}},        // one character too many for the limit: cut, its end plain
      {"ab\r\r\ncd\r\n", 10, {false, true}},             // a CR before the CR LF
      {std::string("a\0b\r\n", 5), 10, {true}},
      {std::string("\0a\0b\r\nc\0\n", 9), 10, {true, true}},
      {"\r\n\n", 10, {true, true}},
  };
  for (const auto& c : cases) {
    const auto expected = lines(c.bytes, c.limit);
    dir.write("f", c.bytes);
    auto rt = runtime();
    dosrt::Stream* s = rt.open("f", Mode::Read);
    Lines got;
    std::vector<bool> in_place;
    std::vector<char> buf(c.limit);
    for (;;) {
      const std::int64_t before = s->tell();
      if (dosrt::WindowLine line; s->take_plain_line(c.limit, line)) {
        got.emplace_back(std::string(line.bytes, line.text) + "\n", s->tell());
        EXPECT_EQ(s->tell(), before + static_cast<std::int64_t>(line.size)) << "moved past its bytes";
        EXPECT_EQ(line.before_nul, std::string_view(line.bytes, line.text).find('\0') == std::string_view::npos
                                        ? line.text
                                        : std::string_view(line.bytes, line.text).find('\0'));
        in_place.push_back(true);
      } else if (const auto read = s->gets(buf.data(), c.limit)) {
        got.emplace_back(std::string(*read), s->tell());
        in_place.push_back(false);
      } else {
        break;
      }
    }
    EXPECT_EQ(got, expected) << testing::PrintToString(c.bytes);
    // With a window smaller than a line, a plain line is read by gets().
    if (GetParam() >= 16) {
      EXPECT_EQ(in_place, c.in_place) << testing::PrintToString(c.bytes);
    }
  }
}

TEST_P(StreamTest, AnOverwriteOutsideTheLineIsRefused) {
  if (GetParam() < 16) GTEST_SKIP() << "the line does not fit the window";
  dir.write("f", "abcdef\r\nghijkl\r\n");
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Update);
  dosrt::WindowLine line;
  ASSERT_TRUE(s->take_plain_line(20, line));
  EXPECT_TRUE(s->overwrite(line, 1, "0"));
  EXPECT_EQ(s->overwrite_room(line, 5, 2), nullptr) << "onto its line end";
  EXPECT_FALSE(s->overwrite(line, 1, "x")) << "the stream stays failed";
  EXPECT_FALSE(rt.close(s)) << "the refused write is reported";
  EXPECT_EQ(dir.read("f"), "a0cdef\r\nghijkl\r\n");
}

// Every line taken and given back is read again by gets() as it is, and the
// stream goes on behind it as after any read.
TEST_P(StreamTest, ALineGivenBackIsReadAgainAsItIs) {
  const std::string bytes = "ab\r\ncd\r\r\nef\ngh";
  EXPECT_EQ(lines(bytes, 20), (Lines{{"ab\n", 4}, {"cd\n", 9}, {"ef\n", 12}, {"gh", 14}}));
  dir.write("f", bytes);
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Read);
  std::array<char, 20> buf{};
  Lines got;
  for (;;) {
    if (dosrt::WindowLine line; s->take_plain_line(20, line)) s->untake(line);
    const auto text = s->gets(buf.data(), buf.size());
    if (!text) break;
    got.emplace_back(std::string(*text), s->tell());
  }
  EXPECT_EQ(got, lines(bytes, 20));
}

TEST_P(StreamTest, EveryPlainLineRewrittenReachesTheFile) {
  std::string bytes;
  for (int k = 0; k < 40; ++k) bytes += "line " + std::to_string(k % 10) + "......\r\n";
  dir.write("f", bytes);
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Update);
  std::vector<char> buf(40);
  std::string expected;
  for (int k = 0; k < 40; ++k) {
    dosrt::WindowLine line;
    if (s->take_plain_line(40, line)) {
      if (k % 2 == 0) {
        ASSERT_TRUE(s->overwrite(line, 7, "XY"));
      } else {  // made in place
        char* room = s->overwrite_room(line, 7, 2);
        ASSERT_NE(room, nullptr);
        room[0] = 'X', room[1] = 'Y';
      }
      expected += "line " + std::to_string(k % 10) + ".XY...\r\n";
    } else {
      ASSERT_TRUE(s->gets(buf.data(), 40));
      expected += "line " + std::to_string(k % 10) + "......\r\n";
    }
  }
  dosrt::WindowLine past;
  EXPECT_FALSE(s->take_plain_line(40, past)) << "the end of the file";
  EXPECT_FALSE(s->read_error());
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), expected);
}

TEST_P(StreamTest, LinesBuiltInTheWindowAreLinesWritten) {
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Write);
  std::string expected;
  for (int k = 0; k < 30; ++k) {
    const std::string text = "line " + std::to_string(k);
    if (char* room = s->line_room(text.size())) {
      std::memcpy(room, text.data(), text.size());
      ASSERT_TRUE(s->end_line(text.size()));
    } else {
      EXPECT_LT(GetParam(), text.size() + 2) << "no room only in a window smaller than the line";
      ASSERT_TRUE(s->write_line(text));
    }
    expected += text + "\r\n";
    EXPECT_EQ(s->tell(), static_cast<std::int64_t>(expected.size()));
  }
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), expected);
}

TEST_P(StreamTest, NoLineIsBuiltOverBytesTheWindowHolds) {
  if (GetParam() < 16) GTEST_SKIP() << "the window is smaller than the line";
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Write);
  ASSERT_TRUE(s->write_line("abcdef"));
  ASSERT_TRUE(s->seek(0, Whence::Set));
  EXPECT_EQ(s->line_room(1), nullptr) << "the window holds the line behind the position";
  ASSERT_TRUE(s->write_line("xy"));
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("f"), "xy\r\nef\r\n");
}

TEST_P(StreamTest, ALineBuiltInTheWindowThatFailsIsLostWhole) {
  dosrt::FaultPlan faults(2, dosrt::Op::Write, "f");
  auto rt = runtime(&faults);
  dosrt::Stream* s = rt.open("f", Mode::Write);
  for (const std::string text : {"first", "second"}) {
    char* room = s->line_room(text.size());
    if (room == nullptr) GTEST_SKIP() << "the window is smaller than a line";
    std::memcpy(room, text.data(), text.size());
    EXPECT_EQ(s->end_line(text.size()), text == "first");
  }
  EXPECT_EQ(s->line_room(1), nullptr) << "the stream stays failed";
  EXPECT_FALSE(rt.close(s));
  EXPECT_EQ(dir.read("f"), "first\r\n");
}

TEST_P(StreamTest, GetsTellsALoneCr) {
  dir.write("f", "ab\r\ncd\rx\r\nef\n");
  auto rt = runtime();
  dosrt::Stream* s = rt.open("f", Mode::Read);
  std::vector<char> buf(10);
  std::vector<bool> lone;
  while (s->gets(buf.data(), buf.size())) lone.push_back(s->dropped_lone_cr());
  ASSERT_EQ(lone.size(), 3U);
  EXPECT_TRUE(lone[1]);
  if (GetParam() >= 16) {
    EXPECT_EQ(lone, (std::vector<bool>{false, true, false}));
  }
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
