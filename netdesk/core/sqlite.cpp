#include "netdesk/core/sqlite.hpp"

#include <cerrno>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk::sql {

// A null connection and an in-memory database have no file name and get the words in brackets
// instead.
std::string file_of(sqlite3* db) {
  const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
  return name && *name ? name : "(в памяти)";
}

void raise(sqlite3* db, int code, const std::string& sqlite_message) {
  const std::string file = file_of(db);
  // What the host said, where SQLite's own code is as general as "I/O error".
  const int host = db ? sqlite3_system_errno(db) : 0;
  // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xFF gives 10,
  // SQLITE_IOERR. A full disk can show up as such an I/O error, so it is sorted out before the
  // switch, which would report it as a general one.
  const bool full =
      (code & 0xFF) == SQLITE_FULL || ((code & 0xFF) == SQLITE_IOERR && system::is_disk_full(host));
  if (full)
    throw Refusal("Нет места на диске для базы данных " + file +
                  ": ничего не записано, база осталась прежней; освободите место на диске и повторите");
  switch (code & 0xFF) {
    case SQLITE_READONLY:
      throw Refusal("База данных " + file +
                    " доступна только для чтения (нет права записи в файл или его папку, или диск только для "
                    "чтения): ничего не записано; дайте право записи или скопируйте базу туда, где оно есть");
    case SQLITE_IOERR:
      throw Refusal("Ошибка ввода-вывода в базе данных " + file +
                    (host ? " (" + files::error_text(host) + ")" : std::string()) +
                    ": ничего не записано, база осталась прежней; проверьте диск и повторите");
    case SQLITE_CORRUPT:
      throw DatabaseError("Файл базы данных " + file + " повреждён; восстановите его из резервной копии");
    case SQLITE_NOTADB:
      throw DatabaseError("Файл " + file +
                          " не является базой данных сети (netdesk): это не файл SQLite или он повреждён; укажите "
                          "файл базы данных сети");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw Refusal("База данных " + file +
                    " занята: другая программа держит её слишком долго; ничего не изменено, повторите позже");
    case SQLITE_CANTOPEN:
      throw DatabaseError("Не удалось открыть базу данных " + file + ": рядом с ней нужны файлы журнала (" + file +
                          "-wal, " + file +
                          "-shm), а создать их нельзя (папка недоступна для записи или диск только для чтения); "
                          "скопируйте базу в папку, где можно писать");
    // Constraint failures, among others, end here with the extended code intact for the caller.
    default:
      throw Error(code, sqlite_message);
  }
}

void fail(sqlite3* db, int code) {
  // Reads the connection's last error, so no other call may use the connection between the failure
  // and this one.
  const int extended = sqlite3_extended_errcode(db);
  raise(db, extended ? extended : code, sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    // Freed before raise(), which throws; the words are already copied into text.
    sqlite3_free(message);
    raise(db, sqlite3_extended_errcode(db), text);
  }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  // A failed prepare leaves stmt_ null, so nothing leaks although the destructor does not run for
  // a constructor that throws.
  if (rc != SQLITE_OK) fail(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(db_, rc);
}
void Statement::bind(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) fail(db_, rc);
}
void Statement::bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc);
}
void Statement::bind_kept(int index, std::string_view text) {
  int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) fail(db_, rc);
}
void Statement::bind_null(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(db_, rc);
}

int Statement::parameter(const char* name) const { return sqlite3_bind_parameter_index(stmt_, name); }

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Message and code are taken before the reset, so that it cannot alter what is reported. The
  // bindings stay after a failure.
  std::string message = sqlite3_errmsg(db_);
  int code = sqlite3_extended_errcode(db_);
  sqlite3_reset(stmt_);
  raise(db_, code, message);
}

void Statement::run() {
  while (step()) {
  }
  reset();
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // A parameter not bound again is NULL on the next run. This also drops the pointers bind_kept()
  // left.
  sqlite3_clear_bindings(stmt_);
}

// Ask for null or type before reading the value: integer() and real() give 0 for NULL, text() an
// empty string, and SQLite leaves the type undefined after a conversion.
bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
int Statement::type(int column) const { return sqlite3_column_type(stmt_, column); }
std::string Statement::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length is asked for after sqlite3_column_text, so that it counts the bytes of the UTF-8
  // text; zero bytes inside are kept.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// A BEGIN refused (a busy database, say) throws before the object exists:
// there is nothing to roll back.
Transaction::Transaction(sqlite3* db, Kind kind) : db_(db), write_(kind == Write) {
  exec(db, kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  // Fails without effect when SQLite has already rolled back by itself, as it may on a full disk.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  exec(db_, "COMMIT");
  // Cleared only once COMMIT has succeeded: after a refused one the destructor still rolls back.
  open_ = false;
  if (write_) checkpoint(db_);
}

// Passive: it never waits and never makes a commit fail. What a reader of an
// older snapshot keeps it from copying is copied by the next checkpoint (the
// server's, when its last request ends).
bool checkpoint(sqlite3* db) {
  int frames = 0, copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
  // With 10 frames in the log and 7 copied the answer is false. Outside WAL SQLite sets both to
  // -1, which gives true.
  return rc == SQLITE_OK && copied == frames;
}

std::int64_t single_integer(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  // No row and a NULL both give 0.
  return statement.step() ? statement.integer(0) : 0;
}

bool has_column(sqlite3* db, std::string_view table, std::string_view column) {
  Statement info(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  info.bind(1, table);
  info.bind(2, column);
  return info.step();
}

ForeignKeysOff::ForeignKeysOff(sqlite3* db) : db_(db) { exec(db_, "PRAGMA foreign_keys = OFF"); }

ForeignKeysOff::~ForeignKeysOff() { sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); }

std::string switch_to_wal(sqlite3* db, int wait_ms) {
  constexpr int kPauseMs = 20;
  for (int waited = 0;; waited += kPauseMs) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      std::string text = mode ? mode : "";
      sqlite3_finalize(statement);
      return text;
    }
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    // The pauses alone are counted. With wait_ms 50 the tries come at 0, 20, 40 and 60, and the
    // fourth throws; with 0 there is one try. An error other than busy throws at once.
    if ((rc & 0xFF) != SQLITE_BUSY || waited >= wait_ms) raise(db, rc, message);
    sqlite3_sleep(kPauseMs);
  }
}

// The switch is refused at once (SQLITE_BUSY, no waiting) while another
// connection has the file open: that is the test of being alone.
JournalInPlace::JournalInPlace(sqlite3* db, bool wanted) : db_(db) {
  if (!wanted) return;
  sqlite3_stmt* switched = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = DELETE", -1, &switched, nullptr) == SQLITE_OK &&
      sqlite3_step(switched) == SQLITE_ROW) {
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(switched, 0));
    // SQLite answers with the mode now in force, so only "delete" proves the switch; on a refusal
    // in_place_ stays false and nothing is thrown.
    in_place_ = mode && std::string_view(mode) == "delete";
  }
  sqlite3_finalize(switched);
}

// A refusal here (another program's reader came in meanwhile) loses
// nothing: the data are committed or rolled back already, and the next
// connection netdesk opens switches the file to WAL.
JournalInPlace::~JournalInPlace() {
  if (in_place_) sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
}

}  // namespace netdesk::sql
