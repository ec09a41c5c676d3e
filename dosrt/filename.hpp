// File names in the work directory, matched without regard to case: the old
// programs ran on a file system that did not distinguish "TALVO.WK1" from
// "talvo.wk1", and work directories hold both spellings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dosrt {

bool equal_ignoring_case(std::string_view a, std::string_view b);

// Which of the names a directory holds a program opening `name` takes: the
// exact name when it is there; otherwise, of the names that differ from it
// only in ASCII case, the one that sorts first byte by byte ("TALVO.WK1"
// before "talvo.wk1"). Every name is offered once, in any order.
class NameChoice {
 public:
  explicit NameChoice(std::string_view name) : name_(name) {}
  void offer(std::string_view entry);
  // The name taken; nullopt when none matched.
  const std::optional<std::string>& chosen() const { return chosen_; }

 private:
  std::string_view name_;
  std::optional<std::string> chosen_;
  bool exact_ = false;
};

// The path of `name` in `dir`: the entry NameChoice takes, otherwise
// dir/name, the path a new file gets.
std::filesystem::path resolve_name(const std::filesystem::path& dir, std::string_view name);

// Paths from and to UTF-8 text, the same on every host (on Windows a narrow
// string would otherwise go through the ANSI code page).
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace dosrt
