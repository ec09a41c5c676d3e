// One run of another program of the complex as a child process: its
// arguments, its working folder, its exit code and everything it printed.
// What differs by platform lives in process_<platform>.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace netdesk::calc {

// How the program writes its messages: the utilities of the old system in
// CP866, the new programs in UTF-8.
enum class OutputEncoding { cp866, utf8 };

// What one run of a program gave: its exit code (−1: it could not be
// started or did not end normally) and its output, both streams, as UTF-8.
struct ChildRun {
  int exit_code = -1;
  std::string output;
};

// Runs `program` with `args` in `dir`, its input empty, and waits for it.
ChildRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, OutputEncoding encoding);

// The file of the complex's program `name` in `folder` (name.exe on Windows),
// and whether it is there to be started.
std::filesystem::path program_file(const std::filesystem::path& folder, const std::string& name);
bool can_start(const std::filesystem::path& program);

// The folder of the programs of the complex: the one netdesk's executable
// lies in. Empty when it cannot be told.
std::filesystem::path programs_folder();

}  // namespace netdesk::calc
