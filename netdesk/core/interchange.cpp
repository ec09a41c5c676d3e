#include "netdesk/core/interchange.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "dosrt/filename.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/history.hpp"
#include "netdesk/core/prefetch.hpp"
#include "netdesk/core/records.hpp"
#include "netdesk/core/schema.hpp"
#include "netdesk/core/sheets.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/system.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk {
namespace {

// Past this many problems an import stops looking: the user has enough to fix.
constexpr std::size_t kMaxProblems = 100;
// A table's CSV file: room for some ten million rows (a city's million
// sections take about 50 MB).
constexpr std::uintmax_t kMaxTableFile = std::uintmax_t{1} << 30;

// The lines that made each imported record, to name them in later problems,
// and the records whose rows were refused: a row naming one of those is not
// said to name a missing record (its own problem is reported already).
using Lines = std::unordered_map<std::int64_t, int>;
// A value of a refused row that names another table's record.
struct PendingReference {
  int line;
  const Column* column;
  std::int64_t value;
};
struct Imported {
  std::string file;   // the name in the folder, or the workbook's name and the sheet
  std::string where;  // "в файле nodes.csv", "на листе nodes": where a record is looked for
  Lines lines;
  std::unordered_set<std::int64_t> refused;
  std::vector<PendingReference> pending;
  // The records each written row names, by the column naming them: (the
  // row's number, the number named). Checked against the other files' numbers
  // without a look-up in the database per row.
  std::unordered_map<const Column*, std::vector<std::pair<std::int64_t, std::int64_t>>> named;
};

// Every problem of an import: first those of the values (fields, a row's
// rules, repeated numbers), then the records that rows name and no table
// holds (found once every file is read); each part in the order of the
// tables' files and of their lines.
class Problems {
 public:
  // `rows`: how a line is named after the file: "nodes.csv:3: " (empty) or,
  // on a sheet, "town.xlsx, лист nodes, строка 3: " (", строка ").
  void begin_file(std::string_view file, std::string_view rows = {}) {
    rank_.emplace(std::string(file), static_cast<int>(rank_.size()));
    if (!rows.empty()) row_words_.emplace(std::string(file), std::string(rows));
  }
  void begin_references() { references_ = true; }
  void add(std::string_view file, int line, std::string_view column, std::string_view what) {
    auto words = row_words_.find(std::string(file));
    std::string text = std::string(file) + (words == row_words_.end() ? ":" : words->second) + std::to_string(line) + ": ";
    if (!column.empty()) text += std::string(column) + ": ";
    auto rank = rank_.find(std::string(file));
    lines_.push_back({part() + (rank == rank_.end() ? 0 : rank->second), line, text + std::string(what)});
  }
  // A problem of a record kept in the database: after those of the files.
  void add_text(std::string text) { lines_.push_back({part() + static_cast<int>(rank_.size()), 0, std::move(text)}); }
  bool full() const { return lines_.size() >= kMaxProblems; }
  bool empty() const { return lines_.empty(); }

  [[noreturn]] void refuse() {
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const Line& a, const Line& b) { return std::tie(a.rank, a.line) < std::tie(b.rank, b.line); });
    std::string message = "Импорт отменён, база данных не изменена:";
    std::vector<FieldError> errors;
    for (const Line& line : lines_) {
      message += "\n" + line.text;
      errors.push_back({"", line.text});
    }
    if (full()) message += "\n(показаны первые " + std::to_string(kMaxProblems) + " ошибок)";
    throw Refusal(message, errors);
  }

 private:
  struct Line {
    int rank, line;
    std::string text;
  };
  int part() const { return references_ ? static_cast<int>(rank_.size()) + 1 : 0; }
  std::unordered_map<std::string, int> rank_;
  std::unordered_map<std::string, std::string> row_words_;
  bool references_ = false;
  std::vector<Line> lines_;
};

std::string column_list(const Table& table) {
  std::string text;
  for (const Column& column : table.columns) text += (text.empty() ? "" : ", ") + std::string(column.name);
  return text;
}

