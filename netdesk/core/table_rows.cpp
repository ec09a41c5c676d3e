/*
 * Reads the asked tables whole into memory as text. One read transaction opens before the version
 * query and lasts through every SELECT, so the version and all rows belong to the same state.
 */
#include "netdesk/core/table_rows.hpp"

#include "netdesk/core/records.hpp"
#include "netdesk/core/sqlite.hpp"

namespace netdesk {

TablesRead read_tables(const Database& db, const std::vector<const Table*>& which) {
  sqlite3* handle = sql::connection(db);
  sql::Transaction snapshot(handle, sql::Transaction::Read);
  TablesRead out;
  out.input_version = sql::single_integer(handle, "SELECT input_version FROM state");
  for (const Table* table : which) {
    TableRows& read = out.tables.emplace_back();
    read.table = table;
    sql::Statement statement(handle, records::select_sql(*table) + " ORDER BY 1");
    const int columns = static_cast<int>(table->columns.size());
    while (statement.step()) {
      std::vector<std::string>& row = read.rows.emplace_back();
      row.reserve(table->columns.size());
      // The table's own values start at result index 2, so its third column (i = 2) is read at 4.
      for (int i = 0; i < columns; ++i) row.push_back(records::stored_text(statement, i + 2));
    }
  }
  return out;
}

}  // namespace netdesk
