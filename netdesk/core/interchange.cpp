#include "netdesk/core/interchange.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unordered_map>

#include "dosrt/filename.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/records.hpp"
#include "netdesk/core/schema.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk {
namespace {

// Past this many problems an import stops looking: the user has enough to fix.
constexpr std::size_t kMaxProblems = 100;

// The lines that made each imported record, to name them in later problems.
using Lines = std::unordered_map<std::int64_t, int>;
struct Imported {
  std::string file;  // the name in the folder
  Lines lines;
};

class Problems {
 public:
  void add(std::string_view file, int line, std::string_view column, std::string_view what) {
    std::string text = std::string(file) + ":" + std::to_string(line) + ": ";
    if (!column.empty()) text += std::string(column) + ": ";
    lines_.push_back(text + std::string(what));
  }
  void add_text(std::string text) { lines_.push_back(std::move(text)); }
  bool full() const { return lines_.size() >= kMaxProblems; }
  bool empty() const { return lines_.empty(); }

  [[noreturn]] void refuse() const {
    std::string message = "Импорт отменён, база данных не изменена:";
    std::vector<FieldError> errors;
    for (const std::string& line : lines_) {
      message += "\n" + line;
      errors.push_back({"", line});
    }
    if (full()) message += "\n(показаны первые " + std::to_string(kMaxProblems) + " ошибок)";
    throw Refusal(message, errors);
  }

 private:
  std::vector<std::string> lines_;
};

// A test seam: NETDESK_CRASH_AFTER_ROWS=N kills the process after N rows
// written, in the middle of the import's transaction.
long crash_after_rows() {
  const char* value = std::getenv("NETDESK_CRASH_AFTER_ROWS");
  return value ? std::strtol(value, nullptr, 10) : -1;
}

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
    const Column* column = find_column(table, name);
    if (!column) {
      problems.add(file, header.line, name, "неизвестный столбец; столбцы файла: " + column_list(table));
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

class TableImport {
 public:
  TableImport(sqlite3* db, const Table& table, std::string file, std::int64_t version, Problems& problems,
              long& crash_countdown)
      : db_(db), table_(table), file_(std::move(file)), version_(version), problems_(problems),
        insert_(db, records::insert_sql(table)), crash_countdown_(crash_countdown) {}

  std::int64_t run(std::string_view text) {
    csv::Reader reader(text);
    csv::Row row;
    try {
      if (!reader.next(row)) {
        problems_.add(file_, 1, "", "файл пуст: нет строки заголовка");
        return 0;
      }
      std::vector<int> at = read_header(table_, file_, row, problems_);
      std::size_t width = row.fields.size();
      while (!problems_.full() && reader.next(row)) take(row, at, width);
    } catch (const csv::SyntaxError& error) {
      problems_.add(file_, error.line, "", error.what());
    }
    return rows_;
  }

  const Lines& lines() const { return lines_; }

 private:
  void take(const csv::Row& row, const std::vector<int>& at, std::size_t width) {
    if (row.fields.size() != width) {
      problems_.add(file_, row.line, "",
                    "полей в строке " + std::to_string(row.fields.size()) + ", а в заголовке " + std::to_string(width));
      return;
    }
    if (table_.key.empty() && rows_ > 0) {
      problems_.add(file_, row.line, "", "общие данные — одна строка, это вторая");
      return;
    }
    std::vector<Value> values(table_.columns.size());
    bool good = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::string_view text = at[i] >= 0 ? std::string_view(row.fields[static_cast<std::size_t>(at[i])]) : "";
      if (at[i] < 0 && table_.columns[i].name == table_.key) {
        values[i] = Value{Value::Integer, rows_ + 1, 0, {}};  // consumers numbered in file order
        continue;
      }
      for (const FieldError& error : parse_field(table_.columns[i], text, values[i])) {
        problems_.add(file_, row.line, error.column, error.message);
        good = false;
      }
    }
    ++rows_;
    if (good) insert(row.line, values);
  }

  void insert(int line, const std::vector<Value>& values) {
    std::int64_t key = records::key_of(table_, values);
    if (auto [it, added] = lines_.emplace(key, line); !added) {
      problems_.add(file_, line, table_.key,
                    "номер " + std::to_string(key) + " уже есть в строке " + std::to_string(it->second));
      return;
    }
    if (!problems_.empty()) return;  // the import is refused anyway: only look for more problems
    records::bind_values(insert_, values, version_);
    try {
      insert_.run();
    } catch (const sql::Error& error) {
      if ((error.code() & 0xFF) != SQLITE_CONSTRAINT) throw;
      schema::Violation violation = schema::explain_constraint(table_, error.what());
      problems_.add(file_, line, violation.column, violation.message);
    }
    if (crash_countdown_ > 0 && --crash_countdown_ == 0) std::raise(SIGKILL);
  }

  sqlite3* db_;
  const Table& table_;
  std::string file_;  // its name in the folder
  std::int64_t version_;
  Problems& problems_;
  sql::Statement insert_;
  long& crash_countdown_;
  std::int64_t rows_ = 0;
  Lines lines_;
};

// Rows, imported or kept, that name a record no table holds after the import.
void check_references(sqlite3* db, const std::unordered_map<const Table*, Imported>& imported, Problems& problems) {
  for (const Table& table : tables()) {
    for (const Column& column : table.columns) {
      if (column.references.empty() || problems.full()) continue;
      const Table& parent = table_named(column.references);
      std::string name(column.name);
      sql::Statement statement(db, "SELECT " + schema::key_column(table) + ", " + name + " FROM " +
                                       std::string(table.name) + " WHERE " + name + " IS NOT NULL AND " + name + " NOT IN (SELECT " +
                                       schema::key_column(parent) + " FROM " + std::string(parent.name) +
                                       ") ORDER BY 1");
      auto lines = imported.find(&table);
      auto parent_file = imported.find(&parent);
      std::string where = parent_file != imported.end() ? "в файле " + parent_file->second.file
                                                        : "в таблице «" + std::string(parent.title) + "»";
      while (statement.step() && !problems.full()) {
        std::string what = where + " нет записи " + std::to_string(statement.integer(1));
        if (lines != imported.end())
          problems.add(lines->second.file, lines->second.lines.at(statement.integer(0)), name, what);
        else
          problems.add_text("таблица " + std::string(table.name) + ", запись " + std::to_string(statement.integer(0)) +
                            " (в базе): " + name + ": " + what);
      }
    }
  }
}

}  // namespace