// Where each column of the table stands in the file's header (-1: absent).
std::vector<int> read_header(const Table& table, std::string_view file, const csv::Row& header, Problems& problems) {
  std::vector<int> at(table.columns.size(), -1);
  for (std::size_t h = 0; h < header.fields.size(); ++h) {
    std::string name = header.fields[h];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty()) continue;  // a spreadsheet's empty column: its cells must be empty (take())
    const Column* column = find_column_by_header(table, name);
    if (!column) {
      if (problems.full()) continue;
      if (header.fields.size() == 1 && table.columns.size() > 1)
        problems.add(file, header.line, "",
                     "в строке заголовка «" + name + "» не найден разделитель столбцов: столбцы разделяются "
                     "запятой, точкой с запятой или табуляцией; сохраните файл из таблицы как «CSV»");
      else
        problems.add(file, header.line, name, "неизвестный столбец; у таблицы «" + std::string(table.title) +
                                                  "» столбцы: " + column_list(table) +
                                                  " (или их названия на экране)");
      continue;
    }
    auto i = static_cast<std::size_t>(column - table.columns.data());
    if (at[i] >= 0) problems.add(file, header.line, name, "столбец повторяется");
    at[i] = static_cast<int>(h);
  }
  for (std::size_t i = 0; i < at.size(); ++i) {
    const Column& column = table.columns[i];
    bool numbered = &table == find_table("consumers") && column.name == table.key;
    if (at[i] < 0 && column.required && column.default_value.empty() && !numbered)
      problems.add(file, header.line, column.name, "нет обязательного столбца");
  }
  return at;
}

// The table's row rules over a row's values, as the schema's CHECKs test
// them: one result a rule, 1 where the rule is broken (a value that could not
// be read is NULL, and breaks nothing).
std::string rules_sql(const Table& table) {
  std::string rules, columns;
  for (const RowRule& rule : table.rules) {
    if (!rules.empty()) rules += ", ";
    rules.append("(").append(rule.condition).append(") = 0");
  }
  for (const Column& column : table.columns) columns += "? AS " + std::string(column.name) + ", ";
  return "SELECT " + rules + " FROM (SELECT " + columns + "? AS version)";
}

class TableImport {
 public:
  TableImport(sqlite3* db, const Table& table, Imported& imported, std::int64_t version, Problems& problems,
              long& kill_countdown)
      : table_(table), imported_(imported), version_(version), problems_(problems),
        insert_(db, records::insert_sql(table)), kill_countdown_(kill_countdown) {
    if (!table.rules.empty()) rules_.emplace(db, rules_sql(table));
    if (!table.key.empty()) insert_many_.emplace(db, records::insert_sql(table, kRowsPerInsert));
  }

  // The file's rows, read as `found` says (its separator filled in here).
  std::int64_t run(std::string_view text, ImportedFile& found) {
    separator_ = found.separator = csv::find_separator(text);
    mark_ = separator_ == ',' ? DecimalMark::Point : DecimalMark::PointOrComma;
    csv::Reader reader(text, separator_);
    try {
      take_all([&](csv::Row& row) { return reader.next(row); }, "файл пуст: нет строки заголовка");
    } catch (const csv::SyntaxError& error) {
      problems_.add(file(), error.line, "", error.what());
    }
    return finish(found);
  }

  // A sheet's rows: its cells are apart already, so a decimal comma is never
  // a separator. Every row is as wide as the widest, so that a value right
  // of the header's last column is one in a column without a name.
  std::int64_t run(std::vector<csv::Row>& rows, ImportedFile& found) {
    mark_ = DecimalMark::PointOrComma;
    std::size_t width = 0;
    for (const csv::Row& row : rows) width = std::max(width, row.fields.size());
    for (csv::Row& row : rows) row.fields.resize(width);
    std::size_t next = 0;
    take_all([&](csv::Row& row) { return next < rows.size() && (row = std::move(rows[next++]), true); },
             "лист пуст: нет строки заголовка");
    return finish(found);
  }

 private:
  const std::string& file() const { return imported_.file; }

