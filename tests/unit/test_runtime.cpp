// The run: console text mode, the exit that flushes and closes every stream.
#include <gtest/gtest.h>

#include "dosrt/runtime.hpp"
#include "testkit.hpp"

namespace {

TEST(Runtime, ExitFlushesEveryStreamAndUnwindsToRun) {
  testkit::ScratchDir dir;
  std::string out, err;
  dosrt::Runtime rt({.dir = dir.path(),
                     .out = [&out](std::string_view b) { out.append(b); },
                     .err = [&err](std::string_view b) { err.append(b); }});
  const int code = rt.run([&rt]() -> int {
    rt.open("a", dosrt::Mode::Write)->write("kept\n");
    rt.print_out("to out\n");
    rt.print_err("to err\nno end");
    // Leaves the lambda by unwinding to run, which returns the 42; that is why the lambda needs no
    // return statement.
    rt.exit(42);
  });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(dir.read("a"), "kept\r\n");
  EXPECT_EQ(out, "to out\r\n");
  EXPECT_EQ(err, "to err\r\nno end");
  // The exit has already closed "a", so nothing is left to count.
  EXPECT_EQ(rt.close_all().closed, 0);
}

TEST(Runtime, CloseAllCountsAndNamesTheFailures) {
  testkit::ScratchDir dir;
  // On Linux a write to /dev/full fails for lack of space, which makes one stream of the three
  // fail.
  std::filesystem::create_symlink("/dev/full", dir / "full.wrk");
  dosrt::Runtime rt({.dir = dir.path()});
  dir.write("in", "x");
  rt.open("in", dosrt::Mode::Read);
  rt.open("full.wrk", dosrt::Mode::Write)->write("lost\n");
  rt.open("ok.wrk", dosrt::Mode::Write)->write("fine\n");
  const auto result = rt.close_all();
  // The stream that failed is counted as closed too, as is the one opened for reading.
  EXPECT_EQ(result.closed, 3);
  EXPECT_EQ(result.failed, std::vector<std::string>{"full.wrk"});
  EXPECT_EQ(dir.read("ok.wrk"), "fine\r\n");
}

}  // namespace
