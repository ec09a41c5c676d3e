// The work files of a fuzz process, held in memory: every input is a handful
// of small files, run through a program once or twice, and a real directory's
// system calls would cost far more than the run. Emptied before every input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dosrt/memfiles.hpp"

namespace fuzzkit {

class WorkDir {
 public:
  WorkDir() = default;
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // What a program's runtime opens its files in.
  dosrt::MemoryFiles& files() const { return files_; }
  // Removes every file.
  void reset() const { files_.clear(); }
  void write(std::string_view name, std::string_view bytes) const { files_.put(name, bytes); }
  // The bytes of a file; nullopt when there is no such file.
  std::optional<std::string> read(std::string_view name) const;

 private:
  mutable dosrt::MemoryFiles files_;
};

}  // namespace fuzzkit