  // One row as the reading thread leaves it: its values, or the one thing
  // that keeps it from having any.
  struct ReadRow {
    int line = 0;
    std::string problem;  // the row's own problem (its width, a stray value, a syntax error)
    std::vector<Value> values;
    std::vector<FieldError> errors;  // of its fields, in the columns' order
  };
  struct Batch {
    std::vector<ReadRow> rows;
    std::size_t used = 0;
  };
  // Rows a batch carries: enough that the hand-over costs nothing per row.
  static constexpr std::size_t kBatchRows = 2048;
  // Rows one INSERT takes: the statement's own work (its start and end, the
  // reset, the calls that each take the connection's lock) then falls on a
  // row once in so many. A whole batch holds a whole number of them.
  static constexpr std::size_t kRowsPerInsert = 64;
  static_assert(kBatchRows % kRowsPerInsert == 0);

  // The header, then every row, from `next`: the rows are read and their
  // values parsed on a thread of their own while the rows before them are
  // written; problems, numbers and rows are taken in the file's order, so
  // that the outcome is that of one row after another.
  template <typename Next>
  void take_all(const Next& next, std::string_view empty) {
    csv::Row row;
    if (!next(row)) {
      problems_.add(file(), 1, "", empty);
      return;
    }
    const std::vector<int> at = read_header(table_, file(), row, problems_);
    const std::size_t width = row.fields.size();
    unnamed_.clear();
    for (std::size_t h = 0; h < width; ++h)
      if (blank(row.fields[h])) unnamed_.push_back(h);
    if (problems_.full()) return;
    Prefetch<Batch> read([&](Batch& batch) {
      batch.used = 0;
      try {
        while (batch.used < kBatchRows) {
          if (!next(row)) return false;
          if (batch.used == batch.rows.size()) batch.rows.emplace_back();
          if (parse(row, at, width, batch.rows[batch.used])) ++batch.used;
        }
      } catch (const csv::SyntaxError& error) {
        if (batch.used == batch.rows.size()) batch.rows.emplace_back();
        ReadRow& last = batch.rows[batch.used++];
        last.line = error.line;
        last.problem = error.what();
        return false;
      }
      return true;
    });
    while (Batch* batch = read.next()) {
      for (std::size_t i = 0; i < batch->used; ++i) {
        if (problems_.full()) return;  // nothing waits: rows wait only while there is no problem
        take(batch->rows[i]);
      }
      write_waiting();  // before the batch's rows are given back
    }
  }

  std::int64_t finish(ImportedFile& found) const {
    found.decimal_point = decimal_point_;
    found.decimal_comma = decimal_comma_;
    return rows_;
  }

  static bool blank(std::string_view field) { return field.find_first_not_of(' ') == std::string_view::npos; }

  // The reading thread's part of a row: false for a row that holds nothing.
  bool parse(const csv::Row& row, const std::vector<int>& at, std::size_t width, ReadRow& out) {
    // A row of empty cells (",,,", what a spreadsheet leaves of a cleared row) holds nothing.
    if (std::ranges::all_of(row.fields, [](const std::string& f) { return blank(f); })) return false;
    out.line = row.line;
    out.problem.clear();
    out.errors.clear();
    if (row.fields.size() != width) {
      out.problem = width_problem(row, width);
      return true;
    }
    for (std::size_t h : unnamed_)
      if (!blank(row.fields[h])) {
        out.problem = "«" + row.fields[h] + "» в столбце " + std::to_string(h + 1) + ", у которого в заголовке нет названия";
        return true;
      }
    if (table_.key.empty() && parsed_ > 0) {
      out.problem = "общие данные — одна строка, это вторая";
      return true;
    }
    std::vector<Value>& values = out.values;
    values.resize(table_.columns.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      Value& value = values[i];
      value.kind = Value::Null;  // the text's room is kept for the next row
      value.integer = 0;
      value.real = 0;
      value.text.clear();
      std::string_view text = at[i] >= 0 ? std::string_view(row.fields[static_cast<std::size_t>(at[i])]) : "";
      if (at[i] < 0 && table_.columns[i].name == table_.key) {
        value.kind = Value::Integer;  // consumers numbered in file order
        value.integer = parsed_ + 1;
        continue;
      }
      if (table_.columns[i].type == ColumnType::Real) note_decimal_mark(text);
      auto errors = parse_field(table_.columns[i], text, value, mark_);
      if (!errors.empty()) {
        value = Value{};  // a value out of its range is tested by no rule either
        for (FieldError& error : errors) out.errors.push_back(std::move(error));
      }
    }
    ++parsed_;
    return true;
  }

