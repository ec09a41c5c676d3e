// The lines of a work file, each ended by CR LF, and what a reader of a
// whole file gives back.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace workfiles {

// What a reader made of a file: the value, or the line (from 1) and why not.
template <typename T>
struct Parsed {
  std::optional<T> value;
  std::size_t line = 0;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// The lines of a text file, each ended by CR LF (the last too), as views into
// `bytes`; nullopt when a line end is missing or a CR stands alone.
std::optional<std::vector<std::string_view>> crlf_lines(std::string_view bytes);
// The lines with CR LF behind each.
std::string crlf_file(std::span<const std::string> lines);

}  // namespace workfiles
