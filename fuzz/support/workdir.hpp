// The scratch work directory of a fuzz process: made once, emptied before
// every input, removed when the process ends. In memory-backed storage when
// the machine has it, since every input writes and reads a few small files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzkit {

class WorkDir {
 public:
  explicit WorkDir(std::string_view tag);
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir();

  const std::filesystem::path& path() const { return path_; }
  // Removes every entry.
  void reset() const;
  void write(std::string_view name, std::string_view bytes) const;
  // The bytes of a file; nullopt when there is no such file.
  std::optional<std::string> read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace fuzzkit
