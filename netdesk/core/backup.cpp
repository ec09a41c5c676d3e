/*
 * Copies a live SQLite database into a file that gets its final name only when complete. The
 * target is checked first, then the pages go into a temporary file in the same directory, which is
 * synced to disk and renamed. The order matters: a name given before the sync could point at an
 * incomplete copy after a power loss. Failures are thrown as Refusal, and the temporary file's
 * owner removes it on the way out.
 */
#include "netdesk/core/backup.hpp"

#include <cerrno>
#include <cstdlib>

#include "dosrt/filename.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk {
namespace {

namespace fs = std::filesystem;

// The new file under a name nobody can guess beside the copy, made
// exclusively (never through a link); removed unless it got its name.
class TempFile {
 public:
  explicit TempFile(const fs::path& beside) {
    for (int attempt = 0;; ++attempt) {
      unsigned char bytes[6];
      system::random_bytes(bytes);
      // Six random bytes become twelve hex digits; a byte 0x3F adds "3f".
      std::string tag;
      for (unsigned char b : bytes) tag += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
      const fs::path name = beside.parent_path() / dosrt::path_from_utf8("." + dosrt::utf8_of(beside.filename()) + "." + tag);
      const system::Written made = system::write_new(name, {}, true, false, true);
      if (made.opened && made.error == 0) {
        path_ = name;
        return;
      }
      // path_ is not set yet, and a constructor that throws runs no destructor, so a file made but
      // not completed must be removed here.
      if (made.opened) system::remove_quietly(name);
      // Only a taken name is worth another draw, at most 17 in all; a different error would come
      // back with each new name.
      if (made.error != EEXIST || attempt == 16)
        throw Refusal("Копия " + beside.string() + " не записана: " + files::error_text(made.error));
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) system::remove_quietly(path_);
  }
  const fs::path& path() const { return path_; }
  void kept() { path_.clear(); }

 private:
  fs::path path_;
};

void copy_pages(sqlite3* from, const fs::path& to) {
  sqlite3* copy = nullptr;
  // No SQLITE_OPEN_CREATE: the file was already made by TempFile, and if it has vanished the open
  // must fail rather than make another.
  int rc = sqlite3_open_v2(dosrt::utf8_of(to).c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(copy, "main", from, "main") : nullptr;
  if (backup) {
    // The source's lock is taken for each step only, so writers go on between steps.
    do {
      rc = sqlite3_backup_step(backup, 256);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
  }
  // Read before the close, which frees the handle that holds the message. Without a handle only
  // the result code is left to explain the failure.
  const std::string why = copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc);
  const int code = copy ? sqlite3_extended_errcode(copy) : rc;
  sqlite3_close(copy);
  // SQLITE_DONE is the one success. If the backup could not even start, rc is still SQLITE_OK from
  // the open, and that is refused here as well.
  if (rc != SQLITE_DONE) {
    const bool full = (code & 0xFF) == SQLITE_FULL;
    throw Refusal("Резервная копия не снята: " +
                        std::string(full ? "на диске нет места" : "SQLite: " + why) +
                        ". Освободите место или укажите другую папку и повторите");
  }
}

// Takes the name; without `replace` a file that took it meanwhile is kept.
void give_name(const TempFile& temp, const fs::path& file, bool replace) {
  const int error = replace ? system::rename_over(temp.path(), file) : system::rename_new(temp.path(), file);
  if (error == 0) return;
  if (error == EEXIST)
    throw Refusal("Файл " + file.string() + " уже есть: укажите другое имя или --replace, чтобы заменить его");
  throw Refusal("Копия " + file.string() + " не записана: " + files::error_text(error));
}

// Runs before the copying, so a hopeless target costs no work. It cannot replace the check in
// give_name(), as a file may appear while the pages are copied.
void check_target(const Database& db, const fs::path& file, bool replace) {
  std::error_code ec;
  // The link itself is examined, not what it points to: a dangling link counts as existing, and
  // with `replace` any link is refused as not a regular file.
  const auto status = fs::symlink_status(file, ec);
  if (!fs::exists(status)) return;
  if (!replace)
    throw Refusal("Файл " + file.string() + " уже есть: укажите другое имя или --replace, чтобы заменить его");
  if (!fs::is_regular_file(status))
    throw Refusal(file.string() + " не обычный файл: копия не пишется на его место");
  // Compares the files and not their paths, so another spelling of the database's path or a hard
  // link to it is caught too.
  if (fs::equivalent(file, fs::path(sqlite3_db_filename(sql::connection(db), "main")), ec))
    throw Refusal("Копия базы данных не пишется на место самой базы " + file.string());
}

}  // namespace

void backup_database(const Database& db, const fs::path& file, bool replace) {
  check_target(db, file, replace);
  TempFile temp(file);
  copy_pages(sql::connection(db), temp.path());
  if (const int error = system::sync_file(temp.path()))
    throw Refusal("Копия " + file.string() + " не записана на диск: " + files::error_text(error));
  give_name(temp, file, replace);
  // Comes last: an exception from any step above leaves the path set, and the destructor removes
  // the temporary file.
  temp.kept();
}

}  // namespace netdesk