  // The writing thread's part of a row, in the file's order.
  void take(ReadRow& row) {
    if (!row.problem.empty() || !row.errors.empty()) write_waiting();  // their problems come first
    if (!row.problem.empty()) {
      problems_.add(file(), row.line, "", row.problem);
      return;
    }
    for (const FieldError& error : row.errors) problems_.add(file(), row.line, error.column, error.message);
    const std::vector<Value>& values = row.values;
    ++rows_;
    if (row.errors.empty()) return insert(row);
    // Every other problem of a refused row: its rules, a repeated number,
    // and (once all files are read) the records it names.
    check_rules(row.line, values);
    if (!table_.key.empty() && values[records::key_index(table_)].kind == Value::Integer) {
      const std::int64_t key = records::key_of(table_, values);
      if (!repeated(key, row.line)) imported_.refused.insert(key);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!table_.columns[i].references.empty() && values[i].kind == Value::Integer)
        imported_.pending.push_back({row.line, &table_.columns[i], values[i].integer});
  }

  // A row of another width than the header; one whose fields hold another
  // separator than the header's was saved with a different one.
  std::string width_problem(const csv::Row& row, std::size_t width) const {
    std::string text = "полей в строке " + std::to_string(row.fields.size()) + ", а в заголовке " + std::to_string(width);
    if (row.fields.size() > width && separator_ == ',')
      return text + ": если в строке десятичные запятые, то в файле, разделённом запятыми, дробная часть "
                    "отделяется точкой; сохраните файл с разделителем «;»";
    if (row.fields.size() > width) return text;
    // The other separator that would split the row closest to the header's width.
    char likely = 0;
    std::size_t best = 0;
    for (char other : {',', ';', '\t'}) {
      if (other == separator_) continue;
      std::size_t fields = row.fields.size();
      for (const std::string& f : row.fields) fields += static_cast<std::size_t>(std::ranges::count(f, other));
      if (fields == row.fields.size()) continue;
      std::size_t off = fields > width ? fields - width : width - fields;
      if (!likely || off < best) {
        likely = other;
        best = off;
      }
    }
    if (!likely) return text;
    return text + ": похоже, строка разделена знаком " + csv::separator_name(likely) + ", а заголовок — знаком " +
           csv::separator_name(separator_) + "; разделитель во всём файле должен быть один";
  }

  void note_decimal_mark(std::string_view text) {
    if (text.find('.') != std::string_view::npos) decimal_point_ = true;
    else if (text.find(',') != std::string_view::npos) decimal_comma_ = true;
  }

  // A number already given in the file is a problem of the later line.
  bool repeated(std::int64_t key, int line) {
    auto [it, added] = imported_.lines.emplace(key, line);
    if (!added) {
      write_waiting();  // the rows before it are written, and refused, first
      problems_.add(file(), line, table_.key,
                    "номер " + std::to_string(key) + " уже есть в строке " + std::to_string(it->second));
    }
    return !added;
  }

  void check_rules(int line, const std::vector<Value>& values) {
    if (!rules_) return;
    records::bind_values(*rules_, values, version_);
    if (rules_->step())
      for (std::size_t i = 0; i < table_.rules.size(); ++i)
        if (!rules_->is_null(static_cast<int>(i)) && rules_->integer(static_cast<int>(i)) == 1)
          problems_.add(file(), line, table_.rules[i].column, table_.rules[i].message);
    rules_->reset();
  }

