#include "netdesk/core/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "netdesk/core/database.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk::files {
namespace {

[[noreturn]] void failed(const std::string& what, const std::filesystem::path& file, int error) {
  throw Refusal(what + " " + file.string() + ": " + error_text(error));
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
#ifdef EDQUOT
    case EDQUOT: return "превышена дисковая квота";
#endif
    case EISDIR: return "на этом месте папка";
    case EEXIST: return "файл уже существует";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EIO: return "ошибка ввода-вывода";
    default: return std::strerror(error);
  }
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

std::filesystem::path temporary_of(const std::filesystem::path& file) {
  std::filesystem::path temporary = file;
  temporary += ".netdesk-new";
  return temporary;
}

// The new content beside the file; throws with the temporary removed.
void write_temporary(const std::filesystem::path& file, std::string_view content, bool durable) {
  const std::filesystem::path temporary = temporary_of(file);
  const system::Written written = system::write_new(temporary, content, false, durable);
  if (!written.opened) failed("Не удалось создать файл", temporary, written.error);
  if (written.error != 0) {
    system::remove_quietly(temporary);
    failed("Не удалось записать файл", file, written.error);
  }
}

void rename_into_place(const std::filesystem::path& file) {
  const std::filesystem::path temporary = temporary_of(file);
  if (const int error = system::rename_over(temporary, file)) {
    system::remove_quietly(temporary);
    failed("Не удалось заменить файл", file, error);
  }
}

}  // namespace

void replace(const std::filesystem::path& file, std::string_view content, bool durable) {
  write_temporary(file, content, durable);
  rename_into_place(file);
}

void replace_all(const std::vector<Content>& contents) {
  // A folder standing where a file should go would refuse its rename after
  // the others had been made: it is refused before anything is written.
  for (const Content& c : contents) {
    std::error_code ec;
    if (std::filesystem::is_directory(c.file, ec)) failed("Не удалось заменить файл", c.file, EISDIR);
  }
  std::size_t written = 0;
  try {
    for (; written < contents.size(); ++written) write_temporary(contents[written].file, contents[written].text, true);
  } catch (...) {
    for (std::size_t k = 0; k < written; ++k) system::remove_quietly(temporary_of(contents[k].file));
    throw;
  }
  for (const Content& c : contents) rename_into_place(c.file);
}

}  // namespace netdesk::files
