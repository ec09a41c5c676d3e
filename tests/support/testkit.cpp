/*
 * Gives tests byte-exact files, throwaway directories and program runs inside the test process. A
 * test makes a ScratchDir, writes its input there, passes the path to run_in and compares the
 * captured result or the files left behind; the directory must outlive the run.
 */
#include "testkit.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testkit {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Input that already has CR LF would come out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::filesystem::path source_dir() { return TALVO_SOURCE_DIR; }

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("talvo-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    // False means the name is taken, so another is tried; other errors throw.
    if (std::filesystem::create_directory(path_)) return;
  }
}

ScratchDir::~ScratchDir() {
  // A destructor must not throw, so a failed removal is ignored.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Subdirectories are skipped, and copy_file throws when a name already exists here.
void ScratchDir::copy_from(const std::filesystem::path& dir) const {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), path_ / entry.path().filename());
}

RunResult run_in(const std::filesystem::path& dir, Program program, dosrt::FaultPlan* faults,
                 std::size_t window) {
  RunResult result;
  dosrt::Runtime rt({.dir = dir,
                     .out = [&result](std::string_view b) { result.out.append(b); },
                     .err = [&result](std::string_view b) { result.err.append(b); },
                     .faults = faults,
                     .window = window});
  result.code = program(rt);
  return result;
}

}  // namespace testkit
