// The input of a whole-program fuzz target: one options byte, then the bytes
// of the work files, one after another, parted by a separator line. Fewer
// parts than files means that the files behind the last part do not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzkit {

inline constexpr std::string_view kSeparator = "\n--8<--\n";

struct ProgramInput {
  std::uint8_t options = 0;
  std::vector<std::string_view> files;  // at most the number asked for
};

ProgramInput split_input(const std::uint8_t* data, std::size_t size, std::size_t max_files);

// The inverse, for building seeds.
std::string join_input(std::uint8_t options, const std::vector<std::string>& files);

// Options bits 0-2: the stream window, from one that holds every file of an
// input down to 7 bytes, so that window hand-overs fall in the middle of lines
// and writes.
std::size_t window_of(std::uint8_t options);
// Options bit 3: the input files are named in lower case, the programs open
// them by their upper-case names (or the other way round).
bool lower_case_names(std::uint8_t options);

}  // namespace fuzzkit
