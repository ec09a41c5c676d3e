// The run: console text mode, the exit that flushes and closes every stream.
#include <gtest/gtest.h>

#include "dosrt/runtime.hpp"
#include "testkit.hpp"

namespace {

TEST(Runtime, ExitFlushesEveryStreamAndUnwindsToRun) {
  testkit::ScratchDir dir;
  // Declared before the runtime, whose output functions hold references to them, so that they are
  // destroyed after it.
  std::string out, err;
  dosrt::Runtime rt({.dir = dir.path(),
                     .out = [&out](std::string_view b) { out.append(b); },
                     .err = [&err](std::string_view b) { err.append(b); }});
  const int code = rt.run([&rt]() -> int {
    rt.open("a", dosrt::Mode::Write)->write("kept\n");
    rt.print_out("to out\n");
    rt.print_err("to err\nno end");
    // Does not return, which is why a lambda that promises an int can end here. The 42 becomes the
    // result of run().
    rt.exit(42);
  });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(dir.read("a"), "kept\r\n");
  EXPECT_EQ(out, "to out\r\n");
  EXPECT_EQ(err, "to err\r\nno end");
  // Leaving run() has already closed "a", so nothing is left to close.
  EXPECT_EQ(rt.close_all().closed, 0);
}

TEST(Runtime, CloseAllCountsAndNamesTheFailures) {
  testkit::ScratchDir dir;
  // Every write to this device fails as if the disk were full. The link gives it a name inside the
  // directory.
  std::filesystem::create_symlink("/dev/full", dir / "full.wrk");
  dosrt::Runtime rt({.dir = dir.path()});
  dir.write("in", "x");
  rt.open("in", dosrt::Mode::Read);
  rt.open("full.wrk", dosrt::Mode::Write)->write("lost\n");
  rt.open("ok.wrk", dosrt::Mode::Write)->write("fine\n");
  const auto result = rt.close_all();
  // A stream whose close fails still counts as closed, and its failure does not keep the others
  // from being closed.
  EXPECT_EQ(result.closed, 3);
  EXPECT_EQ(result.failed, std::vector<std::string>{"full.wrk"});
  EXPECT_EQ(dir.read("ok.wrk"), "fine\r\n");
}

TEST(Runtime, MemoryFilesOpenAsADirectoryWould) {
  dosrt::MemoryFiles files;
  files.put("talvo.wk1", "ab\r\ncd");
  files.put("TALVO.WRK", "old");
  dosrt::Runtime rt({.memory = &files});
  EXPECT_EQ(rt.open("missing", dosrt::Mode::Read), nullptr);
  EXPECT_EQ(rt.open("missing", dosrt::Mode::Update), nullptr);
  dosrt::Stream* in = rt.open("TALVO.WK1", dosrt::Mode::Update);
  ASSERT_NE(in, nullptr);
  char buf[16];
  EXPECT_EQ(in->gets(buf, sizeof buf), "ab\n");
  // The file holds 6 bytes, so bytes 6 to 9 become the hole and the 'z' at 10 makes it 11 long.
  ASSERT_TRUE(in->seek(10, dosrt::Whence::Set));
  ASSERT_TRUE(in->write("z"));  // past the end: the hole reads as zeros
  dosrt::Stream* out = rt.open("talvo.wrk", dosrt::Mode::Write);
  ASSERT_TRUE(out->write("new\n"));
  EXPECT_EQ(rt.close_all().failed.size(), 0U);
  EXPECT_EQ(*files.get("talvo.wk1"), std::string("ab\r\ncd\0\0\0\0z", 11));
  EXPECT_EQ(*files.get("TALVO.WRK"), "new\r\n");
  // get() wants the exact spelling, unlike open(): the write went into the entry already there and
  // added none.
  EXPECT_EQ(files.get("talvo.wrk"), nullptr);
}

}  // namespace
