/*
 * Looks up, matches and empties files held in a map, with the name rules of NameChoice.
 */
#include "memfiles.hpp"

#include "filename.hpp"

namespace dosrt {

const std::string* MemoryFiles::get(std::string_view name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

std::string* MemoryFiles::find(std::string_view name) {
  NameChoice choice(name);
  for (const auto& entry : files_) choice.offer(entry.first);
  if (!choice.chosen()) return nullptr;
  return &files_.find(*choice.chosen())->second;
}

std::string& MemoryFiles::create(std::string_view name) {
  std::string* bytes = find(name);
  // References to map elements survive later insertions, so the one returned stays good until its
  // entry is erased.
  if (bytes == nullptr) bytes = &files_[std::string(name)];
  bytes->clear();
  return *bytes;
}

}  // namespace dosrt
