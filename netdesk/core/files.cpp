#include "netdesk/core/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "netdesk/core/database.hpp"

namespace netdesk::files {
namespace {

[[noreturn]] void failed(const std::string& what, const std::filesystem::path& file, int error) {
  throw Refusal(what + " " + file.string() + ": " + std::strerror(error));
}

}  // namespace

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) failed("Не удалось открыть файл", file, errno);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) failed("Не удалось прочитать файл", file, errno);
  return std::move(content).str();
}

void replace(const std::filesystem::path& file, std::string_view content, bool durable) {
  std::filesystem::path temporary = file;
  temporary += ".netdesk-new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) failed("Не удалось создать файл", temporary, errno);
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
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    int renamed = errno;
    ::unlink(temporary.c_str());
    failed("Не удалось заменить файл", file, renamed);
  }
}

}  // namespace netdesk::files
