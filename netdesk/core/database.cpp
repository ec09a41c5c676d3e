#include "netdesk/core/database.hpp"

#include <cstring>
#include <cerrno>

#include "dosrt/filename.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/records.hpp"
#include "netdesk/core/schema.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/system.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk {
namespace {

constexpr int kMaxPageSize = 1000;

std::string title_of(const Table& table) { return "«" + std::string(table.title) + "»"; }

std::string record_name(const Table& table, std::int64_t number) {
  if (table.key.empty()) return "Запись таблицы " + title_of(table);
  return "Запись " + std::to_string(number) + " таблицы " + title_of(table);
}

std::string errors_text(const std::vector<FieldError>& errors) {
  std::string text;
  for (const FieldError& error : errors)
    text += (text.empty() ? "" : "; ") + (error.column.empty() ? "" : error.column + ": ") + error.message;
  return text;
}

sqlite3* open_file(const std::filesystem::path& file, int flags) {
  sqlite3* db = nullptr;
  // SQLite takes file names as UTF-8 on every host (on Windows it opens them
  // through the wide calls).
  int rc = sqlite3_open_v2(dosrt::utf8_of(file).c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw DatabaseError("Не удалось открыть базу данных " + file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

std::optional<Record> find_record(sqlite3* db, const Table& table, std::int64_t number) {
  sql::Statement statement(db, records::select_sql(table) + " WHERE " + schema::key_column(table) + " = ?");
  statement.bind(1, number);
  if (!statement.step()) return std::nullopt;
  return records::read_row(table, statement);
}

bool exists(sqlite3* db, const Table& table, std::int64_t number) {
  sql::Statement statement(db, "SELECT 1 FROM " + std::string(table.name) + " WHERE " + schema::key_column(table) + " = ?");
  statement.bind(1, number);
  return statement.step();
}

// The columns that name a missing record of another table.
std::vector<FieldError> missing_references(sqlite3* db, const Table& table, const std::vector<Value>& values) {
  std::vector<FieldError> errors;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Column& column = table.columns[i];
    if (column.references.empty() || values[i].kind != Value::Integer) continue;
    const Table& parent = table_named(column.references);
    if (!exists(db, parent, values[i].integer))
      errors.push_back({std::string(column.name),
                        "в таблице " + title_of(parent) + " нет записи " + std::to_string(values[i].integer)});
  }
  return errors;
}

// The write itself; a CHECK the description does not repeat in C++ (a rule
// over several columns) comes back as SQLite's refusal and is named here.
void write_row(sqlite3* db, const Table& table, const std::vector<Value>& values, std::int64_t version,
               bool update) {
  sql::Statement statement(db, update ? records::update_sql(table) : records::insert_sql(table));
  records::bind_values(statement, values, version);
  if (update) statement.bind(static_cast<int>(values.size()) + 2, records::key_of(table, values));
  try {
    statement.run();
  } catch (const sql::Error& error) {
    if ((error.code() & 0xFF) != SQLITE_CONSTRAINT) throw;
    schema::Violation violation = schema::explain_constraint(table, error.what());
    throw Refusal("Запись не записана: " + violation.column + ": " + violation.message,
                  {{violation.column, violation.message}});
  }
}

// Refuses a write or delete based on a version that is no longer the stored one.
void check_version(const Table& table, std::int64_t number, const std::optional<Record>& stored,
                   std::optional<std::int64_t> read_version) {
  if (!read_version) return;
  if (!stored)
    throw Refusal(record_name(table, number) + " удалена другим пользователем после того, как была прочитана");
  if (stored->version != *read_version)
    throw Refusal(record_name(table, number) +
                  " изменена другим пользователем после того, как была прочитана; прочитайте её заново "
                  "и повторите изменения");
}

}  // namespace

Database::Database(sqlite3* db) : db_(db) {}
Database::Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}
Database::~Database() { sqlite3_close(db_); }

Database Database::create(const std::filesystem::path& file) {
  // Made exclusively, so that an existing file, a network or anything else,
  // is never taken over.
  const system::Written made = system::write_new(file, {}, true, false);
  if (made.error != 0) {
    if (made.opened) system::remove_quietly(file);
    if (made.error == EEXIST) throw DatabaseError("Файл " + file.string() + " уже существует");
    throw DatabaseError("Не удалось создать файл " + file.string() + ": " + files::error_text(made.error));
  }
  try {
    Database database(open_file(file, SQLITE_OPEN_READWRITE));
    schema::configure(database.db_);
    schema::create(database.db_);
    return database;
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw;
  }
}

Database Database::open(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw DatabaseError("Нет файла базы данных " + file.string());
  Database database(open_file(file, SQLITE_OPEN_READWRITE));
  try {
    schema::configure(database.db_);
    schema::upgrade(database.db_);
  } catch (const sql::Error& error) {
    throw DatabaseError("Файл " + file.string() + " не является базой данных сети: " + error.what());
  } catch (const DatabaseError& error) {
    throw DatabaseError(std::string(error.what()) + ": " + file.string());  // which file, for a script's log
  }
  return database;
}

Page Database::list(std::string_view table_name, int page, int size) const {
  const Table& table = table_named(table_name);
  if (page < 1) throw Refusal("Номер страницы должен быть не меньше 1");
  if (size < 1 || size > kMaxPageSize)
    throw Refusal("Размер страницы должен быть от 1 до " + std::to_string(kMaxPageSize));
  sql::Transaction transaction(db_, sql::Transaction::Read);
  Page result;
  result.page = page;
  result.size = size;
  result.total = sql::single_integer(db_, ("SELECT count(*) FROM " + std::string(table.name)).c_str());
  sql::Statement statement(db_, records::select_sql(table) + " ORDER BY " + schema::key_column(table) +
                                     " LIMIT ? OFFSET ?");
  statement.bind(1, static_cast<std::int64_t>(size));
  statement.bind(2, static_cast<std::int64_t>(page - 1) * size);
  while (statement.step()) result.records.push_back(records::read_row(table, statement));
  return result;
}

std::optional<Record> Database::get(std::string_view table_name, std::int64_t number) const {
  return find_record(db_, table_named(table_name), number);
}

std::optional<Record> Database::neighbour(std::string_view table_name, std::int64_t number, int direction) const {
  const Table& table = table_named(table_name);
  std::string key = schema::key_column(table);
  sql::Statement statement(db_, records::select_sql(table) + " WHERE " + key + (direction < 0 ? " < ?" : " > ?") +
                                     " ORDER BY " + key + (direction < 0 ? " DESC" : "") + " LIMIT 1");
  statement.bind(1, number);
  if (!statement.step()) return std::nullopt;
  return records::read_row(table, statement);
}

Record Database::put(std::string_view table_name, const Fields& fields, std::optional<std::int64_t> read_version) {
  return write(table_name, fields, read_version, false);
}

Record Database::put_over(std::string_view table_name, const Fields& fields) {
  return write(table_name, fields, std::nullopt, true);
}

Record Database::write(std::string_view table_name, const Fields& fields, std::optional<std::int64_t> read_version,
                       bool over) {
  const Table& table = table_named(table_name);
  if (auto errors = unknown_fields(table, fields); !errors.empty())
    throw Refusal("Запись не записана: " + errors_text(errors), errors);
  std::int64_t number = 1;
  if (!table.key.empty()) {
    Value key;
    auto it = fields.find(table.key);
    auto errors = parse_field(*find_column(table, table.key), it == fields.end() ? "" : it->second, key);
    if (!errors.empty()) throw Refusal("Запись не записана: " + errors_text(errors), errors);
    number = key.integer;
  }
  sql::Transaction transaction(db_, sql::Transaction::Write);
  std::optional<Record> stored = find_record(db_, table, number);
  if (over && stored) read_version = stored->version;
  if (stored && !read_version) {
    std::string message = record_name(table, number) + " уже есть";
    throw Refusal(message, {{std::string(table.key), message}});
  }
  check_version(table, number, stored, read_version);
  // A write keeps the stored value of every field it does not name.
  Fields complete = stored ? stored->fields : Fields{};
  for (const auto& [name, text] : fields) complete[name] = text;
  std::vector<Value> values;
  auto errors = parse_record(table, complete, values);
  if (errors.empty()) errors = missing_references(db_, table, values);
  if (!errors.empty()) throw Refusal("Запись не записана: " + errors_text(errors), errors);
  std::int64_t version = records::next_input_version(db_);
  write_row(db_, table, values, version, stored.has_value());
  Record written = *find_record(db_, table, number);
  records::finish_write(db_);
  transaction.commit();
  return written;
}

void Database::remove(std::string_view table_name, std::int64_t number, std::optional<std::int64_t> read_version) {
  const Table& table = table_named(table_name);
  sql::Transaction transaction(db_, sql::Transaction::Write);
  std::optional<Record> stored = find_record(db_, table, number);
  if (!stored) {
    if (read_version) check_version(table, number, stored, read_version);
    throw Refusal("В таблице " + title_of(table) + " нет записи " + std::to_string(number));
  }
  check_version(table, number, stored, read_version);
  std::string users;
  for (const Reference& reference : references_to(table)) {
    sql::Statement statement(db_, "SELECT " + schema::key_column(*reference.table) + " FROM " +
                                      std::string(reference.table->name) + " WHERE " +
                                      std::string(reference.column->name) + " = ? ORDER BY 1");
    statement.bind(1, number);
    std::vector<std::int64_t> numbers;
    while (statement.step()) numbers.push_back(statement.integer(0));
    if (!numbers.empty())
      users += (users.empty() ? "" : "; ") + title_of(*reference.table) + " " + records::numbers_text(numbers) +
               " (поле " + std::string(reference.column->name) + ")";
  }
  if (!users.empty())
    throw Refusal(record_name(table, number) + " не удалена: на неё ссылаются " + users);
  records::next_input_version(db_);
  sql::Statement statement(db_, "DELETE FROM " + std::string(table.name) + " WHERE " + schema::key_column(table) + " = ?");
  statement.bind(1, number);
  statement.run();
  records::finish_write(db_);
  transaction.commit();
}

std::int64_t Database::input_version() const { return sql::single_integer(db_, "SELECT input_version FROM state"); }

sqlite3* Database::handle() const { return db_; }

}  // namespace netdesk
