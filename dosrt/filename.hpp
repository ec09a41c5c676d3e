// File names in the work directory, matched without regard to case: the old
// programs ran on a file system that did not distinguish "TALVO.WK1" from
// "talvo.wk1", and work directories hold both spellings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dosrt {

bool equal_ignoring_case(std::string_view a, std::string_view b);

// The path of `name` in `dir`: the exact name when such an entry exists;
// otherwise the entry whose name differs only in ASCII case (of several, the
// one that sorts first byte by byte, so "TALVO.WK1" before "talvo.wk1");
// otherwise dir/name, the path a new file gets.
std::filesystem::path resolve_name(const std::filesystem::path& dir, std::string_view name);

// Paths from and to UTF-8 text, the same on every host (on Windows a narrow
// string would otherwise go through the ANSI code page).
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace dosrt
