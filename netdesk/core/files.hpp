// Whole files read and written for the core: a file is replaced only once
// its new content is complete on disk (written beside it, then renamed), so
// that a failure never leaves half a file where a user's file was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace netdesk::files {

// Throws Refusal naming the file when it cannot be read.
std::string read(const std::filesystem::path& file);
// `durable`: on disk before the rename (a user's file); a scratch file need not wait for the disk.
void replace(const std::filesystem::path& file, std::string_view content, bool durable = true);

}  // namespace netdesk::files
