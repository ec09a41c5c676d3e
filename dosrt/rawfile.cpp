/*
 * Moves bytes at given offsets to and from one of two backings, a host FILE or a string owned
 * elsewhere; mem_ is tested first and decides which. The platform helpers share their names and
 * signatures, so the member functions are written once for both hosts. Each transfer carries its
 * own offset, so the caller keeps the position and reads and writes may mix freely. After close()
 * or a move away both pointers are null, and reads, writes and size() fail.
 */
#include "rawfile.hpp"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

namespace dosrt {

namespace {

#ifdef _WIN32
std::FILE* open_file(const std::filesystem::path& path, Mode mode) {
  // Indexed by the value of Mode, so the order must match Read, Update, Write. Only the last
  // creates a missing file, and it empties an existing one.
  static constexpr const wchar_t* kModes[] = {L"rb", L"r+b", L"wb"};
  return _wfopen(path.c_str(), kModes[static_cast<int>(mode)]);
}
int seek_file(std::FILE* f, std::int64_t offset, int whence) { return _fseeki64(f, offset, whence); }
std::int64_t tell_file(std::FILE* f) { return _ftelli64(f); }

bool read_file_at(std::FILE* f, std::int64_t offset, char* data, std::size_t n, std::size_t& got) {
  // The seek also meets the C rule that an update stream be repositioned between a read and a
  // write.
  if (seek_file(f, offset, SEEK_SET) != 0) return false;
  got = std::fread(data, 1, n, f);
  // A short count alone is the end of the file and succeeds; only ferror makes it a failure.
  if (got < n && std::ferror(f)) {
    std::clearerr(f);
    got = 0;
    return false;
  }
  return true;
}

bool write_file_at(std::FILE* f, std::int64_t offset, const char* data, std::size_t n) {
  if (seek_file(f, offset, SEEK_SET) != 0) return false;
  if (std::fwrite(data, 1, n, f) != n) {
    std::clearerr(f);
    return false;
  }
  return true;
}
#else
std::FILE* open_file(const std::filesystem::path& path, Mode mode) {
  static constexpr const char* kModes[] = {"rb", "r+b", "wb"};
  return std::fopen(path.c_str(), kModes[static_cast<int>(mode)]);
}
int seek_file(std::FILE* f, std::int64_t offset, int whence) {
  return fseeko(f, static_cast<off_t>(offset), whence);
}
std::int64_t tell_file(std::FILE* f) { return ftello(f); }

// A window is read and written at its offset in one call, not a seek and a
// call: the FILE is unbuffered, so nothing of it is held there. As fread and
// fwrite: until all is done, the end of the file or an error, a call that a
// signal interrupted taken again.
bool read_file_at(std::FILE* f, std::int64_t offset, char* data, std::size_t n, std::size_t& got) {
  const int fd = fileno(f);
  got = 0;
  while (got < n) {
    // With n 4096 and a first call giving 1000, the next asks for 3096 bytes at offset + 1000.
    const ssize_t k = ::pread(fd, data + got, n - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (k == 0) break;
    if (k < 0) {
      if (errno == EINTR) continue;
      got = 0;
      return false;
    }
    got += static_cast<std::size_t>(k);
  }
  return true;
}

bool write_file_at(std::FILE* f, std::int64_t offset, const char* data, std::size_t n) {
  const int fd = fileno(f);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t k =
        ::pwrite(fd, data + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (k < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (k <= 0) return false;
    done += static_cast<std::size_t>(k);
  }
  return true;
}
#endif

}  // namespace

std::optional<RawFile> RawFile::open(const std::filesystem::path& path, Mode mode) {
  std::FILE* f = open_file(path, mode);
  if (f == nullptr) return std::nullopt;
  // The stream layer buffers in large windows itself.
  std::setvbuf(f, nullptr, _IONBF, 0);
  return RawFile(f);
}

RawFile& RawFile::operator=(RawFile&& other) noexcept {
  // Without this test a self-move would close the file and lose it.
  if (this != &other) {
    close();
    f_ = other.f_;
    mem_ = other.mem_;
    other.f_ = nullptr;
    other.mem_ = nullptr;
  }
  return *this;
}

bool RawFile::read_at(std::int64_t offset, char* data, std::size_t n, std::size_t& got) {
  got = 0;
  if (mem_ != nullptr) {
    const auto at = static_cast<std::size_t>(offset);
    // Of 10 bytes, a read of 4 at 8 gives 2; at 10 or beyond, got stays 0 and the read succeeds.
    if (at < mem_->size()) got = mem_->copy(data, n, at);
    return true;
  }
  return f_ != nullptr && read_file_at(f_, offset, data, n, got);
}

bool RawFile::write_at(std::int64_t offset, const char* data, std::size_t n) {
  if (mem_ != nullptr) {
    const auto at = static_cast<std::size_t>(offset);
    if (mem_->size() < at + n) mem_->resize(at + n, '\0');  // a hole reads as zeros, as on disk
    mem_->replace(at, n, data, n);
    return true;
  }
  return f_ != nullptr && write_file_at(f_, offset, data, n);
}

std::optional<std::int64_t> RawFile::size() {
  if (mem_ != nullptr) return static_cast<std::int64_t>(mem_->size());
  if (f_ == nullptr || seek_file(f_, 0, SEEK_END) != 0) return std::nullopt;
  const std::int64_t end = tell_file(f_);
  if (end < 0) return std::nullopt;
  return end;
}

bool RawFile::close() {
  mem_ = nullptr;
  if (f_ == nullptr) return true;
  const bool ok = std::fclose(f_) == 0;
  // Cleared even when fclose fails, since the FILE may not be used again either way.
  f_ = nullptr;
  return ok;
}

}  // namespace dosrt