  // Rows are written even once the import is refused, so that the rules and
  // the references of every later row are still checked. While no problem
  // is found they wait to be written kRowsPerInsert at a time.
  void insert(const ReadRow& row) {
    if (repeated(records::key_of(table_, row.values), row.line)) return;
    if (insert_many_ && problems_.empty()) {
      waiting_.push_back(&row);
      if (waiting_.size() == kRowsPerInsert) write_waiting();
    } else {
      insert_one(row.line, row.values);
    }
    if (kill_countdown_ > 0 && --kill_countdown_ == 0) system::die_now();
  }

  // The rows waiting, in one INSERT. SQLite refuses such a statement whole
  // when one of its rows breaks a rule of the table, and leaves none of them:
  // they are then written one by one as after any problem, so that the
  // refusal is that row's, with its line, and every other row is checked.
  void write_waiting() {
    if (waiting_.empty()) return;
    bool written = false;
    if (waiting_.size() == kRowsPerInsert) {
      int index = 1;
      for (const ReadRow* row : waiting_) index = records::bind_values(*insert_many_, row->values, version_, index);
      try {
        insert_many_->run();
        written = true;
      } catch (const sql::Error& error) {
        if ((error.code() & 0xFF) != SQLITE_CONSTRAINT) throw;
      }
    }
    for (const ReadRow* row : waiting_) {
      if (written) note_named(records::key_of(table_, row->values), row->values);
      else insert_one(row->line, row->values);
    }
    waiting_.clear();
  }

  void insert_one(int line, const std::vector<Value>& values) {
    const std::int64_t key = records::key_of(table_, values);
    records::bind_values(insert_, values, version_);
    try {
      insert_.run();
    } catch (const sql::Error& error) {
      if ((error.code() & 0xFF) != SQLITE_CONSTRAINT) throw;
      schema::Violation violation = schema::explain_constraint(table_, error.what());
      problems_.add(file(), line, violation.column, violation.message);
      imported_.refused.insert(key);
    }
    if (!imported_.refused.count(key)) note_named(key, values);
  }

  // The records a written row names, for check_in_files().
  void note_named(std::int64_t key, const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!table_.columns[i].references.empty() && values[i].kind == Value::Integer)
        imported_.named[&table_.columns[i]].emplace_back(key, values[i].integer);
  }

  const Table& table_;
  Imported& imported_;
  std::int64_t version_;
  Problems& problems_;
  sql::Statement insert_;
  std::optional<sql::Statement> insert_many_;  // kRowsPerInsert rows; none for the general data's one row
  std::vector<const ReadRow*> waiting_;        // taken, not yet written: rows of the batch in hand
  std::optional<sql::Statement> rules_;
  long& kill_countdown_;
  char separator_ = ',';
  DecimalMark mark_ = DecimalMark::Point;
  bool decimal_point_ = false, decimal_comma_ = false;
  std::int64_t rows_ = 0;
  std::int64_t parsed_ = 0;           // rows with values so far, counted by the reading thread
  std::vector<std::size_t> unnamed_;  // header positions without a column name
};

// The rows of one file naming records of another file that it does not give,
// in the order of the rows' numbers (as the database would list them).
template <typename Refused, typename Missing>
void check_in_files(const Imported& child, const Column& column, const Imported& parent, Problems& problems,
                    const Refused& refused, const Missing& missing) {
  auto named = child.named.find(&column);
  if (named == child.named.end()) return;
  const Table& parent_table = table_named(column.references);
  std::vector<std::pair<std::int64_t, std::int64_t>> absent;
  for (const auto& [key, value] : named->second)
    if (!parent.lines.count(value)) absent.emplace_back(key, value);
  std::sort(absent.begin(), absent.end());
  for (const auto& [key, value] : absent) {
    if (problems.full()) return;
    if (refused(parent_table, value)) continue;
    problems.add(child.file, child.lines.at(key), column.name, missing(parent_table, value));
  }
}

