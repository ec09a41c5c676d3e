// size: the pipe sizing of chosen sections, its report, its write with
// --apply and its undo.
#include <iostream>

#include "netdesk/calc/console.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/sizing.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk::cli {
namespace {

// The lists stay raw text here and are parsed in size(), so a malformed list is found only after
// the database has been opened.
struct SizeArgs {
  std::filesystem::path file;
  std::string sections, types;
  bool apply = false, undo = false;
};

// Runs inside the command's callback, yet throws a CLI11 error: ValidationError is a ParseError,
// so run() reports a bad list as a command line error with kExitUsage, like one found by CLI11
// itself.
std::vector<std::int64_t> parse_list(const std::string& text, const char* option) {
  if (auto numbers = calc::number_list(text)) return *numbers;
  throw CLI::ValidationError(option, "ожидается список номеров через запятую, например 3,7,10-15, не больше " +
                                         std::to_string(calc::kMaxListed) + " номеров (задано «" + text + "»)");
}

// A type that is not in r.pipes is shown by its number alone, without a label.
std::string type_text(const calc::SizingReport& r, std::int64_t type) {
  const auto it = r.pipes.find(type);
  return "тип " + std::to_string(type) + (it == r.pipes.end() ? "" : " «" + it->second.label + "»");
}

void print_totals(const calc::SizingReport& r, const std::vector<calc::TypeTotal>& totals) {
  for (const calc::TypeTotal& t : totals) {
    const auto it = r.pipes.find(t.type);
    std::cout << "  " << type_text(r, t.type);
    if (it != r.pipes.end() && !it->second.name.empty()) std::cout << " " << it->second.name;
    std::cout << ": " << calc::result_number(t.length_m, 2) << " м, " << calc::result_number(t.mass_kg, 1) << " кг\n";
  }
}

// The report goes to standard output and the speed warning to standard error, so redirected output
// holds the report alone.
void print_report(const calc::SizingReport& r) {
  std::cout << "Подбор диаметров: участков " << r.sized << ", типов труб " << r.types
            << " (выбор по внутреннему диаметру)\n";
  if (r.changes.empty()) std::cout << "Изменений нет: у каждого участка уже наименьший подходящий тип\n";
  else std::cout << "Изменения (" << r.changes.size() << "):\n";
  for (const PipeChange& c : r.changes)
    std::cout << "  участок " << c.section << ": " << type_text(r, c.old_type) << " → " << type_text(r, c.new_type)
              << "\n";
  std::cout << "Длина и масса металла по типам труб после подбора:\n";
  print_totals(r, r.after);
  std::cout << "Масса металла подбираемых участков: было " << calc::result_number(r.mass_before_kg, 1) << " кг, стало "
            << calc::result_number(r.mass_after_kg, 1) << " кг (сталь " << calc::kSteelDensityKgM3
            << " кг/м³, полиэтилен " << calc::kPolyethyleneDensityKgM3 << " кг/м³)\n"
            << "Наименьшее давление после подбора: "
            << calc::result_number(r.lowest_pressure_kpa, calc::decimals::kPressure) << " кПа в узле " << r.lowest_node
            << "\n";
  if (!r.exempt_sections.empty()) {
    std::cerr << "netdesk: предупреждение: скорость выше допустимой при любых подбираемых трубах — участков "
              << r.exempt_sections.size() << ":";
    // At most ten section numbers are listed, then the count of the rest: 13 exempt sections give
    // ten numbers and «и ещё 3».
    for (std::size_t k = 0; k < r.exempt_sections.size() && k < 10; ++k) std::cerr << " " << r.exempt_sections[k];
    if (r.exempt_sections.size() > 10) std::cerr << " и ещё " << r.exempt_sections.size() - 10;
    std::cerr << "; подберите и их\n";
  }
}

// A line that rewrites itself on a terminal; nothing when redirected.
struct Progress {
  // Asked once per object, so a progress line and its erasing always follow the same answer.
  bool shown = system::stderr_is_terminal();
  void operator()(std::size_t done, std::size_t total) const {
    if (shown) std::cerr << "\rподбор диаметров: шагов " << done << " из не более чем " << total << std::flush;
  }
  void end() const {
    // Goes back to the start of the line and erases to its end; otherwise the next message would
    // be written over the leftover progress text.
    if (shown) std::cerr << "\r\033[K" << std::flush;
  }
};

// Undo is a path of its own that returns before a request is built. A sizing can end in three
// ways: an exception from size_pipes(), a report with ok false and its errors, or a report to
// print. The last may or may not have been written to the database, which only its applied field
// tells.
void size(const SizeArgs& args) {
  Database db = Database::open(args.file);
  // Set before undo_pipe_changes() and size_pipes(), the calls below that are given the database
  // to work on.
  db.set_origin(args.undo ? "команда size --undo" : "команда size --apply");
  if (args.undo) {
    const std::vector<PipeChange> undone = undo_pipe_changes(db);
    std::cout << "Подбор диаметров отменён: прежние типы труб возвращены участкам (" << undone.size() << ")\n";
    // Printed from new_type to old_type, the reverse of print_report(): a sizing that moved a
    // section from type 5 to type 3 appears here as 3 → 5.
    for (const PipeChange& c : undone)
      std::cout << "  участок " << c.section << ": тип " << c.new_type << " → тип " << c.old_type << "\n";
    std::cout << "Результаты расчёта устарели: рассчитайте сеть заново (netdesk calc)\n";
    return;
  }
  calc::SizingRequest request;
  request.sections = parse_list(args.sections, "--sections");
  request.types = parse_list(args.types, "--types");
  request.apply = args.apply;
  const Progress progress;
  // Captured by reference, so progress has to stay in scope for the whole size_pipes() call.
  request.progress = [&progress](std::size_t done, std::size_t total) { progress(done, total); };
  calc::SizingReport report;
  try {
    report = calc::size_pipes(db, request);
  } catch (...) {
    // The progress line has to go on failure too, before run() prints its message. The bare
    // rethrow keeps the exception's type, by which run() picks the message and the exit code.
    progress.end();
    throw;
  }
  progress.end();
  if (!report.ok) {
    // The first ten, as the console shows the warnings of a kind.
    for (std::size_t k = 0; k < report.errors.size() && k < 10; ++k)
      std::cerr << "netdesk: " << calc::message_line(report.errors[k]) << "\n";
    if (report.errors.size() > 10) std::cerr << "netdesk: и ещё " << report.errors.size() - 10 << "\n";
    std::cerr << "netdesk: подбор диаметров не выполнен, база не изменена\n";
    // The messages are already out, so only the code travels on; a Refusal would make run() print
    // one more line.
    throw Exit{kExitRefused};
  }
  print_report(report);
  // Judged by the report and not by args.apply, so the text tells what happened. With nothing
  // applied and no changes neither line is printed, as --apply would have nothing to write.
  if (report.applied)
    std::cout << "Записано в базу: новые типы труб у участков (" << report.changes.size()
              << "); отменить: netdesk size --undo; рассчитайте сеть заново (netdesk calc)\n";
  else if (!report.changes.empty())
    std::cout << "В базу не записано: чтобы записать, запустите с --apply\n";
}

}  // namespace

void register_size_commands(CLI::App& app) {
  // Shared with the callback, which outlives this function; the options below write straight into
  // its fields.
  auto args = std::make_shared<SizeArgs>();
  CLI::App* command =
      add_database_command(app, "size", args->file,
                           "подобрать наименьшие типы труб участков, при которых давление в узлах не ниже наименьшего "
                           "допустимого, а скорость газа не выше допустимой");
  CLI::Option* sections =
      command->add_option("--sections", args->sections, "подбираемые участки: 3,7,10-15 (по умолчанию все)");
  CLI::Option* types =
      command->add_option("--types", args->types, "типы труб, из которых выбирать: 1-5,8 (по умолчанию все)");
  CLI::Option* apply = command->add_flag("--apply", args->apply, "записать подобранные типы в базу");
  // Undo works from the last written sizing, so a choice of sections or types, or --apply, has no
  // meaning beside it. CLI11 rejects the pair during parsing, before size() opens the database.
  command->add_flag("--undo", args->undo, "вернуть типы труб, которые были до последнего записанного подбора")
      ->excludes(sections)
      ->excludes(types)
      ->excludes(apply);
  command->callback([args] { size(*args); });
}

}  // namespace netdesk::cli
