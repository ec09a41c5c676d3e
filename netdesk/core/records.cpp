/*
 * Builds the SQL text for a table from its column list and moves values between statements and
 * records by position alone. The SELECT puts the key and version before the columns, while the
 * writes put the version after them, so the builders, read_row() and bind_values() have to change
 * together. Around a write, next_input_version() supplies the version to bind and finish_write()
 * clears the mark it sets.
 */
#include "netdesk/core/records.hpp"

#include "netdesk/core/schema.hpp"

namespace netdesk::records {

std::string select_sql(const Table& table) {
  std::string sql = "SELECT " + schema::key_column(table) + ", version";
  for (const Column& column : table.columns) sql += ", " + std::string(column.name);
  return sql + " FROM " + std::string(table.name);
}

Record read_row(const Table& table, const sql::Statement& row) {
  Record record;
  record.number = row.integer(0);
  record.version = row.integer(1);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    // Column i stands at i + 2, after the key (0) and the version (1) that select_sql() puts
    // first.
    record.fields.emplace(std::string(table.columns[i].name), stored_text(row, static_cast<int>(i) + 2));
  }
  return record;
}

std::string stored_text(const sql::Statement& row, int column) {
  switch (row.type(column)) {
    case SQLITE_INTEGER: return std::to_string(row.integer(column));
    case SQLITE_FLOAT: return format_real(row.real(column));
    // A NULL and an empty text both come out as "".
    case SQLITE_NULL: return "";
    default: return row.text(column);
  }
}

std::string insert_sql(const Table& table) {
  std::string names, marks;
  for (const Column& column : table.columns) {
    names += std::string(column.name) + ", ";
    marks += "?, ";
  }
  std::string sql = "INSERT INTO " + std::string(table.name) + " (";
  // A table without a key has its id written as a literal 1, so its parameters are still just the
  // columns and the version.
  if (table.key.empty()) return sql + "id, " + names + "version) VALUES (1, " + marks + "?)";
  return sql + names + "version) VALUES (" + marks + "?)";
}

std::string insert_sql(const Table& table, std::size_t rows) {
  std::string sql = insert_sql(table);
  // Cuts out the first row's group, e.g. "(?, ?, ?)" for two columns; 8 is the length of " VALUES
  // ".
  const std::string one = sql.substr(sql.find(" VALUES ") + 8);
  // `rows` has to be at least 1: the subtraction is unsigned and 0 would wrap round.
  sql.reserve(sql.size() + (rows - 1) * (one.size() + 2));
  for (std::size_t i = 1; i < rows; ++i) sql.append(", ").append(one);
  return sql;
}

std::string update_sql(const Table& table) {
  std::string sql = "UPDATE " + std::string(table.name) + " SET ";
  for (const Column& column : table.columns) sql += std::string(column.name) + " = ?, ";
  return sql + "version = ? WHERE " + schema::key_column(table) + " = ?";
}

int bind_values(sql::Statement& statement, const std::vector<Value>& values, std::int64_t version, int first) {
  int index = first;
  for (const Value& value : values) {
    switch (value.kind) {
      case Value::Integer: statement.bind(index, value.integer); break;
      case Value::Real: statement.bind(index, value.real); break;
      case Value::Text: statement.bind_kept(index, value.text); break;
      case Value::Null: statement.bind_null(index); break;
    }
    ++index;
  }
  statement.bind(index, version);
  // With three values from index 1 the version is bound at 4 and 5 is returned, which is where
  // update_sql() has its key.
  return index + 1;
}

std::int64_t next_input_version(sqlite3* db) {
  sql::Statement statement(db, "UPDATE state SET input_version = input_version + 1, writer = 1 RETURNING input_version");
  if (!statement.step()) throw DatabaseError("В базе данных нет счётчика изменений (таблица state)");
  return statement.integer(0);
}

void finish_write(sqlite3* db) { sql::exec(db, "UPDATE state SET writer = NULL"); }

std::size_t key_index(const Table& table) {
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].name == table.key) return i;
  // The column count means that no column is the key; key_of() then falls back to 1.
  return table.columns.size();
}

std::int64_t key_of(const Table& table, const std::vector<Value>& values) {
  std::size_t i = key_index(table);
  return i < values.size() ? values[i].integer : 1;
}

std::string numbers_text(const std::vector<std::int64_t>& numbers) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t i = 0; i < numbers.size() && i < kShown; ++i) {
    if (i) text += ", ";
    text += std::to_string(numbers[i]);
  }
  // 13 numbers give the first ten and "и ещё 3".
  if (numbers.size() > kShown) text += " и ещё " + std::to_string(numbers.size() - kShown);
  return text;
}

}  // namespace netdesk::records
