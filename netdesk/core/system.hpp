// What netdesk asks of the operating system, in one interface; each host's
// calls live in a file named for it (system_posix.cpp, system_win32.cpp).
// Paths are std::filesystem paths throughout: on Windows they are UTF-16, so
// Cyrillic names reach the wide file calls as they are.
#pragma once

#include <filesystem>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace netdesk::system {

// Writes `content` as the whole file. `exclusive`: the file must not exist
// (an existing one is never taken over); otherwise it is truncated.
// `durable`: on disk before the call returns. `owner_only`: readable by its
// owner alone (POSIX mode 0600; a Windows file takes its folder's access).
struct Written {
  bool opened = false;  // the file was opened (and so exists now)
  int error = 0;        // 0, or the errno value of the failure
};
Written write_new(const std::filesystem::path& file, std::string_view content, bool exclusive, bool durable,
                  bool owner_only = false);
// The first `size` bytes of a file (fewer when it is shorter), read without
// opening it for writing; a folder is refused as EISDIR.
struct Start {
  enum Failure { none, missing, not_opened, not_read } failed = none;
  int error = 0;  // errno value, with not_opened and not_read
  std::string bytes;
};
Start read_start(const std::filesystem::path& file, std::size_t size);

// Renames `from` over `to`, replacing it in one step; 0 or an errno value.
int rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames `from` to `to` only when no file has that name (one step where the
// file system can refuse in the rename); 0, EEXIST or another errno value.
int rename_new(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a file's written content durable on disk; 0 or an errno value.
int sync_file(const std::filesystem::path& file);
void remove_quietly(const std::filesystem::path& file) noexcept;

// Removes the folder `path` with all it holds, never following a link: a
// link anywhere inside (also one planted while this runs) is removed as the
// link, and what it points to is never touched. True when all is gone.
bool remove_tree(const std::filesystem::path& path);

// Whether standard error is a terminal (a line of progress is drawn there,
// never into a redirected file).
bool stderr_is_terminal();

// A new folder for this process only (mode 0700 on POSIX), under the
// system's temporary folder, with an unpredictable name; throws when none
// can be made.
std::filesystem::path make_private_folder(std::string_view prefix);

// A folder made for this process's use, removed with what is left in it
// (by remove_tree: no link in it is followed) when it goes out of scope.
class OwnedFolder {
 public:
  explicit OwnedFolder(std::filesystem::path made) : path_(std::move(made)) {}
  ~OwnedFolder() { remove_tree(path_); }
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether an error the system gave (sqlite3_system_errno: errno on POSIX,
// GetLastError on Windows) says the disk or the user's quota is full.
bool is_disk_full(int host_error);

// Text in Windows' Cyrillic code page 1251 as UTF-8, through the host's
// conversion (iconv; the Windows code page itself).
struct Recoded {
  enum Result { done, unavailable, bad_byte } result = done;
  std::size_t at = 0;  // with bad_byte: the offset of the first byte that is no character of 1251
  std::string text;
};
Recoded utf8_from_1251(std::string_view bytes);

// Bytes from the system's cryptographic generator; throws when it fails.
void random_bytes(std::span<unsigned char> bytes);

// The calendar time of `t` in UTC (thread-safe).
std::tm utc_time(std::time_t t);

// Whether standard error is a terminal: a progress line is shown there only.
bool stderr_is_terminal();

// Ends the process at once, as a crash or a power cut would (for the tests
// that check what a killed import leaves behind).
[[noreturn]] void die_now() noexcept;

}  // namespace netdesk::system
