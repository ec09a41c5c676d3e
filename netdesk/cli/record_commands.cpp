// list, get, put and delete: the record operations of the screens, for
// scripts and the command line.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/tables.hpp"

namespace netdesk::cli {
namespace {

// Reads and changes single records of a named table from the command line. Each callback opens the
// database, looks up the table's description and uses its columns and key to print or address
// records. The record version links the commands: list and get print it, and put and delete accept
// it back to guard against changes made in between. Tables without a key column hold one record,
// addressed as number 1.
struct RecordArgs {
  std::filesystem::path file;
  std::string table;
  std::int64_t number = 0;
  int page = 1;
  int size = 50;
  std::vector<std::string> assignments;
  std::optional<std::int64_t> version;
};

void print_list(const RecordArgs& args) {
  Database db = Database::open(args.file);
  Page page = db.list(args.table, args.page, args.size);
  const Table& table = table_named(args.table);
  // The header and the rows walk the same column list and both end with version, which keeps the
  // cells aligned; a cell added to one must be added to the other.
  std::vector<std::string> cells;
  for (const Column& column : table.columns) cells.emplace_back(column.name);
  cells.emplace_back("version");
  std::cout << csv::line(cells);
  for (const Record& record : page.records) {
    cells.clear();
    for (const Column& column : table.columns) cells.push_back(record.fields.at(std::string(column.name)));
    cells.push_back(std::to_string(record.version));
    std::cout << csv::line(cells);
  }
  // Rounds up, using the page size the database returned: 101 records at 50 a page give 150 / 50 =
  // 3 pages, and an empty table gives 0. The line goes to standard error so that the CSV output
  // stays parseable.
  std::int64_t pages = (page.total + page.size - 1) / page.size;
  std::cerr << "netdesk: страница " << page.page << " из " << pages << ", всего записей " << page.total << "\n";
}

// Prints the name=value form that put takes as arguments; the version line is the exception, as
// put takes it through --version.
void print_record(const Table& table, const Record& record) {
  for (const Column& column : table.columns)
    std::cout << column.name << "=" << record.fields.at(std::string(column.name)) << "\n";
  std::cout << "version=" << record.version << "\n";
}

void get(const RecordArgs& args) {
  Database db = Database::open(args.file);
  const Table& table = table_named(args.table);
  // NUMBER is optional on the command line and stays 0 when left out, so a table without a key
  // gets its fixed number 1 here.
  std::optional<Record> record = db.get(args.table, table.key.empty() ? 1 : args.number);
  if (!record)
    throw Refusal("В таблице «" + std::string(table.title) + "» нет записи " + std::to_string(args.number));
  print_record(table, *record);
}

Fields parse_assignments(const std::vector<std::string>& assignments) {
  Fields fields;
  for (const std::string& assignment : assignments) {
    // Only the first equals sign splits, so "name=a=b" sets name to "a=b" and "name=" sets it to
    // empty text. A missing sign or an empty name is refused. When a field is given twice, the
    // last value wins.
    auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
      throw Refusal("«" + assignment + "»: поле задаётся как ИМЯ=ЗНАЧЕНИЕ");
    fields[assignment.substr(0, equals)] = assignment.substr(equals + 1);
  }
  return fields;
}

// Without --version, put writes over the record as it stands when its write
// begins (one transaction, so two scripts' puts on one record both land), and
// the fields not named keep their values; with it, the write is refused when the
// record has changed since that version was read.
void put(const RecordArgs& args) {
  Database db = Database::open(args.file);
  const Table& table = table_named(args.table);
  // The origin has to be set before the write below, so that the change is made under it.
  db.set_origin("команда put");
  Fields fields = parse_assignments(args.assignments);
  // Without a version, a keyed table needs its key among the assignments to tell which record is
  // meant; a table without a key has only one.
  if (!args.version && !table.key.empty() && !fields.count(std::string(table.key)))
    throw Refusal("Не задан номер записи: " + std::string(table.key) + "=...");
  Record written = args.version ? db.put(args.table, fields, args.version) : db.put_over(args.table, fields);
  // Prints the record as the database returned it, so fields that were not named and the current
  // version are shown too.
  print_record(table, written);
}

void remove(const RecordArgs& args) {
  Database db = Database::open(args.file);
  const Table& table = table_named(args.table);
  const std::int64_t number = table.key.empty() ? 1 : args.number;  // general: its one record
  db.set_origin("команда delete");
  // An empty version is passed on as it is, meaning that the caller named no version to compare
  // with.
  db.remove(args.table, number, args.version);
  std::cout << "Удалена запись " << number << " таблицы " << args.table << "\n";
}

// CLI11 fills positionals in the order they are added, so this must run before a command adds
// NUMBER or FIELD=VALUE. The options keep references into args, which therefore has to outlive
// parsing.
void add_table(CLI::App* command, RecordArgs& args) {
  add_database(command, args.file);
  command->add_option("TABLE", args.table, "таблица: " + table_names())->required();
}

}  // namespace

void register_record_commands(CLI::App& app) {
  // All four commands bind to this one block, and the callbacks keep it alive after registration
  // returns.
  auto args = std::make_shared<RecordArgs>();
  CLI::App* list = app.add_subcommand("list", "страница записей таблицы в порядке номеров (CSV с версией записи)");
  add_table(list, *args);
  list->add_option("--page", args->page, "номер страницы, с 1")->capture_default_str();
  list->add_option("--size", args->size, "записей на странице, до 1000")->capture_default_str();
  list->callback([args] { print_list(*args); });

  CLI::App* get_command = app.add_subcommand("get", "одна запись: поле=значение по строке, затем version=");
  add_table(get_command, *args);
  get_command->add_option("NUMBER", args->number, "номер записи (у general не нужен)");
  get_command->callback([args] { get(*args); });

  CLI::App* put_command = app.add_subcommand(
      "put", "добавить запись или изменить её (незаданные поля сохраняют значения)");
  add_table(put_command, *args);
  // At least one assignment is required by the parser, so put() never gets an empty list.
  put_command->add_option("FIELD=VALUE", args->assignments, "поля записи, ключ среди них")->required();
  put_command->add_option("--version", args->version,
                          "версия, с которой запись была прочитана: запись, изменённая с тех пор, не перезаписывается");
  put_command->callback([args] { put(*args); });

  CLI::App* delete_command = app.add_subcommand("delete", "удалить запись (если на неё не ссылаются другие)");
  add_table(delete_command, *args);
  delete_command->add_option("NUMBER", args->number, "номер записи (у general не нужен)");
  delete_command->add_option("--version", args->version, "версия, с которой запись была прочитана");
  delete_command->callback([args] { remove(*args); });
}

}  // namespace netdesk::cli
