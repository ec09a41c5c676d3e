// The history of a network's input data, kept in the database itself: every
// command or screen that changes records (a put, a delete, an import, a
// migration, an edit on the map) makes one step, with its time, its origin
// and the records as they were before and after it. A step is undone and
// done again as a whole, in one transaction; a step whose records have
// changed since is not undone (nor redone) over that change, and the refusal
// names the records. A new step drops the steps undone before it: what was
// undone and then written over cannot be redone.
//
// The images are kept in one table per input table (history_nodes, ...), in
// the input table's own columns, so that a step of 10^5 rows is copied and
// restored by a few INSERT ... SELECT statements. A step that replaces whole
// tables (an import) keeps its after image in the tables themselves while
// they stay as it left them, and pays the copy when they next change: the
// first step, undo or redo after it, or a script's first write to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/tables.hpp"

struct sqlite3;

namespace netdesk {

struct HistoryStep {
  std::int64_t step = 0;
  std::string at;      // UTC, "2026-12-31 19:04:05"
  std::string origin;  // "команда put", "экран «Трубы»", "карта"
  std::string what;    // "«Координаты узлов» 5: добавлена"
  bool undone = false;
  std::int64_t records = 0;  // records the step changed
};

// One record of a step: absent before (added) or after (deleted).
struct StepRecord {
  std::string table;
  std::int64_t number = 0;
  std::optional<Fields> before, after;
};

namespace history {

// Steps, newest first; of one record only when `table` is given. At most
// `limit` of them.
std::vector<HistoryStep> steps(const Database& db, const std::optional<std::string>& table,
                               std::optional<std::int64_t> number, int limit);
std::optional<HistoryStep> step(const Database& db, std::int64_t step);
// The records of one step, table by table in key order; at most `limit`.
std::vector<StepRecord> records_of(const Database& db, std::int64_t step, int limit);

// Undoes the newest step not undone, or the one named; refused when there is
// none or its records changed since. Returns the step undone.
HistoryStep undo(Database& db, std::optional<std::int64_t> step = std::nullopt);
// Does again the step undone last.
HistoryStep redo(Database& db);
// Undoes every step after `step`, newest first, in one transaction: the
// data as they were right after it.
std::vector<HistoryStep> return_to(Database& db, std::int64_t step);
// Forgets every step; the data stay as they are. Returns how many.
std::int64_t clear(Database& db);

// For the core's writers, inside their write transaction.
namespace record {
// The schema's steps: the history tables; the marks of the after images
// that are the input tables themselves.
void create_tables(sqlite3* db);
void create_live_table(sqlite3* db);
// The columns an input table gained since its shadow was made.
void add_missing_columns(sqlite3* db);
// Begins a step (dropping the steps undone before it); returns its number.
std::int64_t begin(sqlite3* db, const std::string& origin, const std::string& what);
void set_what(sqlite3* db, std::int64_t step, const std::string& what);
// The record as it stands, before the step first changes it / after.
void before(sqlite3* db, std::int64_t step, const Table& table, std::int64_t number);
void after(sqlite3* db, std::int64_t step, const Table& table, std::int64_t number);
// Every record of the table, for a step that replaces the table whole;
// table_after() once the table is as the step leaves it, and nothing of the
// step changes it after that (the table itself then stands for the image).
void table_before(sqlite3* db, std::int64_t step, const Table& table);
void table_after(sqlite3* db, std::int64_t step, const Table& table);
}  // namespace record

}  // namespace history
}  // namespace netdesk
