// A consistent copy of a database that may be in use: SQLite's online
// backup, page by page under its read locks, so that writes of the screens or
// of another command during the copy never give a copy of half a change.
#pragma once

#include <filesystem>

#include "netdesk/core/database.hpp"

namespace netdesk {

// Writes the copy into `file`: first into a new file of an unpredictable
// name beside it (made exclusively, never through a link), on disk before it
// takes `file`'s name. An existing `file` is refused unless `replace` (then
// it is replaced whole, never the database itself). Refusal, in Russian and
// naming the file, when the copy is not made; nothing is left behind then.
void backup_database(const Database& db, const std::filesystem::path& file, bool replace);

}  // namespace netdesk
