// The run of one program: its work directory, its open streams, its console and
// its exit. A program is a function of a Runtime that returns its exit code; a
// fatal failure calls exit(), which flushes and closes every open stream as the
// old runtime's standard exit did and unwinds to run(). Nothing here ends the
// process, so tests and fuzzers can run a program in-process many times.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "faults.hpp"
#include "memfiles.hpp"
#include "stream.hpp"

namespace dosrt {

// Receives the bytes a program prints, already in text mode (LF as CR LF).
using Sink = std::function<void(std::string_view)>;

struct RunOptions {
  std::filesystem::path dir = ".";
  Sink out{};  // standard output; nothing is printed when empty
  Sink err{};  // standard error
  FaultPlan* faults = nullptr;
  std::size_t window = kDefaultWindow;
  MemoryFiles* memory = nullptr;  // when set, the files live here instead of in dir
};

// Thrown by Runtime::exit and caught by Runtime::run only.
struct ExitRequest {
  int code;
};

struct CloseAllResult {
  int closed = 0;
  std::vector<std::string> failed;  // names of the streams whose data did not all reach the file
};

class Runtime {
 public:
  explicit Runtime(RunOptions options);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Opens `name` in the work directory, matched without regard to case; nullptr
  // when it cannot be opened. The stream belongs to the runtime until closed.
  Stream* open(std::string_view name, Mode mode);
  // Closes one stream; false when data written to it did not all reach the file.
  bool close(Stream* stream);
  // Closes every stream still open, in the order they were opened.
  CloseAllResult close_all();

  void print_out(std::string_view text);
  void print_err(std::string_view text);

  // Flushes and closes every open stream, then ends the run with `code`.
  [[noreturn]] void exit(int code);

  // Runs a program body and returns its exit code, or the code given to exit().
  int run(const std::function<int()>& body);

  const std::filesystem::path& dir() const { return options_.dir; }

 private:
  RunOptions options_;
  std::vector<std::unique_ptr<Stream>> streams_;
};

// For a program's main(): sinks on the process's own standard output and error,
// in binary so that no host text mode adds to the bytes.
Sink stdout_sink();
Sink stderr_sink();

}  // namespace dosrt
