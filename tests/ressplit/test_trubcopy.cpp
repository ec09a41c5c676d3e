// The pipe-list copy on its own: trub.wrk in, trub1.wrk out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "testkit.hpp"
#include "trubcopy.hpp"

namespace {

using namespace dosrt::literals;
using testkit::ScratchDir;

// What one run of the copy leaves besides its output file, which stays in the scratch directory
// for the test to read.
struct Copied {
  bool made = false;
  std::string err;
};

// Runs trubcopy with dir as its directory and collects the error text through the callback; made
// stays false unless trubcopy returns true.
Copied copy_in(const ScratchDir& dir) {
  Copied result;
  dosrt::Runtime rt({.dir = dir.path(), .err = [&result](std::string_view b) { result.err.append(b); }});
  rt.run([&] {
    result.made = ressplit::trubcopy(rt);
    return 0;
  });
  return result;
}

// Every byte value but CR, LF, Ctrl-Z and the asterisk, which have rules of their own.
std::string plain_bytes() {
  std::string bytes;
  // b is an int because it has to reach 256 to end the loop. The NUL byte is kept too, since
  // std::string holds it like any other.
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n' && b != 0x1A && b != '*') bytes += static_cast<char>(b);
  return bytes;
}

struct CopyCase {
  std::string name;
  std::string trub;
  std::string trub1;
};

TEST(ressplitTrubcopy, BytesOfTheCopy) {
  // An input ending in a line end or an asterisk has the last two bytes of its copy blank: 1, CR
  // LF, asterisk would give 1, CR, LF, blank, but the LF is blanked too. An input ending in 3*4
  // keeps its last bytes.
  const std::vector<CopyCase> cases = {
      {"hex example", "\x31\x2A\x32\x0D\x0A\x33\x2A\x0D\x0A\x1A\x34", "\x31\x20\x32\x0D\x0A\x33\x20\x20\x20"},
      {"empty", "", ""},
      {"Ctrl-Z first", "\x1A" "1*2\r\n", ""},
      {"asterisks only", "***", "   "},
      {"last line without line end", "1*2\r\n3*4", "1 2\r\n3 4"},
      {"LF alone", "\n", "  "},
      {"CR LF alone", "\r\n", "  "},
      {"one asterisk after the last line end", "1\r\n*", "1\r  "},
      {"two asterisks after the last line end", "1\r\n**", "1\r\n  "},
      {"lone CR dropped", "a\rb\r\n", "ab  "},
      {"lone LF becomes CR LF", "a\nb", "a\r\nb"},
      {"every other byte unchanged", plain_bytes(), plain_bytes()},
      {"CP866 letters", std::string("*Трубы*\r\nА\r\n"_cp866), std::string(" Трубы \r\nА  "_cp866)},
  };
  for (const CopyCase& c : cases) {
    ScratchDir dir;
    dir.write("trub.wrk", c.trub);
    const Copied copied = copy_in(dir);
    EXPECT_TRUE(copied.made) << c.name;
    EXPECT_EQ(copied.err, "") << c.name;
    EXPECT_EQ(dir.read("trub1.wrk"), c.trub1) << c.name;
  }
}

TEST(ressplitTrubcopy, MissingPipeListLeavesAnEmptyCopy) {
  ScratchDir dir;
  const Copied copied = copy_in(dir);
  EXPECT_FALSE(copied.made);
  EXPECT_EQ(copied.err, testkit::crlf("Не могу открыть файл trub.wrk\n"_cp866));
  // Ends the test if there is no file, so that the read below works on an existing one.
  ASSERT_TRUE(dir.exists("trub1.wrk"));
  EXPECT_EQ(dir.read("trub1.wrk"), "");
}

}  // namespace
