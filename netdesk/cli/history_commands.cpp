// undo, redo and history: the steps of the database's history, from the
// command line.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/history.hpp"

namespace netdesk::cli {
namespace {

// Prints the stored steps of a database's change history and moves back or forward through them.
// The three subcommands fill one HistoryArgs, and their callbacks open the database and call the
// history functions. Undo and redo print the step they get back in the same one-line form as the
// list, while a single step can be opened to show its records before and after.
constexpr int kShownRecords = 50;  // records of a step printed by history --step

struct HistoryArgs {
  std::filesystem::path file;
  // Filled by --step of both undo and history; empty means the latest step for undo and the list
  // of steps for history.
  std::optional<std::int64_t> step;
  std::vector<std::string> record;  // TABLE NUMBER
  int limit = 50;
  bool clear = false;
};

std::string step_line(const HistoryStep& step) {
  return std::to_string(step.step) + "  " + step.at + "  " + step.origin + "  " + step.what + "  (записей " +
         std::to_string(step.records) + ")" + (step.undone ? "  [отменён]" : "");
}

// Puts the fields in the table's column order, as in "number=5 name=A". Absent fields print as
// "нет", which is how a record that did not exist on that side of the step appears. Fields must
// hold every column, since at() throws on a missing one.
std::string fields_text(const Table& table, const std::optional<Fields>& fields) {
  if (!fields) return "нет";
  std::string text;
  for (const Column& column : table.columns) {
    if (!text.empty()) text += ' ';
    text.append(column.name).append("=").append(fields->at(std::string(column.name)));
  }
  return text;
}

void print_step(const Database& db, std::int64_t number) {
  auto step = history::step(db, number);
  if (!step) throw Refusal("В истории нет шага " + std::to_string(number));
  std::cout << step_line(*step) << "\n";
  for (const StepRecord& r : history::records_of(db, number, kShownRecords)) {
    const Table& table = table_named(r.table);
    std::cout << r.table << " " << r.number << ":\n  было:  " << fields_text(table, r.before)
              << "\n  стало: " << fields_text(table, r.after) << "\n";
  }
  // The limit cuts only the printed records: a step of 120 prints 50 and then this note with both
  // numbers, a step of exactly 50 prints no note.
  if (step->records > kShownRecords)
    std::cout << "(показаны первые " << kShownRecords << " записей из " << step->records << ")\n";
}

void show(const HistoryArgs& args) {
  Database db = Database::open(args.file);
  // The options are tried in order: --clear wins over --step, and --step over --record and
  // --limit.
  if (args.clear) {
    std::cout << "История очищена: забыто шагов " << history::clear(db) << "; данные не изменены\n";
    return;
  }
  if (args.step) return print_step(db, *args.step);
  std::optional<std::string> table;
  std::optional<std::int64_t> number;
  // Both elements exist here, because the option is registered with expected(2): the vector is
  // either empty or holds table and number.
  if (!args.record.empty()) {
    table = args.record[0];
    try {
      number = std::stoll(args.record[1]);
    } catch (const std::exception&) {
      throw Refusal("--record " + args.record[0] + " " + args.record[1] + ": номер записи должен быть целым числом");
    }
  }
  auto steps = history::steps(db, table, number, args.limit);
  for (const HistoryStep& step : steps) std::cout << step_line(step) << "\n";
  if (steps.empty()) std::cerr << "netdesk: в истории нет шагов" << (table ? " этой записи" : "") << "\n";
}

void undo(const HistoryArgs& args) {
  Database db = Database::open(args.file);
  HistoryStep step = history::undo(db, args.step);
  std::cout << "Отменён шаг " << step_line(step) << "\n";
}

void redo(const HistoryArgs& args) {
  Database db = Database::open(args.file);
  HistoryStep step = history::redo(db);
  std::cout << "Повторён шаг " << step_line(step) << "\n";
}

}  // namespace

void register_history_commands(CLI::App& app) {
  auto args = std::make_shared<HistoryArgs>();
  CLI::App* undo_command = add_database_command(
      app, "undo", args->file,
      "отменить последнее изменение данных (или шаг --step N), если его записи с тех пор не менялись");
  undo_command->add_option("--step", args->step, "номер шага из команды history");
  undo_command->callback([args] { undo(*args); });

  CLI::App* redo_command = add_database_command(
      app, "redo", args->file, "повторить последний отменённый шаг (новое изменение после отмены его забывает)");
  redo_command->callback([args] { redo(*args); });

  CLI::App* history_command = add_database_command(app, "history", args->file, "шаги изменений данных, новые первыми");
  history_command->add_option("--record", args->record, "только шаги одной записи: ТАБЛИЦА НОМЕР")->expected(2);
  history_command->add_option("--step", args->step, "записи одного шага: как были и как стали");
  // The range is checked while the command line is parsed, so a limit of 0 never reaches show().
  history_command->add_option("--limit", args->limit, "шагов в списке")->capture_default_str()->check(CLI::Range(1, 100000));
  history_command->add_flag("--clear", args->clear, "забыть всю историю (данные не меняются)");
  history_command->callback([args] { show(*args); });
}

}  // namespace netdesk::cli
