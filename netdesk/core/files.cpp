#include "netdesk/core/files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "netdesk/core/database.hpp"

namespace netdesk::files {
namespace {

// What a user can do about the errors they meet.
std::string advice(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "; проверьте путь";
    case EACCES:
    case EPERM: return "; дайте право записи или выберите другую папку";
    case EROFS: return "; выберите папку на диске, доступном для записи";
    case ENOSPC:
    case EDQUOT: return "; освободите место на диске и повторите";
    case EISDIR: return "; уберите папку с этим именем или выберите другую папку";
    default: return "";
  }
}

[[noreturn]] void failed(const std::string& what, const std::filesystem::path& file, int error) {
  throw Refusal(what + " " + file.string() + ": " + error_text(error) + advice(error));
}

}  // namespace

std::string error_text(int error) {
  switch (error) {
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути — не папка";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EROFS: return "файловая система только для чтения";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EISDIR: return "на этом месте папка";
    case EEXIST: return "файл уже существует";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EIO: return "ошибка ввода-вывода";
    default: return std::strerror(error);
  }
}

bool make_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  if (std::filesystem::exists(status)) {
    if (std::filesystem::is_directory(status)) return false;
    throw Refusal("«" + dir.string() + "» не папка: укажите папку или путь, которого ещё нет");
  }
  if (!std::filesystem::create_directories(dir, ec) && ec)
    throw Refusal("Папка " + dir.string() + " не создана: " + error_text(ec.value()));
  return true;
}

bool inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const std::filesystem::path full = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  auto [end, _] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  return end == base.end();
}

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) failed("Не удалось открыть файл", file, errno);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) failed("Не удалось прочитать файл", file, errno);
  return std::move(content).str();
}

namespace {

// A name nobody can guess beside the file, so that nothing planted there in
// advance (a symlink leading out of the folder) can take the new content.
std::filesystem::path random_name_beside(const std::filesystem::path& file) {
  unsigned char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed("Не удалось создать файл", file, errno);
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (unsigned char b : bytes) tag += {kHex[b >> 4], kHex[b & 15]};
  std::filesystem::path temporary = file;
  temporary += "." + tag + ".netdesk-new";
  return temporary;
}

// A new file made for this write alone: O_EXCL refuses any name that exists,
// a symlink included, and O_NOFOLLOW says so twice.
int create_exclusive(const std::filesystem::path& file, std::filesystem::path& temporary) {
  for (int attempt = 0;; ++attempt) {
    temporary = random_name_beside(file);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 16) failed("Не удалось создать файл", file, errno);
  }
}

// The new content beside the file; returns its name, or throws with it removed.
std::filesystem::path write_temporary(const std::filesystem::path& file, std::string_view content, bool durable) {
  std::filesystem::path temporary;
  int fd = create_exclusive(file, temporary);
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int written = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      failed("Не удалось записать файл", file, written);
    }
    done += static_cast<std::size_t>(n);
  }
  int synced = durable ? ::fsync(fd) : 0;
  int error = errno;
  if (::close(fd) != 0 && synced == 0) {
    synced = -1;
    error = errno;
  }
  if (synced != 0) {
    ::unlink(temporary.c_str());
    failed("Не удалось записать файл", file, error);
  }
  return temporary;
}

// rename() replaces the name itself: a symlink standing at `file` is
// replaced, never followed.
void rename_into_place(const std::filesystem::path& temporary, const std::filesystem::path& file) {
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    int renamed = errno;
    ::unlink(temporary.c_str());
    failed("Не удалось заменить файл", file, renamed);
  }
}

}  // namespace

void replace(const std::filesystem::path& file, std::string_view content, bool durable) {
  rename_into_place(write_temporary(file, content, durable), file);
}

void replace_by(const std::filesystem::path& file, const std::function<void(const std::filesystem::path&)>& write) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(file, ec)))
    failed("Не удалось заменить файл", file, EISDIR);
  std::string pattern = file.string() + ".netdesk-new-XXXXXX";
  if (!::mkdtemp(pattern.data())) failed("Не удалось создать файл", file, errno);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path made = folder / file.filename();
  try {
    write(made);
    int fd = ::open(made.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      int error = errno;
      if (fd >= 0) ::close(fd);
      failed("Не удалось записать файл", file, error);
    }
    ::close(fd);
    if (::rename(made.c_str(), file.c_str()) != 0) failed("Не удалось заменить файл", file, errno);
  } catch (...) {
    std::filesystem::remove_all(folder, ec);
    throw;
  }
  std::filesystem::remove_all(folder, ec);
}

void replace_all(const std::vector<Content>& contents) {
  // A folder standing where a file should go would refuse its rename after
  // the others had been made: it is refused before anything is written.
  for (const Content& c : contents) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(c.file, ec)))
      failed("Не удалось заменить файл", c.file, EISDIR);
  }
  std::vector<std::filesystem::path> temporaries;
  try {
    for (const Content& c : contents) temporaries.push_back(write_temporary(c.file, c.text, true));
  } catch (...) {
    for (const std::filesystem::path& t : temporaries) ::unlink(t.c_str());
    throw;
  }
  for (std::size_t k = 0; k < contents.size(); ++k) {
    try {
      rename_into_place(temporaries[k], contents[k].file);
    } catch (...) {
      for (std::size_t rest = k + 1; rest < contents.size(); ++rest) ::unlink(temporaries[rest].c_str());
      throw;
    }
  }
}

}  // namespace netdesk::files
