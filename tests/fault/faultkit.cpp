/*
 * Runs a program on a copy of its input, either undisturbed or with one chosen stream operation
 * failing, and compares the files left behind. The clean run's operation log gives the range of
 * numbers to pass to the faulted runs, so both need the same input and window. Comparisons return
 * an empty string for a match and a description otherwise.
 */
#include "faultkit.hpp"

namespace faultkit {

Files snapshot(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  Files files;
  for (const auto& name : names)
    if (std::filesystem::is_regular_file(dir / name)) files[name] = testkit::read_file(dir / name);
  return files;
}

std::string lines_before_or_clean(std::string_view before, std::string_view clean, std::string_view actual) {
  // Equal lengths let one pair of offsets cut all three texts: with "ab\ncd" as `before`, the
  // pieces start at 0 and 3.
  if (actual.size() != before.size() || clean.size() != before.size())
    return "length " + std::to_string(actual.size()) + ", was " + std::to_string(before.size());
  std::size_t start = 0;
  for (std::size_t line = 1; start < before.size(); ++line) {
    const std::size_t lf = before.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? before.size() : lf + 1;
    const auto piece = [&](std::string_view s) { return s.substr(start, end - start); };
    if (piece(actual) != piece(before) && piece(actual) != piece(clean))
      return "line " + std::to_string(line) +
             " is neither as before nor as a clean run leaves it: " + std::string(piece(actual));
    start = end;
  }
  return {};
}

std::string prefix_of(std::string_view clean, std::string_view actual) {
  // substr stops at the end of `clean`, so a longer `actual` compares unequal, while an empty one
  // matches.
  if (clean.substr(0, actual.size()) == actual) return {};
  return "not a beginning of the clean run's file: " + std::string(actual);
}

CleanRun clean_run(const std::filesystem::path& input, testkit::Program program, std::size_t window,
                   const std::vector<std::string>& names) {
  testkit::ScratchDir dir;
  dir.copy_from(input);
  dosrt::FaultPlan counter;
  CleanRun clean;
  clean.result = testkit::run_in(dir.path(), program, &counter, window);
  clean.files = snapshot(dir.path(), names);
  clean.ops = counter.log();
  return clean;
}

FaultedRun faulted_run(const testkit::ScratchDir& dir, const std::filesystem::path& input, testkit::Program program,
                       long n, std::size_t window) {
  // The caller owns the directory and can inspect its files after the return.
  dir.copy_from(input);
  dosrt::FaultPlan plan(n);
  FaultedRun run;
  run.result = testkit::run_in(dir.path(), program, &plan, window);
  run.fired = plan.fired();
  return run;
}

std::string with_end(std::string bytes, std::string_view end) {
  bytes.resize(bytes.size() - 2);
  return bytes + std::string(end);
}

std::string first_lines(const std::string& bytes, int lines) {
  std::size_t at = 0;
  // Each search starts just past the previous CR LF: for "a\r\nbc\r\n", `at` goes 0, 3, 7.
  for (int k = 0; k < lines; ++k) at = bytes.find("\r\n", at) + 2;
  return bytes.substr(0, at);
}

}  // namespace faultkit
