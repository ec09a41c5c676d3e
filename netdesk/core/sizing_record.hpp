// The pipe types a sizing wrote into the sections and the ones they had
// before: written in one transaction with the sections' new types, so that
// the sizing can be undone as long as nobody has changed those sections
// since. One sizing is kept, the last one applied; this module is its
// table's one owner.
#pragma once

#include <cstdint>
#include <vector>

#include "netdesk/core/database.hpp"

struct sqlite3;

namespace netdesk {

struct PipeChange {
  std::int64_t section = 0;
  std::int64_t old_type = 0;
  std::int64_t new_type = 0;
};

// Writes each change's new type into its section and keeps the changes as
// the sizing to undo (in place of the one kept before), in one transaction
// and one step of the history (named for the database's origin).
// Refused, changing nothing, when the input is no longer at `input_version`
// (changed since the sizing read it) or a section no longer has its old type.
void apply_pipe_changes(Database& db, const std::vector<PipeChange>& changes, std::int64_t input_version);

// Gives the sections of the kept sizing their old types back and forgets it,
// in one transaction and one step of the history; returns the changes
// undone. Refused, changing nothing, when no sizing is kept, when the
// history's undo has already given every section its old type back, when a section's type is no longer the one the
// sizing wrote (the sections named), or an old type has left the pipe table.
std::vector<PipeChange> undo_pipe_changes(Database& db);

namespace sizing_record {
// The schema's step that made the table (version 6).
void create_table(sqlite3* db);
}  // namespace sizing_record

}  // namespace netdesk
