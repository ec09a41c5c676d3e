#include "netdesk/core/database.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "dosrt/filename.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/history.hpp"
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

// The start of a refused write's message: the record, when its number is known.
std::string not_saved(const Table& table, std::optional<std::int64_t> number) {
  return (number ? record_name(table, *number) : "Запись таблицы " + title_of(table)) + " не сохранена: ";
}

// A field as the screens label it, its CSV column beside: «Длина, м (length_m)».
// A field the table does not have is named as it was given.
std::string field_title(const Table& table, std::string_view column) {
  const Column* c = find_column(table, column);
  if (!c) return std::string(column);
  std::string label(c->label);
  if (!c->unit.empty()) label += ", " + std::string(c->unit);
  return "«" + label + " (" + std::string(column) + ")»";
}

std::string errors_text(const Table& table, const std::vector<FieldError>& errors) {
  std::string text;
  for (const FieldError& error : errors)
    text += (text.empty() ? "" : "; ") + (error.column.empty() ? "" : field_title(table, error.column) + ": ") +
            error.message;
  return text;
}

// SQLite's count of its own memory takes a process-wide lock around every
// allocation (two million of them in an import of 10^5 rows); nothing here
// reads the count. Set before SQLite starts, that is before the first open:
// later it is refused and changes nothing.
void stop_memory_count() {
  static const bool stopped = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
  (void)stopped;
}

