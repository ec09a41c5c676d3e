// Work files held in memory instead of in a directory. A fuzzer runs a program
// on a handful of small files hundreds of thousands of times, and the file
// system's cost would outweigh the program's; everything above the raw file
// (text mode, windows, names matched without regard to case) is the same.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace dosrt {

class MemoryFiles {
 public:
  void clear() { files_.clear(); }
  void put(std::string_view name, std::string_view bytes) { files_[std::string(name)] = std::string(bytes); }
  // The file of exactly this name; nullptr when there is none.
  const std::string* get(std::string_view name) const;
  // The file `name` opens, matched as in a directory: the exact name, else the
  // first spelling in byte order that differs only in case; nullptr when none.
  std::string* find(std::string_view name);
  // The file that opening `name` for writing leaves: found as above or made,
  // and emptied.
  std::string& create(std::string_view name);

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace dosrt
