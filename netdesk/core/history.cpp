#include "netdesk/core/history.hpp"

#include <algorithm>
#include <map>

#include "netdesk/core/records.hpp"
#include "netdesk/core/schema.hpp"
#include "netdesk/core/sqlite.hpp"

namespace netdesk::history {
namespace {

// The oldest steps beyond this many are forgotten when a new one begins: the
// history of a file edited for years stays a fraction of its data.
constexpr std::int64_t kKeptSteps = 500;

// A side of a step: the records as they were before it, or after it. A row
// with a NULL version on a side says the record was not there; a record
// with no row on a side was not there either (a whole table replaced writes
// no rows for what it did not hold).
constexpr int kBefore = 0, kAfter = 1;

std::string shadow(const Table& table) { return "history_" + std::string(table.name); }

// The record's columns as the shadow holds them: the key, every column, the version.
std::string columns_of(const Table& table) {
  std::string list = table.key.empty() ? "id, " : "";
  for (const Column& column : table.columns) list += std::string(column.name) + ", ";
  return list + "version";
}

std::string key(const Table& table) { return schema::key_column(table); }

// A step that replaces whole tables (an import) keeps no after image while
// nothing has changed those tables since: each table's own rows are that
// image, and a row in history_live_after says so. The image is copied into
// the shadow only when it is needed: before any later step, undo or redo
// changes a table (settle()), or, for a change made around netdesk, by the
// table's guard triggers just before the change. The readers of a step's
// records take the table's rows as its after image while the row is there.
constexpr const char* kLive = "history_live_after";

std::string live_rows(const Table& table) {
  const std::string t(table.name);
  std::string list = table.key.empty() ? t + ".id, " : "";
  for (const Column& column : table.columns) list += t + "." + std::string(column.name) + ", ";
  return list + t + ".version FROM " + std::string(kLive) + " l CROSS JOIN " + t + " WHERE l.name = '" + t + "'";
}

// The statement that copies the table, as it stands, into the shadow as the after image of its live step.
std::string copy_live(const Table& table) {
  return "INSERT INTO " + shadow(table) + " (step, side, " + columns_of(table) + ") SELECT l.step, 1, " + live_rows(table);
}

std::string guard(const Table& table, const char* change) {
  return "history_keep_" + std::string(table.name) + "_" + change;
}

struct Change {
  const char* name;
  const char* event;
};
constexpr Change kChanges[] = {{"insert", "INSERT"}, {"update", "UPDATE"}, {"delete", "DELETE"}};

void drop_guards(sqlite3* db, const Table& table) {
  for (const Change& change : kChanges) sql::exec(db, ("DROP TRIGGER IF EXISTS " + guard(table, change.name)).c_str());
}

// The table's columns in the order the file holds them (a column added to
// an older file comes last).
std::string stored_columns(sqlite3* db, const Table& table) {
  sql::Statement info(db, "SELECT group_concat(name, ', ') FROM (SELECT name FROM pragma_table_info(?) ORDER BY cid)");
  info.bind(1, table.name);
  info.step();
  return info.text(0);
}

// A write around netdesk (a script on the file) first takes the after image
// out of the table it is about to change. Made only while the table is
// live, so that the writes of netdesk itself (which settle first) and of an
// import carry no trigger. The trigger names no column of the table (T.*):
// a script that alters the table's columns is not stopped by it.
void create_guards(sqlite3* db, const Table& table) {
  const std::string t(table.name);
  const std::string copy = "INSERT INTO " + shadow(table) + " (step, side, " + stored_columns(db, table) + ") SELECT l.step, 1, " +
                           t + ".* FROM " + kLive + " l CROSS JOIN " + t + " WHERE l.name = '" + t + "'";
  for (const Change& change : kChanges)
    sql::exec(db, ("CREATE TRIGGER IF NOT EXISTS " + guard(table, change.name) + " BEFORE " + change.event + " ON " + t +
                   " WHEN EXISTS (SELECT 1 FROM " + kLive + " WHERE name = '" + t + "') BEGIN " + copy + "; DELETE FROM " +
                   kLive + " WHERE name = '" + t + "'; END")
                      .c_str());
}

bool is_live(sqlite3* db, const Table& table) {
  sql::Statement statement(db, "SELECT 1 FROM " + std::string(kLive) + " WHERE name = ?");
  statement.bind(1, table.name);
  return statement.step();
}

// Copies every live after image into the shadow: the tables are about to change.
void settle(sqlite3* db) {
  if (sql::single_integer(db, ("SELECT count(*) FROM " + std::string(kLive)).c_str()) == 0) return;
  for (const Table& table : tables()) {
    if (!is_live(db, table)) continue;
    sql::exec(db, copy_live(table).c_str());
    drop_guards(db, table);
  }
  sql::exec(db, ("DELETE FROM " + std::string(kLive)).c_str());
}

void copy_rows(sqlite3* db, std::int64_t step, int side, const Table& table, const std::string& where,
               std::optional<std::int64_t> number) {
  sql::Statement statement(db, "INSERT INTO " + shadow(table) + " (step, side, " + columns_of(table) + ") SELECT ?, ?, " +
                                   columns_of(table) + " FROM " + std::string(table.name) + where);
  statement.bind(1, step);
  statement.bind(2, static_cast<std::int64_t>(side));
  if (number) statement.bind(3, *number);
  statement.run();
}

bool has_row(sqlite3* db, std::int64_t step, const Table& table, std::int64_t number) {
  sql::Statement statement(db, "SELECT 1 FROM " + shadow(table) + " WHERE step = ? AND side IN (0, 1) AND " +
                                   key(table) + " = ? LIMIT 1");
  statement.bind(1, step);
  statement.bind(2, number);
  return statement.step();
}

void mark_absent(sqlite3* db, std::int64_t step, int side, const Table& table, std::int64_t number) {
  sql::Statement statement(db, "INSERT INTO " + shadow(table) + " (step, side, " + key(table) +
                                   ", version) VALUES (?, ?, ?, NULL)");
  statement.bind(1, step);
  statement.bind(2, static_cast<std::int64_t>(side));
  statement.bind(3, number);
  statement.run();
}

HistoryStep read_step(const sql::Statement& row) {
  HistoryStep step;
  step.step = row.integer(0);
  step.at = row.text(1);
  step.origin = row.text(2);
  step.what = row.text(3);
  step.undone = !row.is_null(4);
  step.records = row.integer(5);
  return step;
}

// A step's records: the keys on either side, a live after image's rows among them.
std::string step_select() {
  std::string count;
  for (const Table& table : tables()) {
    const std::string t(table.name), h = shadow(table), k = key(table);
    count += (count.empty() ? "" : " + ") + std::string("(SELECT count(DISTINCT ") + k + ") FROM " + h +
             " h WHERE h.step = history.step) + (SELECT count(*) FROM " + kLive + " l CROSS JOIN " + t + " WHERE l.name = '" +
             t + "' AND l.step = history.step AND NOT EXISTS (SELECT 1 FROM " + h + " h WHERE h.step = l.step AND h.side IN (0, 1) AND h." +
             k + " = " + t + "." + k + "))";
  }
  return "SELECT step, at, origin, what, undone_seq, " + count + " FROM history";
}

std::optional<HistoryStep> step_where(sqlite3* db, const std::string& where, std::optional<std::int64_t> number) {
  sql::Statement statement(db, step_select() + " " + where);
  if (number) statement.bind(1, *number);
  if (!statement.step()) return std::nullopt;
  return read_step(statement);
}

// The records of the step that stand otherwise than the side to be left
// expects: changed, added or deleted since, by a later step, another
// screen or a script.
std::vector<std::int64_t> changed_since(sqlite3* db, std::int64_t step, const Table& table, int expected) {
  const std::string t(table.name), h = shadow(table), k = key(table);
  sql::Statement statement(
      db, "SELECT " + k + " FROM " + h + " e WHERE step = ?1 AND side = ?2 AND version IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
              t + " WHERE " + t + "." + k + " = e." + k + " AND " + t + ".version = e.version)"
              " UNION SELECT " + k + " FROM " + h + " o WHERE step = ?1 AND side = 1 - ?2 AND NOT EXISTS (SELECT 1 FROM " + h +
              " e WHERE e.step = ?1 AND e.side = ?2 AND e." + k + " = o." + k + " AND e.version IS NOT NULL) AND EXISTS (SELECT 1 FROM " +
              t + " WHERE " + t + "." + k + " = o." + k + ") ORDER BY 1");
  statement.bind(1, step);
  statement.bind(2, static_cast<std::int64_t>(expected));
  std::vector<std::int64_t> numbers;
  while (statement.step()) numbers.push_back(statement.integer(0));
  return numbers;
}

bool touches(sqlite3* db, std::int64_t step, const Table& table) {
  sql::Statement statement(db, "SELECT 1 FROM " + shadow(table) + " WHERE step = ? LIMIT 1");
  statement.bind(1, step);
  return statement.step();
}

std::string step_name(const HistoryStep& step) { return "шаг " + std::to_string(step.step) + " (" + step.what + ")"; }

// The records that refused a restore: foreign keys broken by it (a section
// added since on a node the step brought).
void check_references(sqlite3* db, const HistoryStep& step, const char* verb) {
  std::string broken;
  for (const Table& table : tables()) {
    sql::Statement check(db, "PRAGMA foreign_key_check(" + std::string(table.name) + ")");
    std::vector<std::int64_t> numbers;
    std::string parent;
    while (check.step()) {
      numbers.push_back(check.integer(1));
      parent = check.text(2);
    }
    if (numbers.empty()) continue;
    const Table* target = find_table(parent);
    broken += (broken.empty() ? "" : "; ") + ("«" + std::string(table.title) + "» " + records::numbers_text(numbers)) +
              " ссылаются на записи таблицы «" + std::string(target ? target->title : parent) + "»";
  }
  if (!broken.empty())
    throw Refusal(std::string(verb) + " " + step_name(step) + " нельзя: " + broken +
                  ", которых после этого не будет; сначала измените или удалите эти записи");
}

// Brings back one side of a step over the records as they stand, after
// checking that they stand as the other side left them.
void restore(sqlite3* db, const HistoryStep& step, int side, const char* verb) {
  settle(db);
  std::string changed;
  std::vector<const Table*> touched;
  for (const Table& table : tables()) {
    if (!touches(db, step.step, table)) continue;
    touched.push_back(&table);
    auto numbers = changed_since(db, step.step, table, 1 - side);
    if (!numbers.empty())
      changed += (changed.empty() ? "" : "; ") + ("«" + std::string(table.title) + "» " + records::numbers_text(numbers));
  }
  if (!changed.empty())
    throw Refusal(std::string(verb) + " " + step_name(step) + " нельзя: после него изменены записи " + changed +
                  "; их изменения были бы потеряны. Сначала отмените более поздние шаги или верните эти записи вручную");
  sql::exec(db, "PRAGMA defer_foreign_keys = ON");
  records::next_input_version(db);
  for (const Table* table : touched) {
    const std::string t(table->name), h = shadow(*table), k = key(*table);
    // Without the change triggers: each would make SQLite keep a statement
    // journal for every row (the writer mark leaves them idle anyway).
    schema::drop_change_triggers(db, *table);
    sql::Statement remove(db, "DELETE FROM " + t + " WHERE " + k + " IN (SELECT " + k + " FROM " + h + " WHERE step = ?)");
    remove.bind(1, step.step);
    remove.run();
    sql::Statement insert(db, "INSERT INTO " + t + " (" + columns_of(*table) + ") SELECT " + columns_of(*table) + " FROM " +
                                  h + " WHERE step = ? AND side = ? AND version IS NOT NULL");
    insert.bind(1, step.step);
    insert.bind(2, static_cast<std::int64_t>(side));
    insert.run();
    schema::create_change_triggers(db, *table);
  }
  check_references(db, step, verb);
  records::finish_write(db);
}

void drop_steps(sqlite3* db, const std::string& where) {
  const std::string dropped = " WHERE step IN (SELECT step FROM history WHERE " + where + ")";
  for (const Table& table : tables()) {
    sql::exec(db, ("DELETE FROM " + shadow(table) + dropped).c_str());
    if (!is_live(db, table)) continue;
    sql::exec(db, ("DELETE FROM " + std::string(kLive) + dropped + " AND name = '" + std::string(table.name) + "'").c_str());
    if (!is_live(db, table)) drop_guards(db, table);
  }
  sql::exec(db, ("DELETE FROM history WHERE " + where).c_str());
}

HistoryStep undo_one(sqlite3* db, const HistoryStep& step) {
  restore(db, step, kBefore, "Отменить");
  sql::Statement mark(db, "UPDATE history SET undone_seq = (SELECT coalesce(max(undone_seq), 0) + 1 FROM history) WHERE step = ?");
  mark.bind(1, step.step);
  mark.run();
  HistoryStep undone = step;
  undone.undone = true;
  return undone;
}

}  // namespace

std::vector<HistoryStep> steps(const Database& db, const std::optional<std::string>& table_name,
                               std::optional<std::int64_t> number, int limit) {
  sqlite3* c = sql::connection(db);
  std::string where;
  if (table_name) {
    const Table& table = table_named(*table_name);
    where = " WHERE step IN (SELECT step FROM " + shadow(table) + " WHERE " + key(table) + " = ?1 UNION SELECT l.step FROM " +
            kLive + " l CROSS JOIN " + std::string(table.name) + " WHERE l.name = '" + std::string(table.name) + "' AND " +
            std::string(table.name) + "." + key(table) + " = ?1)";
    if (table.key.empty()) number = 1;
  }
  sql::Transaction snapshot(c, sql::Transaction::Read);
  sql::Statement statement(c, step_select() + where + " ORDER BY step DESC LIMIT " + std::to_string(std::max(limit, 0)));
  if (table_name) statement.bind(1, number.value_or(0));
  std::vector<HistoryStep> found;
  while (statement.step()) found.push_back(read_step(statement));
  return found;
}

std::optional<HistoryStep> step(const Database& db, std::int64_t number) {
  return step_where(sql::connection(db), "WHERE step = ?", number);
}

std::vector<StepRecord> records_of(const Database& db, std::int64_t step, int limit) {
  sqlite3* c = sql::connection(db);
  sql::Transaction snapshot(c, sql::Transaction::Read);
  std::vector<StepRecord> found;
  for (const Table& table : tables()) {
    std::map<std::int64_t, StepRecord> by_number;
    const std::string images = "(SELECT side, " + columns_of(table) + " FROM " + shadow(table) +
                               " WHERE step = ?1 UNION ALL SELECT 1, " + live_rows(table) + " AND l.step = ?1)";
    sql::Statement statement(c, "SELECT " + key(table) + ", version, " + columns_of(table).substr(table.key.empty() ? 4 : 0) +
                                    ", side FROM " + images + " ORDER BY " + key(table) + " LIMIT ?2");
    statement.bind(1, step);
    statement.bind(2, static_cast<std::int64_t>(std::max(limit, 0)) * 2);
    const int side_column = static_cast<int>(table.columns.size()) + 3;
    while (statement.step()) {
      StepRecord& r = by_number[statement.integer(0)];
      r.table = std::string(table.name);
      r.number = statement.integer(0);
      if (statement.is_null(1)) continue;
      Record image = records::read_row(table, statement);
      (statement.integer(side_column) == kBefore ? r.before : r.after) = image.fields;
    }
    for (auto& [number, r] : by_number) {
      if (static_cast<int>(found.size()) >= limit) return found;
      found.push_back(std::move(r));
    }
  }
  return found;
}

HistoryStep undo(Database& db, std::optional<std::int64_t> number) {
  sqlite3* c = sql::connection(db);
  sql::Transaction transaction(c, sql::Transaction::Write);
  auto step = number ? step_where(c, "WHERE step = ?", number)
                     : step_where(c, "WHERE undone_seq IS NULL ORDER BY step DESC LIMIT 1", std::nullopt);
  if (!step)
    throw Refusal(number ? "В истории нет шага " + std::to_string(*number) + "; шаги показывает команда history"
                         : "Отменять нечего: в истории нет шагов, которые не отменены");
  if (step->undone) throw Refusal("Шаг " + std::to_string(step->step) + " уже отменён; вернуть его — команда redo");
  HistoryStep undone = undo_one(c, *step);
  transaction.commit();
  return undone;
}

HistoryStep redo(Database& db) {
  sqlite3* c = sql::connection(db);
  sql::Transaction transaction(c, sql::Transaction::Write);
  auto step = step_where(c, "WHERE undone_seq IS NOT NULL ORDER BY undone_seq DESC LIMIT 1", std::nullopt);
  if (!step) throw Refusal("Повторять нечего: отменённых шагов нет (новое изменение после отмены их забывает)");
  restore(c, *step, kAfter, "Повторить");
  sql::Statement mark(c, "UPDATE history SET undone_seq = NULL WHERE step = ?");
  mark.bind(1, step->step);
  mark.run();
  transaction.commit();
  step->undone = false;
  return *step;
}

std::vector<HistoryStep> return_to(Database& db, std::int64_t number) {
  sqlite3* c = sql::connection(db);
  sql::Transaction transaction(c, sql::Transaction::Write);
  auto target = step_where(c, "WHERE step = ?", number);
  if (!target) throw Refusal("В истории нет шага " + std::to_string(number));
  if (target->undone) throw Refusal("Шаг " + std::to_string(number) + " отменён: верните его сначала (повторить)");
  std::vector<HistoryStep> undone;
  while (auto later = step_where(c, "WHERE undone_seq IS NULL AND step > ? ORDER BY step DESC LIMIT 1", number))
    undone.push_back(undo_one(c, *later));
  transaction.commit();
  return undone;
}

std::int64_t clear(Database& db) {
  sqlite3* c = sql::connection(db);
  sql::Transaction transaction(c, sql::Transaction::Write);
  std::int64_t count = sql::single_integer(c, "SELECT count(*) FROM history");
  drop_steps(c, "1");
  transaction.commit();
  return count;
}

namespace record {

// Made only where missing: a file brought back to an older version number
// by hand (or by a test of an older file) may hold them already.
void create_tables(sqlite3* db) {
  sql::exec(db,
            "CREATE TABLE IF NOT EXISTS history (step INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, origin TEXT NOT NULL,"
            " what TEXT NOT NULL, undone_seq INTEGER)");
  // Untyped columns: the values are kept exactly as the input table holds them.
  for (const Table& table : tables()) {
    std::string columns = columns_of(table);
    sql::exec(db, ("CREATE TABLE IF NOT EXISTS " + shadow(table) + " (step INTEGER NOT NULL, side INTEGER NOT NULL, " + columns +
                   ", PRIMARY KEY (step, side, " + key(table) + ")) WITHOUT ROWID")
                      .c_str());
  }
}

// Any new step settles the live after images first, whichever tables it
// will change: one rule that needs no knowledge of what a step touches.
std::int64_t begin(sqlite3* db, const std::string& origin, const std::string& what) {
  settle(db);
  drop_steps(db, "undone_seq IS NOT NULL");
  std::int64_t oldest_kept = sql::single_integer(db, "SELECT coalesce(max(step), 0) FROM history") - kKeptSteps + 2;
  if (oldest_kept > 1) drop_steps(db, "step < " + std::to_string(oldest_kept));
  sql::Statement insert(db, "INSERT INTO history (at, origin, what) VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now'), ?, ?)"
                            " RETURNING step");
  insert.bind(1, std::string_view(origin));
  insert.bind(2, std::string_view(what));
  insert.step();
  return insert.integer(0);
}

void set_what(sqlite3* db, std::int64_t step, const std::string& what) {
  sql::Statement statement(db, "UPDATE history SET what = ? WHERE step = ?");
  statement.bind(1, std::string_view(what));
  statement.bind(2, step);
  statement.run();
}

// Only the first change of a record in a step says how it was before.
void before(sqlite3* db, std::int64_t step, const Table& table, std::int64_t number) {
  if (has_row(db, step, table, number)) return;
  copy_rows(db, step, kBefore, table, " WHERE " + key(table) + " = ?3", number);
  if (!has_row(db, step, table, number)) mark_absent(db, step, kBefore, table, number);
}

void after(sqlite3* db, std::int64_t step, const Table& table, std::int64_t number) {
  sql::Statement remove(db, "DELETE FROM " + shadow(table) + " WHERE step = ? AND side = 1 AND " + key(table) + " = ?");
  remove.bind(1, step);
  remove.bind(2, number);
  remove.run();
  copy_rows(db, step, kAfter, table, " WHERE " + key(table) + " = ?3", number);
  sql::Statement present(db, "SELECT 1 FROM " + shadow(table) + " WHERE step = ? AND side = 1 AND " + key(table) + " = ?");
  present.bind(1, step);
  present.bind(2, number);
  if (!present.step()) mark_absent(db, step, kAfter, table, number);
}

void table_before(sqlite3* db, std::int64_t step, const Table& table) { copy_rows(db, step, kBefore, table, "", std::nullopt); }
// The table as it stands is the step's after image until it next changes.
void table_after(sqlite3* db, std::int64_t step, const Table& table) {
  sql::Statement mark(db, "INSERT INTO " + std::string(kLive) + " (name, step) VALUES (?, ?)");
  mark.bind(1, table.name);
  mark.bind(2, step);
  mark.run();
  create_guards(db, table);
}

void create_live_table(sqlite3* db) {
  sql::exec(db, ("CREATE TABLE IF NOT EXISTS " + std::string(kLive) + " (name TEXT PRIMARY KEY, step INTEGER NOT NULL) STRICT").c_str());
  // A file brought back to an older version by hand may hold marks of steps
  // it no longer has.
  for (const Table& table : tables()) {
    if (!is_live(db, table)) continue;
    sql::exec(db, ("DELETE FROM " + std::string(kLive) + " WHERE name = '" + std::string(table.name) +
                   "' AND step NOT IN (SELECT step FROM history)")
                      .c_str());
    if (!is_live(db, table)) drop_guards(db, table);
  }
}

// The shadow of a file made before a column was added to its input table
// (general's crs, added after the history) gains it, so that the images
// keep every column.
void add_missing_columns(sqlite3* db) {
  for (const Table& table : tables())
    for (const Column& column : table.columns)
      if (!sql::has_column(db, shadow(table), column.name))
        sql::exec(db, ("ALTER TABLE " + shadow(table) + " ADD COLUMN " + std::string(column.name)).c_str());
}

}  // namespace record
}  // namespace netdesk::history
