// The arguments the utilities read: help and version only.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "dosrt/cmdline.hpp"

namespace {

using dosrt::Request;

TEST(CommandLine, OnlyHelpAndVersionAreRead) {
  struct Case {
    std::vector<std::string_view> args;
    Request want;
  };
  const std::vector<Case> cases = {
      {{}, Request::Run},
      {{"x"}, Request::Run},                  // a batch file's argument, ignored as before
      {{"-help", "/h", "--Help", "help", "-?", "/?x", ""}, Request::Run},
      {{"--help"}, Request::Help},
      {{"-h"}, Request::Help},
      {{"/?"}, Request::Help},
      {{"--version"}, Request::Version},
      {{"x", "--version", "--help"}, Request::Version},  // the first request counts
      {{"-h", "--version"}, Request::Help},
  };
  for (const Case& c : cases) EXPECT_EQ(dosrt::requested(c.args), c.want) << c.args.size();
}

}  // namespace