ImportSummary import_folder(Database& db, const std::filesystem::path& folder) {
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
  sqlite3* handle = db.handle();
  sql::Transaction transaction(handle, sql::Transaction::Write);
  sql::exec(handle, "PRAGMA defer_foreign_keys = ON");
  std::int64_t version = records::next_input_version(handle);
  long countdown = crash_after_rows();
  Problems problems;
  std::unordered_map<const Table*, Imported> imported;
  for (const Table& table : tables()) {
    const std::filesystem::path& file = files_of_tables[static_cast<std::size_t>(&table - tables().data())];
    if (!std::filesystem::is_regular_file(file, ec) || problems.full()) continue;
    std::string text = files::read(file);
    schema::drop_change_triggers(handle, table);
    sql::exec(handle, ("DELETE FROM " + std::string(table.name)).c_str());
    TableImport import(handle, table, file.filename().string(), version, problems, countdown);
    summary.files.push_back({file.filename().string(), import.run(text)});
    imported.emplace(&table, Imported{file.filename().string(), import.lines()});
  }
  if (summary.files.empty())
    throw Refusal("В папке " + folder.string() + " нет ни одного файла данных (general.csv, pipes.csv, ...)");
  if (problems.empty()) check_references(handle, imported, problems);
  if (!problems.empty()) problems.refuse();
  for (const auto& [table, taken] : imported) schema::create_change_triggers(handle, *table);
  records::finish_write(handle);
  transaction.commit();
  return summary;
}

std::vector<std::string> export_folder(const Database& db, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) throw Refusal("Не удалось создать папку " + folder.string());
  sqlite3* handle = db.handle();
  std::vector<std::pair<std::string, std::string>> contents;
  {
    sql::Transaction snapshot(handle, sql::Transaction::Read);
    for (const Table& table : tables()) {
      std::vector<std::string> cells;
      for (const Column& column : table.columns) cells.emplace_back(column.name);
      std::string text = csv::line(cells);
      sql::Statement statement(handle, records::select_sql(table) + " ORDER BY 1");
      while (statement.step()) {
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = records::stored_text(statement, static_cast<int>(i) + 2);
        text += csv::line(cells);
      }
      contents.emplace_back(std::string(table.file), std::move(text));
    }
  }
  std::vector<std::string> written;
  for (const auto& [file, text] : contents) {
    files::replace(folder / file, text);
    written.push_back(file);
  }
  return written;
}

}  // namespace netdesk