// Rows, imported or kept, that name a record no table holds after the import;
// a record whose own row was refused is not called missing again.
void check_references(sqlite3* db, const std::unordered_map<const Table*, Imported>& imported, Problems& problems) {
  problems.begin_references();
  auto refused = [&](const Table& parent, std::int64_t key) {
    auto it = imported.find(&parent);
    return it != imported.end() && it->second.refused.count(key) > 0;
  };
  auto missing = [&](const Table& parent, std::int64_t key) {
    auto it = imported.find(&parent);
    std::string where = it != imported.end() ? it->second.where : "в таблице «" + std::string(parent.title) + "»";
    return where + " нет записи " + std::to_string(key);
  };
  for (const Table& table : tables()) {
    for (const Column& column : table.columns) {
      if (column.references.empty() || problems.full()) continue;
      const Table& parent = table_named(column.references);
      std::string name(column.name);
      auto lines = imported.find(&table);
      if (lines != imported.end() && imported.count(&parent)) {
        check_in_files(lines->second, column, imported.at(&parent), problems, refused, missing);
        continue;
      }
      const std::string child(table.name), parent_name(parent.name);
      sql::Statement statement(db, "SELECT " + schema::key_column(table) + ", " + name + " FROM " + child +
                                       " WHERE " + name + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + parent_name +
                                       " WHERE " + parent_name + "." + schema::key_column(parent) + " = " + child +
                                       "." + name + ") ORDER BY 1");
      while (statement.step() && !problems.full()) {
        if (refused(parent, statement.integer(1))) continue;
        std::string what = missing(parent, statement.integer(1));
        if (lines != imported.end())
          problems.add(lines->second.file, lines->second.lines.at(statement.integer(0)), name, what);
        else
          problems.add_text("таблица " + std::string(table.name) + ", запись " + std::to_string(statement.integer(0)) +
                            " (в базе): " + name + ": " + what);
      }
    }
  }
  // The records that refused rows name.
  for (const auto& [table, taken] : imported) {
    for (const PendingReference& reference : taken.pending) {
      const Table& parent = table_named(reference.column->references);
      if (problems.full() || refused(parent, reference.value)) continue;
      sql::Statement exists(db, "SELECT 1 FROM " + std::string(parent.name) + " WHERE " + schema::key_column(parent) + " = ?");
      exists.bind(1, reference.value);
      if (!exists.step())
        problems.add(taken.file, reference.line, reference.column->name, missing(parent, reference.value));
    }
  }
}

// One import's transaction: each table taken is emptied and filled from
// its rows, then the references of all of them are checked and the whole
// committed, or refused with every problem and nothing changed.
class ImportRun {
 public:
  // The import is one step of the history: options.what, or `what` when it
  // names none.
  ImportRun(Database& db, const ImportOptions& options, const std::string& what)
      : handle_(sql::connection(db)), references_checked_below_(handle_), journal_(handle_, options.in_place),
        transaction_(handle_, sql::Transaction::Write), version_(records::next_input_version(handle_)),
        step_(options.faults.no_history ? 0
                                        : history::record::begin(handle_, db.origin(), options.what.empty() ? what : options.what)),
        countdown_(options.faults.kill_after_rows) {
    if (options.faults.small_cache) sql::exec(handle_, "PRAGMA cache_size = 10");
  }

  // The table about to be filled from `file` (its name in messages; `rows`
  // as Problems::begin_file() takes it).
  Imported& begin(const Table& table, std::string file, std::string where, std::string_view rows) {
    schema::drop_change_triggers(handle_, table);
    if (step_) history::record::table_before(handle_, step_, table);
    schema::drop_indexes(handle_, table);
    sql::exec(handle_, ("DELETE FROM " + std::string(table.name)).c_str());
    Imported& taken = imported_[&table];
    taken.file = std::move(file);
    taken.where = std::move(where);
    problems.begin_file(taken.file, rows);
    return taken;
  }

  TableImport table(const Table& table) {
    return TableImport(handle_, table, imported_.at(&table), version_, problems, countdown_);
  }

  void commit() {
    for (const auto& [table, taken] : imported_) schema::create_indexes(handle_, *table);
    check_references(handle_, imported_, problems);
    if (!problems.empty()) problems.refuse();
    for (const auto& [table, taken] : imported_) {
      if (step_) history::record::table_after(handle_, step_, *table);
      schema::create_change_triggers(handle_, *table);
    }
    records::finish_write(handle_);
    transaction_.commit();
  }

