/*
 * Finds the directory entry that a name stands for regardless of ASCII case, and converts paths to
 * and from UTF-8. resolve_name() tries the exact spelling first, then feeds the directory's
 * entries to a NameChoice.
 */
#include "filename.hpp"

#include <optional>
#include <string>
#include <system_error>

namespace dosrt {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

void NameChoice::offer(std::string_view entry) {
  if (exact_ || !equal_ignoring_case(entry, name_)) return;
  exact_ = entry == name_;
  // An exact match displaces a pick that sorts lower: for "talvo.wk1", an earlier "TALVO.WK1"
  // gives way.
  if (exact_ || !chosen_ || entry < *chosen_) chosen_ = std::string(entry);
}

std::filesystem::path resolve_name(const std::filesystem::path& dir, std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path exact = dir / fs::path(std::string(name));
  std::error_code ec;
  // The exact name is looked up first: a directory of many files is not read for it.
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;

  NameChoice choice(name);
  // An empty dir is read as the current directory; an error ends the loop, leaving whatever was
  // chosen so far.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec))
    choice.offer(it->path().filename().string());
  return choice.chosen() ? dir / *choice.chosen() : exact;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
  // The char8_t string tells the path constructor that its input is UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace dosrt
