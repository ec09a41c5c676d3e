/*
 * Writes a sizing's pipe types into the sections and takes them back from its own table,
 * sizing_undo. Both directions run write_types inside one write transaction and one history step,
 * with old and new type swapped for the undo. A mismatch throws Refusal before the commit, so the
 * transaction's destructor rolls back whatever was written until then. A successful undo empties
 * the table, so the same sizing cannot be undone twice.
 */
#include "netdesk/core/sizing_record.hpp"

#include <string>

#include "netdesk/core/history.hpp"
#include "netdesk/core/records.hpp"
#include "netdesk/core/sqlite.hpp"

namespace netdesk {

namespace sizing_record {

// Made only where missing: a file that a test or an earlier netdesk brought
// up by another order of steps may hold it already.
void create_table(sqlite3* db) {
  sql::exec(db,
            "CREATE TABLE IF NOT EXISTS sizing_undo (section INTEGER PRIMARY KEY, old_type INTEGER NOT NULL,"
            " new_type INTEGER NOT NULL) STRICT");
}

}  // namespace sizing_record

namespace {

// Each section to its new type where it still has the old one, each write
// in the history's step; the sections that do not, named.
std::vector<std::int64_t> write_types(sqlite3* h, const std::vector<PipeChange>& changes, std::int64_t version,
                                      std::int64_t step, bool back) {
  const Table& sections = table_named("sections");
  // The type in the WHERE clause makes check and write one statement: with a change from 3 to 5,
  // applying touches the row only while it holds 3, undoing only while it holds 5.
  sql::Statement update(h, "UPDATE sections SET pipe_type = ?, version = ? WHERE number = ? AND pipe_type = ?");
  std::vector<std::int64_t> changed;
  for (const PipeChange& c : changes) {
    history::record::before(h, step, sections, c.section);
    // All four are bound on each pass, because run() ends in reset(), which clears them.
    update.bind(1, back ? c.old_type : c.new_type);
    update.bind(2, version);
    update.bind(3, c.section);
    update.bind(4, back ? c.new_type : c.old_type);
    update.run();
    // Read before history::record::after, whose own statements could replace the count. Zero means
    // that the section is missing or holds another type; one listed twice as 3 to 5 fails here on
    // its second pass. The loop goes on, so that the refusal can name them all.
    if (sqlite3_changes(h) != 1) changed.push_back(c.section);
    history::record::after(h, step, sections, c.section);
  }
  return changed;
}

std::vector<std::int64_t> sections_of(const std::vector<PipeChange>& changes) {
  std::vector<std::int64_t> numbers;
  for (const PipeChange& c : changes) numbers.push_back(c.section);
  return numbers;
}

// The sizing is one step of the input's history, so that `netdesk undo` and
// the История screen take it back as they take back any other change.
std::int64_t begin_step(sqlite3* h, const Database& db, const char* what, const std::vector<PipeChange>& changes) {
  return history::record::begin(h, db.origin(), std::string(what) + ": участки " + records::numbers_text(sections_of(changes)));
}

// Every section already back at its old type: the sizing was taken back
// through the history.
bool all_at_old_types(sqlite3* h, const std::vector<PipeChange>& changes) {
  sql::Statement type(h, "SELECT pipe_type FROM sections WHERE number = ?");
  for (const PipeChange& c : changes) {
    type.bind(1, c.section);
    // A section that no longer exists gives no row and counts as not old, which makes the whole
    // answer false.
    const bool old = type.step() && type.integer(0) == c.old_type;
    type.reset();
    if (!old) return false;
  }
  return true;
}

}  // namespace

void apply_pipe_changes(Database& db, const std::vector<PipeChange>& changes, std::int64_t input_version) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  // Compared under the write lock of BEGIN IMMEDIATE: no other connection can change the input
  // between this check and the commit.
  if (sql::single_integer(h, "SELECT input_version FROM state") != input_version)
    throw Refusal("Подбор диаметров не записан: исходные данные изменены, пока шёл подбор; запустите подбор заново");
  const std::int64_t version = records::next_input_version(h);
  const std::int64_t step = begin_step(h, db, "подбор диаметров", changes);
  const std::vector<std::int64_t> changed = write_types(h, changes, version, step, false);
  if (!changed.empty())
    throw Refusal("Подбор диаметров не записан: тип трубы изменён во время подбора у участков " + records::numbers_text(changed) +
                  "; запустите подбор заново");
  // Emptied first: a section in both the kept sizing and the new one would break the primary key.
  sql::exec(h, "DELETE FROM sizing_undo");
  sql::Statement keep(h, "INSERT INTO sizing_undo (section, old_type, new_type) VALUES (?, ?, ?)");
  for (const PipeChange& c : changes) {
    keep.bind(1, c.section);
    keep.bind(2, c.old_type);
    keep.bind(3, c.new_type);
    keep.run();
  }
  records::finish_write(h);
  write.commit();
}

std::vector<PipeChange> undo_pipe_changes(Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  std::vector<PipeChange> changes;
  sql::Statement kept(h, "SELECT section, old_type, new_type FROM sizing_undo ORDER BY section");
  while (kept.step()) changes.push_back({kept.integer(0), kept.integer(1), kept.integer(2)});
  if (changes.empty()) throw Refusal("Отменять нечего: записанного подбора диаметров в базе нет");
  // Looked up before the sections are written, so that the refusal can name the missing types
  // themselves.
  std::vector<std::int64_t> gone;
  sql::Statement pipe(h, "SELECT 1 FROM pipes WHERE type = ?");
  for (const PipeChange& c : changes) {
    pipe.bind(1, c.old_type);
    if (!pipe.step()) gone.push_back(c.old_type);
    pipe.reset();
  }
  if (!gone.empty())
    throw Refusal("Подбор диаметров не отменён: прежних типов труб " + records::numbers_text(gone) +
                  " больше нет в таблице труб; верните их в таблицу или измените участки вручную");
  // Has to come before write_types, which would find the sections without their new types and
  // report them as changed after the sizing.
  if (all_at_old_types(h, changes))
    throw Refusal("Подбор диаметров уже отменён: участки " + records::numbers_text(sections_of(changes)) +
                  " снова с прежними типами труб (отмена шага в истории, netdesk undo); вернуть подбор — netdesk redo");
  const std::int64_t version = records::next_input_version(h);
  const std::int64_t step = begin_step(h, db, "отмена подбора диаметров", changes);
  const std::vector<std::int64_t> changed = write_types(h, changes, version, step, true);
  if (!changed.empty())
    throw Refusal("Подбор диаметров не отменён: после подбора изменены участки " + records::numbers_text(changed) +
                  " (тип трубы не тот, что записал подбор, или участка нет); ничего не изменено, измените их вручную");
  sql::exec(h, "DELETE FROM sizing_undo");
  records::finish_write(h);
  write.commit();
  return changes;
}

}  // namespace netdesk
