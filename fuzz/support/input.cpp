#include "input.hpp"

#include <array>

namespace fuzzkit {

ProgramInput split_input(const std::uint8_t* data, std::size_t size, std::size_t max_files) {
  ProgramInput in;
  if (size == 0) return in;
  in.options = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (in.files.size() + 1 < max_files) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    in.files.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  if (max_files > 0) in.files.push_back(rest);
  return in;
}

std::string join_input(std::uint8_t options, const std::vector<std::string>& files) {
  std::string out(1, static_cast<char>(options));
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (k > 0) out += kSeparator;
    out += files[k];
  }
  return out;
}

std::size_t window_of(std::uint8_t options) {
  // 16 KiB holds every file an input of at most 8 KiB can make, as the much
  // larger default window does, without allocating it for each of the run's
  // streams. Below 7 bytes every byte costs a system call and the runs get
  // slow, while 7 already parts every column write and most lines.
  static constexpr std::array<std::size_t, 8> kWindows = {16384, 16384, 4096, 512, 131, 64, 16, 7};
  return kWindows[options & 7U];
}

bool lower_case_names(std::uint8_t options) { return (options & 8U) != 0; }

}  // namespace fuzzkit
