#include "netdesk/core/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "netdesk/core/database.hpp"
#include "netdesk/core/system.hpp"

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
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "; освободите место на диске и повторите";
    case EISDIR: return "; уберите папку с этим именем или выберите другую папку";
    default: return "";
  }
}

// A limit as the user reads it: whole MiB where it is that, else bytes.
std::string size_text(std::uintmax_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " МиБ";
  return std::to_string(bytes) + " байт";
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

std::string read(const std::filesystem::path& file, std::uintmax_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) failed("Не удалось открыть файл", file, errno);
  // Read in pieces, never more than the limit and one byte: a file's size as
  // the folder gives it says nothing of a device or of a file still growing.
  std::string content;
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    content.append(piece, static_cast<std::size_t>(in.gcount()));
    if (content.size() > limit)
      throw Refusal("Файл " + file.string() + " не прочитан: он больше " + size_text(limit) +
                    " — наибольшего размера, который netdesk читает целиком; проверьте, тот ли это файл");
  }
  if (in.bad()) failed("Не удалось прочитать файл", file, errno);
  return content;
}

namespace {

// A name nobody can guess beside the file, so that nothing planted there in
// advance (a symlink leading out of the folder) can take the new content.
std::filesystem::path random_name_beside(const std::filesystem::path& file) {
  unsigned char bytes[8];
  try {
    system::random_bytes(bytes);
  } catch (const std::exception&) {
    failed("Не удалось создать файл", file, EIO);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (unsigned char b : bytes) tag += {kHex[b >> 4], kHex[b & 15]};
  std::filesystem::path temporary = file;
  temporary += "." + tag + ".netdesk-new";
  return temporary;
}

// The new content in a file made for this write alone beside the file
// (system::write_new's exclusive creation refuses any name that exists, a
// symlink included); returns its name, or throws with it removed.
std::filesystem::path write_temporary(const std::filesystem::path& file, std::string_view content, bool durable) {
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path temporary = random_name_beside(file);
    const system::Written written = system::write_new(temporary, content, true, durable);
    if (!written.opened) {
      if (written.error == EEXIST && attempt < 16) continue;
      failed("Не удалось создать файл", file, written.error);
    }
    if (written.error != 0) {
      system::remove_quietly(temporary);
      failed("Не удалось записать файл", file, written.error);
    }
    return temporary;
  }
}

// rename() replaces the name itself: a symlink standing at `file` is
// replaced, never followed.
void rename_into_place(const std::filesystem::path& temporary, const std::filesystem::path& file) {
  if (const int error = system::rename_over(temporary, file)) {
    system::remove_quietly(temporary);
    failed("Не удалось заменить файл", file, error);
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
  // A folder of an unguessable name, made here and nowhere else (a name that
  // exists is refused), then closed to everyone but its owner: nothing can
  // be planted in it for the library to write through.
  std::filesystem::path folder;
  for (int attempt = 0;; ++attempt) {
    folder = random_name_beside(file);
    if (std::filesystem::create_directory(folder, ec)) break;
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    if (ec != std::errc::file_exists || attempt == 16) failed("Не удалось создать файл", file, ec.value());
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  const std::filesystem::path made = folder / file.filename();
  try {
    write(made);
    if (const int error = system::sync_file(made)) failed("Не удалось записать файл", file, error);
    if (const int error = system::rename_over(made, file)) failed("Не удалось заменить файл", file, error);
  } catch (...) {
    system::remove_tree(folder);
    throw;
  }
  system::remove_tree(folder);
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
    for (const std::filesystem::path& t : temporaries) system::remove_quietly(t);
    throw;
  }
  for (std::size_t k = 0; k < contents.size(); ++k) {
    try {
      rename_into_place(temporaries[k], contents[k].file);
    } catch (...) {
      for (std::size_t rest = k + 1; rest < contents.size(); ++rest) system::remove_quietly(temporaries[rest]);
      throw;
    }
  }
}

}  // namespace netdesk::files
