// The database's layout, made from the table description: tables with their
// CHECKs and foreign keys, the indexes of the look-ups, the version counter;
// the settings of every connection; and the steps that bring an older file
// up to date (PRAGMA user_version counts them).
#pragma once

#include <sqlite3.h>

#include <string>

#include "netdesk/core/tables.hpp"

namespace netdesk::schema {

// The version this build writes; open() upgrades files below it.
int current_version();

// Marks the file as a network database (PRAGMA application_id).
constexpr int kApplicationId = 0x4E44534B;  // "NDSK"

// The SQL name of a table's record number: its key column, or `id` for the
// one-record table of general data.
std::string key_column(const Table& table);

// WAL, foreign keys, the busy timeout: on every connection.
void configure(sqlite3* db);
// A new file's layout, at the current version.
void create(sqlite3* db);
// Brings the file to the current version; refuses a file that is not a
// network database or that a newer build has written.
void upgrade(sqlite3* db);

// The triggers that count changes made around netdesk, for one table. An
// import drops and makes them again inside its transaction: a trigger makes
// SQLite keep a statement journal for every row written, which tripled the
// time of a large import.
void drop_change_triggers(sqlite3* db, const Table& table);
void create_change_triggers(sqlite3* db, const Table& table);
// The indexes of a table's references: an import drops them and makes them
// again once its rows are in, a sort instead of a million scattered inserts.
void drop_indexes(sqlite3* db, const Table& table);
void create_indexes(sqlite3* db, const Table& table);

// The CHECK constraint named by a failed statement's message, mapped back to
// the column and Russian text of the rule it stands for.
struct Violation {
  std::string column;
  std::string message;
};
Violation explain_constraint(const Table& table, const std::string& sqlite_message);

}  // namespace netdesk::schema
