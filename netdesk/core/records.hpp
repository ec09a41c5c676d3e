// The SQL of one table's records, shared by the record operations and the
// import: how a row is read into a Record, inserted and updated, and the
// input-version counter every write raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk::records {

// "SELECT key, version, columns... FROM table"; read_row() takes its rows.
std::string select_sql(const Table& table);
Record read_row(const Table& table, const sql::Statement& row);
// A stored value as the files write it.
std::string stored_text(const sql::Statement& row, int column);

// Parameters: the columns in order, then the version (an update: then the key).
std::string insert_sql(const Table& table);
// An INSERT of `rows` rows at once, each row's parameters as above.
std::string insert_sql(const Table& table, std::size_t rows);
std::string update_sql(const Table& table);
// The values' texts are bound without a copy: `values` stays as it is until
// the statement is run (or reset).
// `first`: the index of the row's first parameter; returns the one after its last.
int bind_values(sql::Statement& statement, const std::vector<Value>& values, std::int64_t version, int first = 1);

// Raises the counter of input changes and returns its new value: the version
// of every record the running command writes. The state row stays marked as
// the command's until finish_write(), which every write calls before it commits.
std::int64_t next_input_version(sqlite3* db);
void finish_write(sqlite3* db);

// The record number a record's values give (1 for the one general record).
std::int64_t key_of(const Table& table, const std::vector<Value>& values);
std::size_t key_index(const Table& table);

// "«Участки сети» 3, 7, 9 и ещё 4": numbers named in a refusal, a few of them.
std::string numbers_text(const std::vector<std::int64_t>& numbers);

}  // namespace netdesk::records
