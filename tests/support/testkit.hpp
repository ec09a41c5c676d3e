// Helpers shared by the test suites: scratch work directories, whole-file
// reads and writes, and in-process runs of a program with captured output.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "dosrt/faults.hpp"
#include "dosrt/runtime.hpp"
#include "dosrt/stream.hpp"

namespace testkit {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Text with LF line ends turned into CR LF, as the work files hold them.
std::string crlf(std::string_view text);

// The directory of the committed fixtures and examples.
std::filesystem::path source_dir();

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }
  void write(std::string_view name, std::string_view bytes) const { write_file(*this / name, bytes); }
  std::string read(std::string_view name) const { return read_file(*this / name); }
  bool exists(std::string_view name) const { return std::filesystem::exists(*this / name); }
  // Copies every file of a directory in.
  void copy_from(const std::filesystem::path& dir) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int code = -1;
  std::string out;  // bytes on standard output
  std::string err;  // bytes on standard error
};

using Program = int (*)(dosrt::Runtime&);

RunResult run_in(const std::filesystem::path& dir, Program program, dosrt::FaultPlan* faults = nullptr,
                 std::size_t window = dosrt::kDefaultWindow);

}  // namespace testkit
