// Work-file names matched without regard to case.
#include <gtest/gtest.h>

#include "dosrt/filename.hpp"
#include "dosrt/runtime.hpp"
#include "testkit.hpp"

namespace {

// Needs a file system that tells case apart, since the three spellings must live side by side as
// three files.
TEST(FileName, ExactNameWinsThenTheFirstSpellingByteOrder) {
  testkit::ScratchDir dir;
  dir.write("talvo.wk1", "lower");
  EXPECT_EQ(dosrt::resolve_name(dir.path(), "TALVO.WK1"), dir / "talvo.wk1");
  dir.write("Talvo.Wk1", "mixed");
  EXPECT_EQ(dosrt::resolve_name(dir.path(), "TALVO.WK1"), dir / "Talvo.Wk1");  // 'T' < 't'
  dir.write("TALVO.WK1", "upper");
  EXPECT_EQ(dosrt::resolve_name(dir.path(), "talvo.wk1"), dir / "talvo.wk1");  // exact match
  // No file is spelled exactly so, and all three match without case: "TALVO.WK1" comes first, as
  // 'A' is below 'a' in the second byte.
  EXPECT_EQ(dosrt::resolve_name(dir.path(), "TALVO.wk1"), dir / "TALVO.WK1");
  // A name that matches nothing comes back as it was asked for.
  EXPECT_EQ(dosrt::resolve_name(dir.path(), "none.wrk"), dir / "none.wrk");
}

TEST(FileName, WritingAnOtherCaseNameReusesTheFile) {
  testkit::ScratchDir dir;
  dir.write("TALVO.WRK", "old contents");
  dosrt::Runtime rt({.dir = dir.path()});
  dosrt::Stream* s = rt.open("talvo.wrk", dosrt::Mode::Write);
  ASSERT_NE(s, nullptr);
  s->write("new\n");
  ASSERT_TRUE(rt.close(s));
  EXPECT_EQ(dir.read("TALVO.WRK"), "new\r\n");
  // One entry in the directory: no second file was made beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FileName, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(dosrt::equal_ignoring_case("razbor.TXT", "RAZBOR.txt"));
  EXPECT_FALSE(dosrt::equal_ignoring_case("razbor.txt", "razbor.tx"));
  // The letters 'a' and 'A' fold, but 0xE0 and 0x80 are compared as plain bytes and differ.
  EXPECT_FALSE(dosrt::equal_ignoring_case("a\xE0", "A\x80"));
}

}  // namespace
