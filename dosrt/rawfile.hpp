// A file opened in binary, read and written at byte offsets: a file of the
// host, or the bytes of a file held in memory (memfiles.hpp). The text-mode rules
// of the work files live above it (stream.hpp); nothing here translates bytes,
// so the host's own text mode (Windows has one) never touches the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace dosrt {

enum class Mode { Read, Update, Write };  // "r", "r+", "w"

class RawFile {
 public:
  // nullopt when the file cannot be opened in that mode.
  static std::optional<RawFile> open(const std::filesystem::path& path, Mode mode);
  // A file whose bytes are `bytes`, which must outlive it.
  static RawFile in_memory(std::string& bytes) { return RawFile(&bytes); }

  RawFile(RawFile&& other) noexcept : f_(other.f_), mem_(other.mem_) {
    other.f_ = nullptr;
    other.mem_ = nullptr;
  }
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
  explicit RawFile(std::string* bytes) : f_(nullptr), mem_(bytes) {}
  std::FILE* f_;
  std::string* mem_ = nullptr;
};

}  // namespace dosrt