sqlite3* open_file(const std::filesystem::path& file, int flags) {
  stop_memory_count();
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

// What a file must be before netdesk opens it for writing, told from its
// first bytes and, where those cannot say, by SQLite reading it without
// write access: a file refused here is left exactly as it was (opening a
// foreign file for writing would switch it to WAL, and an empty one would get
// a database header).
constexpr std::size_t kHeaderBytes = 100;            // SQLite's file header
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its terminating NUL, the first 16 bytes
constexpr std::size_t kApplicationIdAt = 68;          // big-endian, as PRAGMA application_id

// The file's first bytes read through SQLite's own file layer, not through a
// descriptor of ours: closing any descriptor of a file drops every POSIX lock
// the process holds on it, those of its open connections too (a server
// opening one more connection beside them). Another program's connection then
// takes itself for the last one when it closes, resets the write-ahead log
// under them, and they go on reading the data as they were, writing over
// changes they never saw. SQLite's unix layer keeps such a descriptor open
// until the locks on the file are gone.
system::Start read_start_shared(const std::filesystem::path& file, std::size_t size) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return {system::Start::missing, ENOENT, {}};
  if (std::filesystem::is_directory(status)) return {system::Start::not_opened, EISDIR, {}};
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  std::string name(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
  if (vfs->xFullPathname(vfs, dosrt::utf8_of(file).c_str(), vfs->mxPathname + 1, name.data()) != SQLITE_OK)
    return {system::Start::not_opened, ENAMETOOLONG, {}};
  std::vector<std::max_align_t> storage(static_cast<std::size_t>(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
  auto* handle = reinterpret_cast<sqlite3_file*>(storage.data());
  int flags = 0;
  errno = 0;
  if (vfs->xOpen(vfs, name.c_str(), handle, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags) != SQLITE_OK) {
    const int error = errno ? errno : EACCES;
    if (handle->pMethods) handle->pMethods->xClose(handle);
    return {system::Start::not_opened, error, {}};
  }
  system::Start start;
  sqlite3_int64 length = 0;
  int rc = handle->pMethods->xFileSize(handle, &length);
  start.bytes.assign(std::min<std::size_t>(size, rc == SQLITE_OK ? static_cast<std::size_t>(length) : 0), '\0');
  if (rc == SQLITE_OK && !start.bytes.empty())
    rc = handle->pMethods->xRead(handle, start.bytes.data(), static_cast<int>(start.bytes.size()), 0);
  const int error = errno ? errno : EIO;
  handle->pMethods->xClose(handle);
  if (rc != SQLITE_OK) return {system::Start::not_read, error, {}};
  return start;
}

std::string read_header(const std::filesystem::path& file) {
  const system::Start start = read_start_shared(file, kHeaderBytes);
  switch (start.failed) {
    case system::Start::missing:
      throw DatabaseError("Нет файла базы данных " + file.string() +
                          ": проверьте путь; новую базу создаёт команда init");
    case system::Start::not_opened:
      throw DatabaseError("Не удалось открыть базу данных " + file.string() + ": " + files::error_text(start.error));
    case system::Start::not_read:
      throw DatabaseError("Не удалось прочитать базу данных " + file.string() + ": " + files::error_text(start.error));
    case system::Start::none: break;
  }
  return start.bytes;
}

std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
  return value;
}

// The application id as a reader sees it: a file just made may still hold
// its marks in the write-ahead log only, while another connection has it open.
std::uint32_t application_id_read_only(const std::filesystem::path& file) {
  stop_memory_count();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(dosrt::utf8_of(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::uint32_t id = 0;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &statement, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
      id = static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return id;
}

void identify(const std::filesystem::path& file) {
  const std::string header = read_header(file);
  if (header.empty())
    throw DatabaseError("Файл " + file.string() +
                        " пуст и не является базой данных сети (netdesk); новую базу создаёт команда init");
  if (header.size() < kHeaderBytes || header.compare(0, sizeof kSqliteMagic, kSqliteMagic, sizeof kSqliteMagic) != 0)
    throw DatabaseError("Файл " + file.string() +
                        " не является базой данных сети (netdesk): это не файл SQLite; укажите файл базы данных сети");
  const std::uint32_t id = big_endian(std::string_view(header).substr(kApplicationIdAt, 4));
  std::error_code ec;
  if (id == static_cast<std::uint32_t>(schema::kApplicationId)) return;
  std::filesystem::path wal = file;
  wal += "-wal";
  if (std::filesystem::file_size(wal, ec) > 0 && !ec &&
      application_id_read_only(file) == static_cast<std::uint32_t>(schema::kApplicationId))
    return;
  throw DatabaseError("Файл не является базой данных сети (netdesk): " + file.string() +
                      " — это база данных SQLite другой программы; укажите файл базы данных сети");
}

void remove_database_files(const std::filesystem::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, ignored);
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
    throw Refusal(not_saved(table, records::key_of(table, values)) +
                      errors_text(table, {{violation.column, violation.message}}),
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

// The records that name this one, for the refusal of its delete.
std::string users_of(sqlite3* db, const Table& table, std::int64_t number) {
  std::string users;
  for (const Reference& reference : references_to(table)) {
    sql::Statement statement(db, "SELECT " + schema::key_column(*reference.table) + " FROM " +
                                     std::string(reference.table->name) + " WHERE " +
                                     std::string(reference.column->name) + " = ? ORDER BY 1");
    statement.bind(1, number);
    std::vector<std::int64_t> numbers;
    while (statement.step()) numbers.push_back(statement.integer(0));
    if (!numbers.empty())
      users += (users.empty() ? "" : "; ") + title_of(*reference.table) + " " + records::numbers_text(numbers) +
               " (поле " + field_title(*reference.table, reference.column->name) + ")";
  }
  return users;
}

// The step of the history that a call's changes make, begun by the first of
// them, and the input version every record it writes gets.
struct Step {
  sqlite3* db;
  const std::string& origin;
  const std::string& what;  // empty: named by its one change
  std::int64_t number = 0;
  std::int64_t version = 0;

  void begin(const std::string& what_of_change) {
    if (number) return;
    version = records::next_input_version(db);
    number = history::record::begin(db, origin, what.empty() ? what_of_change : what);
  }
};

std::string change_name(const Table& table, std::int64_t number, const char* done) {
  return title_of(table) + (table.key.empty() ? "" : " " + std::to_string(number)) + ": " + done;
}

Record write_record(Step& step, const Table& table, const Fields& fields, std::optional<std::int64_t> read_version,
                    bool over) {
  sqlite3* db = step.db;
  if (auto errors = unknown_fields(table, fields); !errors.empty())
    throw Refusal(not_saved(table, std::nullopt) + errors_text(table, errors), errors);
  std::int64_t number = 1;
  if (!table.key.empty()) {
    Value key;
    auto it = fields.find(table.key);
    auto errors = parse_field(*find_column(table, table.key), it == fields.end() ? "" : it->second, key);
    if (!errors.empty()) throw Refusal(not_saved(table, std::nullopt) + errors_text(table, errors), errors);
    number = key.integer;
  }
  std::optional<Record> stored = find_record(db, table, number);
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
  if (errors.empty()) errors = missing_references(db, table, values);
  if (!errors.empty()) throw Refusal(not_saved(table, number) + errors_text(table, errors), errors);
  step.begin(change_name(table, number, stored ? "изменена" : "добавлена"));
  history::record::before(db, step.number, table, number);
  write_row(db, table, values, step.version, stored.has_value());
  history::record::after(db, step.number, table, number);
  return *find_record(db, table, number);
}

void remove_record(Step& step, const Table& table, std::int64_t number, std::optional<std::int64_t> read_version) {
  sqlite3* db = step.db;
  std::optional<Record> stored = find_record(db, table, number);
  if (!stored) {
    if (read_version) check_version(table, number, stored, read_version);
    throw Refusal("В таблице " + title_of(table) + " нет записи " + std::to_string(number));
  }
  check_version(table, number, stored, read_version);
  if (std::string users = users_of(db, table, number); !users.empty())
    throw Refusal(record_name(table, number) + " не удалена: на неё ссылаются " + users);
  step.begin(change_name(table, number, "удалена"));
  history::record::before(db, step.number, table, number);
  sql::Statement statement(db, "DELETE FROM " + std::string(table.name) + " WHERE " + schema::key_column(table) + " = ?");
  statement.bind(1, number);
  statement.run();
  history::record::after(db, step.number, table, number);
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
  } catch (const Refusal& refusal) {
    // A file that could not be made (a full disk) is a database not created.
    remove_database_files(file);
    throw DatabaseError(refusal.what());
  } catch (...) {
    remove_database_files(file);
    throw;
  }
}

Database Database::open(const std::filesystem::path& file) {
  identify(file);
  Database database(open_file(file, SQLITE_OPEN_READWRITE));
  schema::configure(database.db_);
  schema::upgrade(database.db_);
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

std::vector<std::int64_t> Database::numbers_where(std::string_view table_name, std::string_view column,
                                                 std::int64_t value) const {
  const Table& table = table_named(table_name);
  if (!find_column(table, column))
    throw Refusal("В таблице " + title_of(table) + " нет поля " + std::string(column));
  sql::Statement statement(db_, "SELECT " + schema::key_column(table) + " FROM " + std::string(table.name) +
                                    " WHERE \"" + std::string(column) + "\" = ? ORDER BY 1");
  statement.bind(1, value);
  std::vector<std::int64_t> numbers;
  while (statement.step()) numbers.push_back(statement.integer(0));
  return numbers;
}

std::int64_t Database::position(std::string_view table_name, std::int64_t number) const {
  const Table& table = table_named(table_name);
  sql::Statement statement(db_, "SELECT count(*) FROM " + std::string(table.name) + " WHERE " +
                                    schema::key_column(table) + " < ?");
  statement.bind(1, number);
  statement.step();
  return statement.integer(0);
}

Record Database::put(std::string_view table_name, const Fields& fields, std::optional<std::int64_t> read_version) {
  return apply({{Change::Put, std::string(table_name), fields, 0, read_version}}, "").front();
}

Record Database::put_over(std::string_view table_name, const Fields& fields) {
  return apply({{Change::PutOver, std::string(table_name), fields, 0, std::nullopt}}, "").front();
}

void Database::remove(std::string_view table_name, std::int64_t number, std::optional<std::int64_t> read_version) {
  apply({{Change::Remove, std::string(table_name), {}, number, read_version}}, "");
}

std::vector<Record> Database::apply(const std::vector<Change>& changes, const std::string& what) {
  sql::Transaction transaction(db_, sql::Transaction::Write);
  Step step{db_, origin_, what};
  std::vector<Record> written;
  for (const Change& change : changes) {
    const Table& table = table_named(change.table);
    if (change.kind == Change::Remove) {
      remove_record(step, table, change.number, change.read_version);
      continue;
    }
    written.push_back(write_record(step, table, change.fields, change.read_version, change.kind == Change::PutOver));
  }
  if (step.number) records::finish_write(db_);
  transaction.commit();
  return written;
}

std::int64_t Database::input_version() const { return sql::single_integer(db_, "SELECT input_version FROM state"); }

bool Database::checkpoint() const { return sql::checkpoint(db_); }

sqlite3* sql::connection(const Database& db) { return db.db_; }

}  // namespace netdesk
