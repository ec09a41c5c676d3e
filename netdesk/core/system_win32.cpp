// The Windows side of netdesk::system: the CRT's wide file calls (their
// errno is what the messages name), MoveFileExW, the module's own file name
// and the system's random generator. Every path goes in as UTF-16.
#include "netdesk/core/system.hpp"

#include <windows.h>
// After windows.h, which the next one needs.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace netdesk::system {
namespace {

// The errno value of a failed Win32 file call, for the messages the core gives.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

}  // namespace

Written write_new(const std::filesystem::path& file, std::string_view content, bool exclusive, bool durable,
                  bool) {
  const int fd = ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (exclusive ? _O_EXCL : _O_TRUNC),
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) return {false, errno};
  std::size_t done = 0;
  while (done < content.size()) {
    const std::size_t chunk = std::min<std::size_t>(content.size() - done, INT_MAX / 2);
    const int n = ::_write(fd, content.data() + done, static_cast<unsigned>(chunk));
    if (n < 0) {
      const int error = errno;
      ::_close(fd);
      return {true, error};
    }
    done += static_cast<std::size_t>(n);
  }
  if (durable && ::_commit(fd) != 0) {
    const int error = errno;
    ::_close(fd);
    return {true, error};
  }
  return {true, ::_close(fd) == 0 ? 0 : errno};
}

Start read_start(const std::filesystem::path& file, std::size_t size) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE;
    return {missing ? Start::missing : Start::not_opened, errno_of(error), {}};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {Start::not_opened, EISDIR, {}};
  const int fd = ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return {Start::not_opened, errno, {}};
  Start start;
  start.bytes.assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const int n = ::_read(fd, start.bytes.data() + got, static_cast<unsigned>(size - got));
    if (n < 0) {
      const int error = errno;
      ::_close(fd);
      return {Start::not_read, error, {}};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::_close(fd);
  start.bytes.resize(got);
  return start;
}

int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return errno_of(GetLastError());
}

int rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that exists.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return errno_of(GetLastError());
}

int sync_file(const std::filesystem::path& file) {
  const int fd = ::_wopen(file.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return errno;
  const int error = ::_commit(fd) == 0 ? 0 : errno;
  ::_close(fd);
  return error;
}

void remove_quietly(const std::filesystem::path& file) noexcept { DeleteFileW(file.c_str()); }

namespace {

// A reparse point (a junction or a symbolic link, to a folder or a file) is
// removed as itself; only a real folder is entered. A folder is opened for
// listing without following a reparse point, so one put in its place while
// this runs is never entered either.
bool remove_entry(const std::wstring& path, DWORD attributes, int depth) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(path.c_str());
  }
  if (depth > 64) return false;  // deeper than anything a request writes
  bool removed = true;
  WIN32_FIND_DATAW entry;
  HANDLE found = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (found != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      removed = remove_entry(path + L"\\" + name, entry.dwFileAttributes, depth + 1) && removed;
    } while (FindNextFileW(found, &entry));
    FindClose(found);
  }
  return RemoveDirectoryW(path.c_str()) && removed;
}

}  // namespace

bool remove_tree(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return remove_entry(path.wstring(), attributes, 0);
}

std::filesystem::path make_private_folder(std::string_view prefix) {
  // The user's own temporary folder (under the profile, closed to other
  // users); the name from the random generator, made with CreateDirectoryW,
  // which fails rather than take over an existing one.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char bytes[8];
    random_bytes(bytes);
    std::wstring name(prefix.begin(), prefix.end());
    name += L'-';
    for (unsigned char b : bytes) {
      name += L"0123456789abcdef"[b >> 4];
      name += L"0123456789abcdef"[b & 15];
    }
    const std::filesystem::path folder = base / name;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("Не удалось создать временную папку в " + base.string() + " (код Windows " +
                           std::to_string(GetLastError()) + "); проверьте права на неё и место на диске");
}

bool is_disk_full(int host_error) {
  return host_error == ERROR_DISK_FULL || host_error == ERROR_HANDLE_DISK_FULL;
}

Recoded utf8_from_1251(std::string_view bytes) {
  if (bytes.empty()) return {};
  // 0x98 is the one byte the code page leaves without a character.
  if (const std::size_t at = bytes.find('\x98'); at != std::string_view::npos) return {Recoded::bad_byte, at, {}};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return {Recoded::unavailable, 0, {}};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  Recoded out;
  out.text.assign(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.text.data(), m, nullptr, nullptr);
  return out;
}

void random_bytes(std::span<unsigned char> bytes) {
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0)
    throw std::runtime_error("Системный генератор случайных чисел Windows недоступен (BCryptGenRandom: " +
                             std::to_string(status) + ")");
}

std::tm utc_time(std::time_t t) {
  std::tm tm{};
  ::gmtime_s(&tm, &t);
  return tm;
}

bool stderr_is_terminal() { return ::_isatty(::_fileno(stderr)) != 0; }

void die_now() noexcept {
  TerminateProcess(GetCurrentProcess(), 137);
  ::_exit(137);
}

}  // namespace netdesk::system
