// A file opened in binary, read and written at byte offsets. The text-mode rules
// of the work files live above it (stream.hpp); nothing here translates bytes,
// so the host's own text mode (Windows has one) never touches the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace dosrt {

enum class Mode { Read, Update, Write };  // "r", "r+", "w"

class RawFile {
 public:
  // nullopt when the file cannot be opened in that mode.
  static std::optional<RawFile> open(const std::filesystem::path& path, Mode mode);

  RawFile(RawFile&& other) noexcept : f_(other.f_) { other.f_ = nullptr; }
  RawFile& operator=(RawFile&& other) noexcept;
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  ~RawFile() { close(); }

  // Reads up to n bytes at offset; `got` is 0 at the end of the file. False on a read error.
  bool read_at(std::int64_t offset, char* data, std::size_t n, std::size_t& got);
  bool write_at(std::int64_t offset, const char* data, std::size_t n);
  std::optional<std::int64_t> size();
  bool close();

 private:
  explicit RawFile(std::FILE* f) : f_(f) {}
  bool seek(std::int64_t offset);
  std::FILE* f_;
};

}  // namespace dosrt
