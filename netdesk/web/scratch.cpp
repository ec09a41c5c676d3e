#include "netdesk/web/scratch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <regex>

#include "netdesk/web/security.hpp"

namespace netdesk::web {
namespace {

// Removes `name` in the open folder `dir` with all it holds. Every folder
// is opened relative to its parent without following a link, so a link
// planted anywhere inside, even while this runs, is removed as a link and
// what it points to is never touched.
bool remove_tree(int dir, const char* name, int depth = 0) {
  int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ::unlinkat(dir, name, 0) == 0;  // a file or a link
  if (depth > 64) {  // deeper than anything a request writes
    ::close(fd);
    return false;
  }
  DIR* entries = ::fdopendir(fd);
  if (!entries) {
    ::close(fd);
    return false;
  }
  bool removed = true;
  while (dirent* entry = ::readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    removed = remove_tree(::dirfd(entries), entry->d_name, depth + 1) && removed;
  }
  ::closedir(entries);
  return ::unlinkat(dir, name, AT_REMOVEDIR) == 0 && removed;
}

bool remove_tree(const std::filesystem::path& path) {
  int parent = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  bool removed = remove_tree(parent, path.filename().c_str());
  ::close(parent);
  return removed;
}

const std::regex& scratch_name() {
  static const std::regex name("(import|export|backup|migrate)-([0-9]{8}-[0-9]{6})-[0-9a-f]{8}");
  return name;
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

Scratch::Scratch(const std::filesystem::path& work, std::string_view kind) {
  path_ = work / (std::string(kind) + "-" + utc_timestamp() + "-" + random_token().substr(0, 8));
  std::filesystem::create_directories(path_);
}

Scratch::~Scratch() { remove_tree(path_); }

std::size_t remove_stale_scratch(const std::filesystem::path& work, std::chrono::seconds age) {
  int dir = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  DIR* entries = ::fdopendir(dir);
  if (!entries) {
    ::close(dir);
    return 0;
  }
  // The names' times are fixed-width: older is smaller as text.
  const std::string cutoff = utc_timestamp(std::chrono::system_clock::now() - age);
  std::size_t removed = 0;
  while (dirent* entry = ::readdir(entries)) {
    std::cmatch match;
    if (!std::regex_match(entry->d_name, match, scratch_name()) || match[2].str() >= cutoff) continue;
    struct stat info {};
    if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (remove_tree(::dirfd(entries), entry->d_name)) ++removed;
  }
  ::closedir(entries);
  return removed;
}

}  // namespace netdesk::web
