#include "netdesk/core/schema.hpp"

#include <functional>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/history.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/scenarios.hpp"
#include "netdesk/core/sizing_record.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk::schema {
namespace {

// How long a connection waits for another writer before it gives up: a
// screen's write behind an import of a large network waits, it does not fail.
constexpr int kBusyTimeoutMs = 30000;

std::string sql_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string column_checks(const Column& column) {
  std::string name(column.name);
  std::vector<std::string> checks;
  if (column.min) checks.push_back(name + (column.min_exclusive ? " > " : " >= ") + format_real(*column.min));
  if (column.max) checks.push_back(name + " <= " + format_real(*column.max));
  if (column.max_chars) checks.push_back("length(" + name + ") <= " + std::to_string(column.max_chars));
  if (column.epsg)
    checks.push_back(name + " = '' OR (substr(" + name + ", 1, 5) = 'EPSG:' AND length(" + name + ") BETWEEN 6 AND 14 AND substr(" +
                     name + ", 6) NOT GLOB '*[^0-9]*')");
  if (!column.choices.empty()) {
    std::string list;
    std::string_view rest = column.choices;
    while (true) {
      auto bar = rest.find('|');
      list += (list.empty() ? "" : ", ") + sql_quote(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    checks.push_back(name + " IN (" + list + ")");
  }
  std::string sql;
  for (std::size_t i = 0; i < checks.size(); ++i)
    sql += " CONSTRAINT " + std::string(column.name) + "_" + std::to_string(i) + " CHECK (" + checks[i] + ")";
  return sql;
}

std::string column_sql(const Table& table, const Column& column) {
  static const char* types[] = {"INTEGER", "REAL", "TEXT"};
  std::string sql = std::string(column.name) + " " + types[static_cast<int>(column.type)];
  if (column.name == table.key) sql += " PRIMARY KEY";
  if (column.type == ColumnType::Text) sql += " NOT NULL DEFAULT ''";
  else if (column.required) sql += " NOT NULL";
  // The rows a later step finds get a new column's default (the check
  // valve's, the velocity limits').
  if (column.type != ColumnType::Text && !column.default_value.empty())
    sql += " DEFAULT " + std::string(column.default_value);
  if (!column.references.empty()) {
    const Table& parent = table_named(column.references);
    sql += " REFERENCES " + std::string(parent.name) + "(" + key_column(parent) + ")";
  }
  return sql + column_checks(column);
}

std::string create_table_sql(const Table& table) {
  std::string sql = "CREATE TABLE " + std::string(table.name) + " (\n";
  if (table.key.empty()) sql += "  id INTEGER PRIMARY KEY CONSTRAINT id_0 CHECK (id = 1),\n";
  for (const Column& column : table.columns) sql += "  " + column_sql(table, column) + ",\n";
  sql += "  version INTEGER NOT NULL";
  for (std::size_t i = 0; i < table.rules.size(); ++i)
    sql += ",\n  CONSTRAINT rule_" + std::to_string(i) + " CHECK (" + std::string(table.rules[i].condition) + ")";
  sql += "\n) STRICT";
  return sql;
}

// Every column that names another table's key gets an index: the refusal to
// delete a node looks up the sections and consumers that use it.
std::vector<std::string> index_sql(const Table& table) {
  std::vector<std::string> sql;
  for (const Column& column : table.columns)
    if (!column.references.empty() && column.name != table.key)
      sql.push_back("CREATE INDEX " + std::string(table.name) + "_" + std::string(column.name) + " ON " +
                    std::string(table.name) + "(" + std::string(column.name) + ")");
  return sql;
}

// Every change of a record raises the counter of input changes, also one
// made around netdesk (a script writing the file with SQL); such a write that
// leaves the record's version as it was gets a new one, so that a screen
// holding the record read before is refused too. netdesk's own commands raise
// the counter once and mark the state row as theirs (`writer`) until they
// commit, and the triggers then leave it alone: an import of 10^5 rows does
// not count them one by one.
std::string trigger_sql(const Table& table) {
  std::string name(table.name), key = key_column(table);
  const std::string when = " WHEN (SELECT writer FROM state) IS NULL BEGIN ";
  const std::string bump = "UPDATE state SET input_version = input_version + 1;";
  return "CREATE TRIGGER " + name + "_inserted AFTER INSERT ON " + name + when + bump + " END;" +
         "CREATE TRIGGER " + name + "_deleted AFTER DELETE ON " + name + when + bump + " END;" +
         "CREATE TRIGGER " + name + "_updated AFTER UPDATE ON " + name + when + bump + " UPDATE " + name +
         " SET version = (SELECT input_version FROM state) WHERE NEW.version = OLD.version AND " + key + " = NEW." +
         key + "; END;";
}

// Version 1: the seven tables and the counter of input changes.
void version_1(sqlite3* db) {
  sql::exec(db,
            "CREATE TABLE state (id INTEGER PRIMARY KEY CHECK (id = 1), input_version INTEGER NOT NULL,"
            " writer INTEGER) STRICT;"
            "INSERT INTO state VALUES (1, 0, NULL)");
  for (const Table& table : tables()) {
    sql::exec(db, create_table_sql(table).c_str());
    for (const std::string& index : index_sql(table)) sql::exec(db, index.c_str());
    create_change_triggers(db, table);
  }
}

// Version 2: the results of the calculation; version 3: each warning's kind
// and figure; version 5: the columns and indexes the results screens read
// (the results' module owns their tables).
void version_2(sqlite3* db) { results::create_tables(db); }
void version_3(sqlite3* db) { results::add_warning_kinds(db); }

// The columns a table has now, as a list for INSERT and SELECT.
std::string old_columns(sqlite3* db, const std::string& table) {
  sql::Statement info(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
  info.bind(1, table);
  std::string list;
  while (info.step()) {
    if (!list.empty()) list += ", ";
    list += info.text(0);
  }
  return list;
}

// Version 4: node numbers, coordinates and record numbers past the old work
// files' columns (to 999,999,999), and a length limit on every name. SQLite
// cannot change a CHECK in place: each table is made anew from the
// description and its rows copied, with foreign keys off while the tables
// change places (run_steps()).
void version_4(sqlite3* db) {
  for (const Table& table : tables()) {
    const std::string name(table.name), fresh = "new_" + std::string(table.name);
    std::string create = create_table_sql(table);
    create.replace(0, ("CREATE TABLE " + name).size(), "CREATE TABLE " + fresh);
    drop_change_triggers(db, table);
    sql::exec(db, create.c_str());
    // The columns the table had; those the description gained since take
    // their defaults.
    const std::string kept = old_columns(db, name);
    std::string copy = "INSERT INTO " + fresh;  // appended: GCC 12 warns of the + chain (-Wstringop-overflow)
    copy.append(" (").append(kept).append(") SELECT ").append(kept).append(" FROM ").append(name);
    sql::exec(db, copy.c_str());
    sql::exec(db, ("DROP TABLE " + name).c_str());
    // The rename alone, without SQLite's check of every other trigger in
    // the file: a history trigger of a file whose history tables were lost
    // (made again at version 7) would stop it.
    sql::exec(db, "PRAGMA legacy_alter_table = ON");
    sql::exec(db, ("ALTER TABLE " + fresh + " RENAME TO " + name).c_str());
    sql::exec(db, "PRAGMA legacy_alter_table = OFF");
    for (const std::string& index : index_sql(table)) sql::exec(db, index.c_str());
    create_change_triggers(db, table);
  }
}

void version_5(sqlite3* db) { results::add_report_columns(db); }

// A column the description gained after a table was made, added with its
// default so that the rows already there take it. A file made at version 1
// or brought to version 4 or 5 by a later netdesk has them already.
void add_missing_columns(sqlite3* db) {
  for (const Table& table : tables())
    for (const Column& column : table.columns) {
      if (sql::has_column(db, table.name, column.name)) continue;
      sql::exec(db, ("ALTER TABLE " + std::string(table.name) + " ADD COLUMN " + column_sql(table, column)).c_str());
    }
}

// Version 6: each source's check valve and the velocity limits of the
// general data; the base run's reason for needing no iteration; the named
// scenarios, their results and the outage study.
void version_6(sqlite3* db) {
  add_missing_columns(db);
  results::add_scenarios(db);
  scenarios::create_tables(db);
}

// Version 7: the history of the input data (the history's module owns its tables).
void version_7(sqlite3* db) { history::record::create_tables(db); }

// Version 8: the pipe types of the last sizing applied, kept for its undo.
void version_8(sqlite3* db) { sizing_record::create_table(db); }

// Version 9: the general data's coordinate reference system (crs), for the
// GIS layers; added only where a file lacks it (a file made or brought up
// to date by this netdesk at an earlier step has it from that step).
void version_9_general_crs(sqlite3* db) { add_missing_columns(db); }

// Version 10: the marks of an import's after image kept as the input
// tables themselves until they next change (the history's module owns
// them); the history's copy of general gains the crs of version 9, which a
// file made at version 7 or 8 lacked (every write of general failed).
void version_10(sqlite3* db) {
  history::record::add_missing_columns(db);
  history::record::create_live_table(db);
}

// The steps from each version to the next, in order: step i makes version i + 1.
const std::vector<std::function<void(sqlite3*)>>& steps() {
  static const std::vector<std::function<void(sqlite3*)>> all{version_1, version_2, version_3, version_4, version_5, version_6,
                                                                version_7, version_8, version_9_general_crs, version_10};
  return all;
}

// Foreign keys are off while the steps run (a table made anew is dropped
// and renamed under the others' references); the copied rows are checked
// before the steps commit.
void run_steps(sqlite3* db, int from) {
  sql::ForeignKeysOff off(db);
  sql::Transaction transaction(db, sql::Transaction::Write);
  // Read again under the write lock: another connection may have upgraded.
  int now = static_cast<int>(sql::single_integer(db, "PRAGMA user_version"));
  if (now != from) return;
  for (int v = now; v < current_version(); ++v) steps()[static_cast<std::size_t>(v)](db);
  sql::Statement broken(db, "PRAGMA foreign_key_check");
  if (broken.step())
    throw DatabaseError("База данных не обновлена до версии схемы " + std::to_string(current_version()) +
                        ": записи таблицы " + broken.text(0) + " ссылаются на отсутствующие записи; "
                        "исправьте их прежней версией netdesk (netdesk check)");
  sql::exec(db, ("PRAGMA user_version = " + std::to_string(current_version())).c_str());
  sql::exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  transaction.commit();
}

}  // namespace

int current_version() { return static_cast<int>(steps().size()); }

void drop_change_triggers(sqlite3* db, const Table& table) {
  for (const char* change : {"_inserted", "_deleted", "_updated"})
    sql::exec(db, ("DROP TRIGGER IF EXISTS " + std::string(table.name) + change).c_str());
}

void create_change_triggers(sqlite3* db, const Table& table) { sql::exec(db, trigger_sql(table).c_str()); }

void drop_indexes(sqlite3* db, const Table& table) {
  for (const Column& column : table.columns)
    if (!column.references.empty() && column.name != table.key)
      sql::exec(db, ("DROP INDEX IF EXISTS " + std::string(table.name) + "_" + std::string(column.name)).c_str());
}

void create_indexes(sqlite3* db, const Table& table) {
  for (const std::string& index : index_sql(table)) sql::exec(db, index.c_str());
}

std::string key_column(const Table& table) { return table.key.empty() ? "id" : std::string(table.key); }

void configure(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sql::exec(db, "PRAGMA foreign_keys = ON");
  if (sql::switch_to_wal(db, kBusyTimeoutMs) != "wal")
    throw DatabaseError("База данных " + sql::file_of(db) +
                        " не может работать в режиме WAL (журнал упреждающей записи): переключить её в этот режим "
                        "не удалось; проверьте, что файл и его папка доступны для записи");
  sql::exec(db, "PRAGMA synchronous = NORMAL");
  // Room for an import's whole transaction in memory: spilling it to the
  // write-ahead log page by page took most of an import's time.
  sql::exec(db, "PRAGMA cache_size = -131072");
}

void create(sqlite3* db) { run_steps(db, 0); }

void upgrade(sqlite3* db) {
  int id = static_cast<int>(sql::single_integer(db, "PRAGMA application_id"));
  int version = static_cast<int>(sql::single_integer(db, "PRAGMA user_version"));
  if (id != kApplicationId) throw DatabaseError("Файл не является базой данных сети (netdesk): " + sql::file_of(db));
  if (version > current_version())
    throw DatabaseError("База данных " + sql::file_of(db) + " создана более новой версией netdesk (версия схемы " +
                        std::to_string(version) + ", эта программа знает до " + std::to_string(current_version()) +
                        "): откройте её новой версией");
  if (version < current_version()) run_steps(db, version);
}

Violation explain_constraint(const Table& table, const std::string& sqlite_message) {
  const std::string prefix = "CHECK constraint failed: ";
  auto at = sqlite_message.find(prefix);
  if (at != std::string::npos) {
    std::string name = sqlite_message.substr(at + prefix.size());
    if (name.rfind("rule_", 0) == 0) {
      std::size_t i = std::stoul(name.substr(5));
      if (i < table.rules.size()) return {std::string(table.rules[i].column), std::string(table.rules[i].message)};
    }
    auto underscore = name.rfind('_');
    if (underscore != std::string::npos) return {name.substr(0, underscore), "значение недопустимо"};
  }
  if (sqlite_message.find("FOREIGN KEY") != std::string::npos)
    return {"", "запись ссылается на отсутствующую запись другой таблицы"};
  return {"", "запись отвергнута базой данных: " + sqlite_message};
}

}  // namespace netdesk::schema
