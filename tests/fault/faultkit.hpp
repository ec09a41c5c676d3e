// What the fault tests compare a damaged run with: the files a clean run
// leaves, line by line for a file rewritten in place and as a prefix for a
// file written from its start, and the messages a program may end with.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dosrt/faults.hpp"
#include "testkit.hpp"

namespace faultkit {

using Files = std::map<std::string, std::string>;

// The bytes of the named files in a directory; a missing file is left out.
Files snapshot(const std::filesystem::path& dir, const std::vector<std::string>& names);

// Empty when every line of `actual` (lines cut after each LF of `before`) is
// that line of `before` or of `clean`; otherwise what differs.
std::string lines_before_or_clean(std::string_view before, std::string_view clean, std::string_view actual);

// Empty when `actual` is a beginning of `clean`; otherwise what differs.
std::string prefix_of(std::string_view clean, std::string_view actual);

// The clean run of a program on a copy of `input`: its outcome, its files, and
// every stream operation it took.
struct CleanRun {
  testkit::RunResult result;
  Files files;
  std::vector<dosrt::OpRecord> ops;
};
CleanRun clean_run(const std::filesystem::path& input, testkit::Program program, std::size_t window,
                   const std::vector<std::string>& names);

// A run of a program on a copy of `input` in `dir` in which the n-th stream
// operation fails; `fired` tells that it came to that operation.
struct FaultedRun {
  testkit::RunResult result;
  bool fired = false;
};
FaultedRun faulted_run(const testkit::ScratchDir& dir, const std::filesystem::path& input, testkit::Program program,
                       long n, std::size_t window);

// A work file with its last line end (CR LF) cut off, or replaced by `end`.
std::string with_end(std::string bytes, std::string_view end);
// The first `lines` lines of a work file, their line ends included.
std::string first_lines(const std::string& bytes, int lines);

}  // namespace faultkit
