// A network's input data in one SQLite file, and the record operations that
// the command line, the screens and users' scripts share. Every call is one
// transaction: it changes everything it says or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace netdesk {

class Database;
namespace sql {
// The connection under a database, for the core's modules only (sqlite.hpp).
sqlite3* connection(const Database& db);
}  // namespace sql

// Field values as text, keyed by column name, written as in the CSV files
// (numbers with a decimal point, an empty text for an absent value).
using Fields = std::map<std::string, std::string, std::less<>>;

struct Record {
  std::int64_t number = 0;   // the value of the table's key column
  std::int64_t version = 0;  // changes on every write of this record
  Fields fields;             // every column of the table, the key included
};

struct Page {
  std::vector<Record> records;  // in key order
  std::int64_t total = 0;       // records in the table
  int page = 1;                 // from 1
  int size = 0;
};

// A problem with one field of a record, or with the record as a whole
// (column empty), in Russian.
struct FieldError {
  std::string column;
  std::string message;
};

// A refused operation: nothing was changed. what() is the whole message in
// Russian; errors name the fields where that is possible. A lost update
// (the record changed since it was read) and a delete of a record in use
// are refusals too, with the reason in what().
class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const std::string& message, std::vector<FieldError> field_errors = {})
      : std::runtime_error(message), errors(std::move(field_errors)) {}
  std::vector<FieldError> errors;
};

// The file could not be opened, created or read as a network database.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  static Database create(const std::filesystem::path& file);  // refuses an existing file
  static Database open(const std::filesystem::path& file);    // brings an older schema up to date
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  Page list(std::string_view table, int page, int size) const;
  std::optional<Record> get(std::string_view table, std::int64_t number) const;
  // The record before or after `number` in key order (direction -1 or +1).
  std::optional<Record> neighbour(std::string_view table, std::int64_t number, int direction) const;

  // The numbers of the records whose `column` holds `value`, in key order
  // (through the column's index: the look-ups of the references).
  std::vector<std::int64_t> numbers_where(std::string_view table, std::string_view column, std::int64_t value) const;
  // How many records stand before `number` in key order: its place in the table.
  std::int64_t position(std::string_view table, std::int64_t number) const;

  // Inserts the record, or writes it when a record with its key exists. A
  // write passes the version it read: if the stored record has another, the
  // write is refused (somebody else changed it). An insert passes nullopt
  // and is refused when the key is taken. Returns the record as stored.
  Record put(std::string_view table, const Fields& fields, std::optional<std::int64_t> read_version);
  // Writes over the record as it stands (inserts it when there is none): the
  // read of the fields not named and the write are one transaction, so a
  // write of somebody else can neither come between them nor be lost.
  Record put_over(std::string_view table, const Fields& fields);
  // Refused with the names of the records that use it (sections of a node...).
  void remove(std::string_view table, std::int64_t number, std::optional<std::int64_t> read_version);

  // One change of several made together (an edit on the map): a write as
  // put() or put_over() does it, or a delete as remove().
  struct Change {
    enum Kind { Put, PutOver, Remove } kind = Put;
    std::string table;
    Fields fields;                           // Put, PutOver: the fields, the key among them
    std::int64_t number = 0;                 // Remove: the record
    std::optional<std::int64_t> read_version;
  };
  // All the changes in one transaction and one step of the history, named
  // `what`; any refusal refuses them all. Returns the records written, in order.
  std::vector<Record> apply(const std::vector<Change>& changes, const std::string& what);

  // Who makes the changes of this connection, for the history: "команда
  // put", "экран «Трубы»", "карта".
  void set_origin(std::string origin) { origin_ = std::move(origin); }
  const std::string& origin() const { return origin_; }
  // Copies what the write-ahead log holds into the database file, when no
  // reader keeps it from doing so: for a server, when its requests are done.
  // False when the file alone still lacks a committed write (a reader of an
  // older state holds it back, or the disk has no room for it).
  bool checkpoint() const;

  // Changes whenever any input record changes; stored with the results so
  // that stale results can be told apart.
  std::int64_t input_version() const;

 private:
  friend sqlite3* sql::connection(const Database& db);
  explicit Database(sqlite3* db);
  sqlite3* db_ = nullptr;
  std::string origin_ = "netdesk";
};

}  // namespace netdesk
