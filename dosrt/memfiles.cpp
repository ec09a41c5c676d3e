#include "memfiles.hpp"

#include "filename.hpp"

namespace dosrt {

const std::string* MemoryFiles::get(std::string_view name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

std::string* MemoryFiles::find(std::string_view name) {
  if (const auto it = files_.find(name); it != files_.end()) return &it->second;
  for (auto& [spelling, bytes] : files_)  // in byte order
    if (equal_ignoring_case(spelling, name)) return &bytes;
  return nullptr;
}

std::string& MemoryFiles::create(std::string_view name) {
  std::string* bytes = find(name);
  if (bytes == nullptr) bytes = &files_[std::string(name)];
  bytes->clear();
  return *bytes;
}

}  // namespace dosrt
