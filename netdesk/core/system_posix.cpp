// The POSIX side of netdesk::system: open/write/fsync, rename, mkdtemp,
// /proc/self/exe, getrandom.
#include "netdesk/core/system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace netdesk::system {
namespace {

// Removes `name` in the open folder `dir` with all it holds. Every folder
// is opened relative to its parent without following a link, so a link
// planted anywhere inside, even while this runs, is removed as a link and
// what it points to is never touched.
bool remove_tree_at(int dir, const char* name, int depth = 0) {
  // O_DIRECTORY with O_NOFOLLOW makes the open itself the test of what the name is: it fails for a
  // plain file and for a link, even one to a folder. A folder that cannot be opened also lands
  // below, where unlinkat without AT_REMOVEDIR refuses it and the result is false.
  int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ::unlinkat(dir, name, 0) == 0;  // a file or a link
  // Each level keeps a descriptor open while its children are removed, so depth is bounded. The
  // top folder is depth 0; a folder at depth 65 is left in place and makes the whole result false.
  if (depth > 64) {  // deeper than anything a request writes
    ::close(fd);
    return false;
  }
  // On success the stream owns fd and closedir closes it; only the failure branch closes it by
  // hand.
  DIR* entries = ::fdopendir(fd);
  if (!entries) {
    ::close(fd);
    return false;
  }
  bool removed = true;
  while (dirent* entry = ::readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The recursive call stands left of && so that it runs even after an earlier failure: one
    // entry that cannot go does not keep its siblings.
    removed = remove_tree_at(::dirfd(entries), entry->d_name, depth + 1) && removed;
  }
  ::closedir(entries);
  // AT_REMOVEDIR takes only an empty folder, so this comes after the entries.
  return ::unlinkat(dir, name, AT_REMOVEDIR) == 0 && removed;
}

}  // namespace

Written write_new(const std::filesystem::path& file, std::string_view content, bool exclusive, bool durable,
                  bool owner_only) {
  // O_NOFOLLOW: an exclusive creation never goes through a symlink (O_EXCL
  // already refuses one), and neither does a truncation.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC,
                        owner_only ? 0600 : 0644);
  if (fd < 0) return {false, errno};
  std::size_t done = 0;
  // write may take only part of the data, so each pass resumes at `done`. Empty content skips the
  // loop and leaves an empty file.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is copied before close, which may overwrite it. The partly written file stays;
      // `opened` being true tells the caller so.
      const int error = errno;
      ::close(fd);
      return {true, error};
    }
    done += static_cast<std::size_t>(n);
  }
  if (durable && ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return {true, error};
  }
  // close can be the first call to report a failed write, so its result counts too.
  return {true, ::close(fd) == 0 ? 0 : errno};
}

Start read_start(const std::filesystem::path& file, std::size_t size) {
  Start start;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    start.error = errno;
    // ENOTDIR means a file stands where the path needs a folder, so nothing can exist under that
    // name.
    start.failed = errno == ENOENT || errno == ENOTDIR ? Start::missing : Start::not_opened;
    return start;
  }
  // Checked by hand because a read-only open of a folder succeeds. stat follows links, so a link
  // to a folder is refused as well.
  if (S_ISDIR(info.st_mode)) return {Start::not_opened, EISDIR, {}};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {Start::not_opened, errno, {}};
  start.bytes.assign(size, '\0');
  const ssize_t got = ::pread(fd, start.bytes.data(), size, 0);
  const int error = errno;
  ::close(fd);
  if (got < 0) return {Start::not_read, error, {}};
  // Cuts the zero padding: a 10-byte file asked for 16 bytes gives 10.
  start.bytes.resize(static_cast<std::size_t>(got));
  return start;
}

int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  int error = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
  if (error == EINVAL) {
    // A file system that cannot refuse in the rename itself: looked at first.
    std::error_code ec;
    // symlink_status does not follow a link, so even a dangling one counts as a taken name.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return EEXIST;
    error = std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  return error;
}

int sync_file(const std::filesystem::path& file) {
  // fsync works on the file, not on this descriptor's own writes, so a read-only open is enough to
  // flush what was written earlier through another.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

void remove_quietly(const std::filesystem::path& file) noexcept { ::unlink(file.c_str()); }

bool remove_tree(const std::filesystem::path& path) {
  int parent = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  bool removed = remove_tree_at(parent, path.filename().c_str());
  ::close(parent);
  return removed;
}


std::filesystem::path make_private_folder(std::string_view prefix) {
  // mkdtemp replaces the six X in place, so the buffer must be writable and afterwards holds the
  // real name.
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Не удалось создать временную папку в " + std::filesystem::temp_directory_path().string() + ": " + std::strerror(errno) + "; проверьте права на неё и место на диске");
  return pattern;
}

bool is_disk_full(int host_error) { return host_error == ENOSPC || host_error == EDQUOT; }

Recoded utf8_from_1251(std::string_view bytes) {
  std::unique_ptr<void, int (*)(iconv_t)> cd(iconv_open("UTF-8", "WINDOWS-1251"), iconv_close);
  if (cd.get() == reinterpret_cast<iconv_t>(-1)) return {Recoded::unavailable, 0, {}};
  Recoded out;
  // Three bytes per input byte is the most this code page needs (№ takes three, Cyrillic letters
  // two), so the output cannot run out of room.
  out.text.assign(bytes.size() * 3, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size(), out_left = out.text.size();
  char* to = out.text.data();
  // iconv stops at the byte it cannot convert and in_left still counts it: with 10 bytes given and
  // 4 left, the offset is 6.
  if (iconv(cd.get(), &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1))
    return {Recoded::bad_byte, bytes.size() - in_left, {}};
  out.text.resize(out.text.size() - out_left);
  return out;
}

void random_bytes(std::span<unsigned char> bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    // A large request may be filled in part or interrupted by a signal, so the loop asks for the
    // rest.
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("Системный генератор случайных чисел недоступен (getrandom: ") +
                               std::strerror(errno) + ")");
    }
    got += static_cast<std::size_t>(n);
  }
}

std::tm utc_time(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return tm;
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

// SIGKILL cannot be caught, so no destructor, exit handler or stream flush runs.
void die_now() noexcept {
  std::raise(SIGKILL);
  ::_exit(137);
}

}  // namespace netdesk::system