  Problems problems;

 private:
  sqlite3* handle_;
  // References are checked once every file is in (check_references()), all
  // of them, with the line of each row: SQLite's own check of every insert
  // would only repeat that, at a third of the import's time.
  sql::ForeignKeysOff references_checked_below_;
  sql::JournalInPlace journal_;  // round the transaction: made before it, ended after it
  sql::Transaction transaction_;
  std::int64_t version_;
  std::int64_t step_;
  long countdown_;
  std::unordered_map<const Table*, Imported> imported_;
};

}  // namespace

std::string describe(const ImportedFile& file) {
  const std::int64_t tens = file.rows % 100, ones = file.rows % 10;
  const char* word = tens / 10 != 1 && ones == 1 ? "запись" : tens / 10 != 1 && ones >= 2 && ones <= 4 ? "записи" : "записей";
  const std::string count = std::to_string(file.rows) + " " + word;
  if (file.sheet) return file.file + ": " + count;
  std::string text = file.file + ": разделитель " + csv::separator_name(file.separator) + ", " +
                     std::string(csv::encoding_name(file.encoding));
  if (file.bom) text += " с меткой порядка байтов";
  if (file.decimal_comma && file.decimal_point) text += ", десятичные точка и запятая";
  else if (file.decimal_comma) text += ", десятичная запятая";
  else if (file.decimal_point) text += ", десятичная точка";
  return text + ", " + count;
}

ImportSummary import_folder(Database& db, const std::filesystem::path& folder, const ImportOptions& options) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) throw Refusal("Нет папки " + folder.string());
  ImportSummary summary;
  // Files are found without regard to case ("Nodes.csv" from a spreadsheet);
  // any other .csv file of the folder is named as not read.
  std::vector<std::filesystem::path> files_of_tables;
  for (const Table& table : tables()) files_of_tables.push_back(dosrt::resolve_name(folder, table.file));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!dosrt::equal_ignoring_case(entry.path().extension().string(), ".csv")) continue;
    if (std::find(files_of_tables.begin(), files_of_tables.end(), entry.path()) == files_of_tables.end())
      summary.ignored.push_back(entry.path().filename().string());
  }
  std::sort(summary.ignored.begin(), summary.ignored.end());
  ImportRun run(db, options, "импорт папки " + folder.string());
  for (const Table& table : tables()) {
    const std::filesystem::path& file = files_of_tables[static_cast<std::size_t>(&table - tables().data())];
    if (!std::filesystem::is_regular_file(file, ec) || run.problems.full()) continue;
    std::string bytes = files::read(file, kMaxTableFile);
    const std::string name = file.filename().string();
    Imported& taken = run.begin(table, name, "в файле " + name, {});
    ImportedFile& found = summary.files.emplace_back();
    found.file = taken.file;
    csv::Decoded text;
    try {
      text = csv::decode(bytes, options.encoding);
    } catch (const csv::SyntaxError& error) {
      run.problems.add(taken.file, error.line, "", error.what());
      continue;
    }
    bytes = {};
    found.encoding = text.encoding;
    found.bom = text.bom;
    found.rows = run.table(table).run(text.text, found);
  }
  if (summary.files.empty())
    throw Refusal("В папке " + folder.string() + " нет ни одного файла данных (general.csv, pipes.csv, ...)");
  run.commit();
  return summary;
}

