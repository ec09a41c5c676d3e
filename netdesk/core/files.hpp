// Whole files read and written for the core: a file is replaced only once
// its new content is complete on disk (written beside it under a name made
// for this write alone, created exclusively, then renamed), so that a
// failure never leaves half a file where a user's file was, and nothing
// planted beside it (a symlink out of the folder) receives the content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace netdesk::files {

// What a failed call of the system says, in Russian for the errors a user
// meets (a missing folder, no access, a full disk), as the host says otherwise.
std::string error_text(int error);

// The folder the files of a command go into, made with its parents when it
// is not there (true then); a path that is there and is no folder is refused.
bool make_folder(const std::filesystem::path& dir);

// Whether `file`, every symlink on its way followed, lies inside `folder`.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& file);

// The most a file read whole may hold unless its caller says more: far
// beyond any work file of a network, short of what would leave the machine
// without memory (a device or a wrong file given by mistake).
inline constexpr std::uintmax_t kReadLimit = std::uintmax_t{64} << 20;
// Throws Refusal naming the file when it cannot be read, or when it holds
// more than `limit` bytes (nothing of it is then kept).
std::string read(const std::filesystem::path& file, std::uintmax_t limit = kReadLimit);
// `durable`: on disk before the rename (a user's file); a scratch file need not wait for the disk.
void replace(const std::filesystem::path& file, std::string_view content, bool durable = true);

// For a library that writes a file only by its name (minizip): `write`
// makes the new content at the path it is given, inside a folder made for
// this write alone beside `file` (an unguessable name, made where none
// stood, closed to all but its owner), which is put on disk, renamed to
// `file` and the folder removed; on a failure nothing is left behind.
void replace_by(const std::filesystem::path& file, const std::function<void(const std::filesystem::path&)>& write);

// Files that belong together (the work files of one run, the CSV folder of one
// export): every new content is complete on disk before the first is renamed
// into place, so a failure leaves all of them as they were.
struct Content {
  std::filesystem::path file;
  std::string_view text;
};
void replace_all(const std::vector<Content>& contents);

}  // namespace netdesk::files
