// One run of a child program: its exit code, its output in the encoding the
// caller names, its working folder, and a program that cannot be started.
#include <gtest/gtest.h>

#include "netdesk/calc/process.hpp"
#include "testkit.hpp"

namespace {

using netdesk::calc::OutputEncoding;

TEST(ChildProcess, ExitCodeOutputAndFolder) {
  testkit::ScratchDir dir;
  const struct {
    const char* what;
    std::string script;
    OutputEncoding encoding;
    int code;
    std::string output;
  } cases[] = {
      {"CP866 made UTF-8", "printf '\\240\\341\\342'", OutputEncoding::cp866, 0, "аст"},
      {"UTF-8 kept", "printf 'кПа'", OutputEncoding::utf8, 0, "кПа"},
      {"both streams", "echo out; echo err >&2", OutputEncoding::utf8, 0, "out\nerr\n"},
      {"its exit code", "exit 6", OutputEncoding::cp866, 6, ""},
      {"in the folder given", "pwd", OutputEncoding::utf8, 0, dir.path().string() + "\n"},
      {"no input", "cat", OutputEncoding::utf8, 0, ""},
  };
  for (const auto& c : cases) {
    const netdesk::calc::ChildRun run = netdesk::calc::run_program("/bin/sh", {"-c", c.script}, dir.path(), c.encoding);
    EXPECT_EQ(run.exit_code, c.code) << c.what;
    EXPECT_EQ(run.output, c.output) << c.what;
  }
  // a program that does not end normally, and one that is not there
  EXPECT_EQ(netdesk::calc::run_program("/bin/sh", {"-c", "kill -9 $$"}, dir.path(), OutputEncoding::utf8).exit_code, -1);
  EXPECT_EQ(netdesk::calc::run_program(dir / "missing", {}, dir.path(), OutputEncoding::utf8).exit_code, 127);
}

}  // namespace