ImportSummary import_workbook(Database& db, const std::filesystem::path& file, const ImportOptions& options) {
  std::vector<sheets::SheetRows> book = sheets::read(file);
  ImportSummary summary;
  // A sheet is a table's by its name, as the CSV file's ("Nodes" is nodes);
  // the sheets may stand in any order, and any other sheet is named as not read.
  std::vector<sheets::SheetRows*> of_tables(tables().size(), nullptr);
  for (sheets::SheetRows& sheet : book) {
    const Table* table = nullptr;
    for (const Table& t : tables())
      if (dosrt::equal_ignoring_case(sheet.name, t.name)) table = &t;
    std::size_t at = table ? static_cast<std::size_t>(table - tables().data()) : 0;
    if (table && !of_tables[at]) of_tables[at] = &sheet;
    else summary.ignored.push_back(sheet.name);
  }
  const std::string book_name = file.filename().string();
  ImportRun run(db, options, "импорт книги " + file.string());
  for (const Table& table : tables()) {
    sheets::SheetRows* sheet = of_tables[static_cast<std::size_t>(&table - tables().data())];
    if (!sheet || run.problems.full()) continue;
    Imported& taken = run.begin(table, book_name + ", лист " + sheet->name, "на листе " + sheet->name, ", строка ");
    ImportedFile& found = summary.files.emplace_back();
    found.file = taken.file;
    found.sheet = true;
    found.rows = run.table(table).run(sheet->rows, found);
  }
  if (summary.files.empty())
    throw Refusal("В книге " + file.string() + " нет ни одного листа данных сети: листы называются как таблицы (" +
                  table_names() + ")");
  run.commit();
  return summary;
}

namespace {

workbook::Shown shown_as(ColumnType type) {
  switch (type) {
    case ColumnType::Integer: return {workbook::Shown::Integer};
    case ColumnType::Real: return {workbook::Shown::General};  // as the CSV: the digits the value has
    default: return {workbook::Shown::Text};
  }
}

workbook::Cell stored_cell(const sql::Statement& row, int column) {
  switch (row.type(column)) {
    case SQLITE_INTEGER: return static_cast<double>(row.integer(column));
    case SQLITE_FLOAT: return row.real(column);
    case SQLITE_NULL: return {};
    default: return row.text(column);
  }
}

}  // namespace

std::string header_of(const Column& column) {
  std::string header(column.label);
  if (!column.unit.empty()) header += ", " + std::string(column.unit);
  return header;
}

std::vector<workbook::Sheet> input_sheets(const Database& db) {
  sqlite3* handle = sql::connection(db);
  sql::Transaction snapshot(handle, sql::Transaction::Read);
  std::vector<workbook::Sheet> sheets;
  for (const Table& table : tables()) {
    workbook::Sheet& sheet = sheets.emplace_back();
    sheet.name = table.name;
    for (const Column& column : table.columns) sheet.columns.push_back({header_of(column), shown_as(column.type)});
    sql::Statement statement(handle, records::select_sql(table) + " ORDER BY 1");
    while (statement.step()) {
      std::vector<workbook::Cell>& row = sheet.rows.emplace_back();
      for (std::size_t i = 0; i < table.columns.size(); ++i) row.push_back(stored_cell(statement, static_cast<int>(i) + 2));
    }
  }
  return sheets;
}

std::vector<std::string> export_folder(const Database& db, const std::filesystem::path& folder,
                                       const ExportOptions& options) {
  files::make_folder(folder);
  const char separator = options.excel ? ';' : ',';
  sqlite3* handle = sql::connection(db);
  std::vector<std::pair<std::string, std::string>> contents;
  {
    sql::Transaction snapshot(handle, sql::Transaction::Read);
    for (const Table& table : tables()) {
      std::vector<std::string> cells;
      for (const Column& column : table.columns) cells.emplace_back(column.name);
      std::string text = (options.excel ? "\xEF\xBB\xBF" : "") + csv::line(cells, separator);
      sql::Statement statement(handle, records::select_sql(table) + " ORDER BY 1");
      while (statement.step()) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
          cells[i] = records::stored_text(statement, static_cast<int>(i) + 2);
          if (options.excel && table.columns[i].type == ColumnType::Real) std::ranges::replace(cells[i], '.', ',');
        }
        text += csv::line(cells, separator);
      }
      contents.emplace_back(std::string(table.file), std::move(text));
    }
  }
  std::vector<std::string> written;
  std::vector<files::Content> all;
  for (const auto& [file, text] : contents) {
    // A file the folder holds under another case (Nodes.csv) is the one
    // replaced, as import found it: never a second file beside it.
    all.push_back({dosrt::resolve_name(folder, file), text});
    written.push_back(file);
  }
  files::replace_all(all);
  return written;
}

}  // namespace netdesk
