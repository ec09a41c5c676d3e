// A thin layer over SQLite's C interface for the core's own use: statements
// that finalize themselves, transactions that roll back unless committed,
// and failures turned into exceptions. The failures a user meets (a full
// disk, a read-only, busy or damaged file) come out as Refusal or
// DatabaseError with the file named and what to do, in Russian; the rest
// as Error carrying SQLite's code and message for the core to look at.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace netdesk::sql {

// SQLite refused a statement; code() is its extended result code.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The file behind a connection, for messages that name it.
std::string file_of(sqlite3* db);
[[noreturn]] void fail(sqlite3* db, int code);
// Throws what `code` (extended) means for the user of the file behind `db`.
[[noreturn]] void raise(sqlite3* db, int code, const std::string& sqlite_message);
void exec(sqlite3* db, const char* sql);
// Whether the table has the column: a schema step that adds it runs once.
bool has_column(sqlite3* db, std::string_view table, std::string_view column);

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  void bind(int index, std::int64_t value);
  void bind(int index, double value);
  void bind(int index, std::string_view text);
  // A text that stays as it is until the statement is reset (run() resets
  // it): bound without SQLite's copy, which an import pays once a row.
  void bind_kept(int index, std::string_view text);
  void bind_null(int index);
  // The index of a named parameter (":min"), 0 when the statement has none of that name.
  int parameter(const char* name) const;
  // A row is there (true) or the statement is done (false).
  bool step();
  // Runs a statement that returns no rows, then makes it ready again.
  void run();
  void reset();

  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  int type(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Copies the write-ahead log's committed pages into the database file, so
// that the file alone (copied by a user, say) holds every change. True when
// all of them are there.
bool checkpoint(sqlite3* db);

// BEGIN IMMEDIATE for writes (the lock is taken, or waited for, at once, so
// that a write never fails half-way on a busy database), BEGIN for reads. A
// write's commit is followed by a checkpoint.
class Transaction {
 public:
  enum Kind { Read, Write };
  Transaction(sqlite3* db, Kind kind);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  sqlite3* db_;
  bool write_;
  bool open_ = true;
};

std::int64_t single_integer(sqlite3* db, const char* sql);

// Foreign keys off on the connection while it lives (set outside any
// transaction: SQLite ignores the pragma inside one), on again after,
// whatever happened. For the writers that check references themselves.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(sqlite3* db);
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff();

 private:
  sqlite3* db_;
};

// A write that replaces most of a database while no other connection has it
// open goes into the file once, with the pages it overwrites kept in a
// rollback journal beside it, instead of into the write-ahead log first and
// then again into the file: an import of a city writes 140 MB instead of
// 280. Made outside any transaction. SQLite leaves WAL only while no other
// connection has the file open; otherwise (a server beside the command) the
// write goes through the log as any other and in_place() is false. A kill at
// any point leaves a journal that the next opening rolls back: the old data
// or, once the commit is through, the new. Back to WAL when it ends,
// whatever happened; a connection opened meanwhile waits for that
// (schema::configure()).
class JournalInPlace {
 public:
  // Nothing changes unless `wanted`.
  JournalInPlace(sqlite3* db, bool wanted);
  JournalInPlace(const JournalInPlace&) = delete;
  JournalInPlace& operator=(const JournalInPlace&) = delete;
  ~JournalInPlace();
  bool in_place() const { return in_place_; }

 private:
  sqlite3* db_;
  bool in_place_ = false;
};

// Switches the file to WAL and returns the mode it is in then. SQLite
// refuses the switch at once while another connection writes the file in
// place (JournalInPlace): that is waited for, up to `wait_ms`, as for any
// other writer.
std::string switch_to_wal(sqlite3* db, int wait_ms);

}  // namespace netdesk::sql
