// calc, run and export --results: the calculation on the database, the whole
// complex in one command, and the results as CSV; the named scenarios
// (scenario, calc --scenario, calc --off), the outage of each section
// (outages) and the comparison of two results (compare).
#include <cmath>
#include <cstdio>
#include <iostream>

#include "dosrt/filename.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/chain.hpp"
#include "netdesk/calc/process.hpp"
#include "netdesk/calc/console.hpp"
#include "netdesk/calc/export.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/calc/words.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/workbook.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk::cli {
namespace {

// Shared by calc, run and export --results, each using part of it: off belongs to calc, dir to run
// and export, scenario to calc and export.
struct CalcArgs {
  std::filesystem::path file;
  std::filesystem::path dir = ".";
  bool results = false;
  bool excel = false;  // export's --csv-excel
  std::string scenario;
  std::string off;
  // Tells --off given with an empty list from --off not given; off alone is empty in both cases.
  bool has_off = false;
};

// The options write straight into the definition, so what is not given keeps the definition's own
// default.
struct ScenarioArgs {
  std::filesystem::path file;
  ScenarioDefinition def;
};

// An empty csv or xlsx path means that file is not written.
struct OutagesArgs {
  std::filesystem::path file;
  std::string sections = "all";
  int jobs = 0;
  std::filesystem::path csv;
  std::filesystem::path xlsx;
};

// a is the result compared against and b the one compared with it; either may be base, the main
// calculation.
struct CompareArgs {
  std::filesystem::path file;
  std::string a, b;
  std::filesystem::path csv;
  std::filesystem::path xlsx;
};

// Goes to stderr, which leaves the results on stdout clear of warnings when that is redirected.
void print_warnings(const std::vector<CalcMessage>& warnings) {
  for (const std::string& line : calc::warning_lines(warnings)) std::cerr << "netdesk: предупреждение: " << line << "\n";
}

// Prints the warnings whether or not the calculation succeeded, then either the errors or the
// summary. An empty scenario name means the main calculation.
void print_outcome(const CalcOutcome& out, const std::string& scenario = "") {
  print_warnings(out.warnings);
  if (!out.ok) {
    for (const CalcMessage& e : out.errors) std::cerr << "netdesk: " << calc::message_line(e) << "\n";
    std::cerr << "netdesk: расчёт не выполнен, результаты не сохранены (ошибок: " << out.errors.size() << ")\n";
    return;
  }
  const CalcSummary& s = out.summary;
  namespace d = calc::decimals;
  std::cout << "Расчёт " << calc::convergence_text(s.iterations, s.direct) << "\n"
            << "Наибольший небаланс в узлах: " << calc::imbalance_text(s.max_imbalance_m3_h) << " м³/ч\n"
            << "Суммарная нагрузка: " << calc::result_number(s.total_load_m3_h, d::kFlow) << " м³/ч\n"
            << "Наименьшее давление: " << calc::result_number(s.lowest_pressure_kpa, d::kPressure) << " кПа в узле "
            << s.lowest_node << "\n"
            << "Предупреждений: " << out.warnings.size() << "\n";
  // The main calculation ends here; the cut-off and low-pressure counts below are printed for a
  // scenario.
  if (scenario.empty()) {
    std::cout << "Результаты сохранены (версия исходных данных " << s.input_version << ", " << s.computed_at << ")\n";
    return;
  }
  std::cout << "Отключено от всех источников узлов: " << s.nodes_cut_off << ", нагрузка "
            << calc::result_number(s.load_cut_off_m3_h, d::kFlow) << " м³/ч\n"
            << "Узлов ниже наименьшего допустимого давления: " << s.nodes_below_min << "\n"
            << "Результаты сценария «" << scenario << "» сохранены рядом с основными (версия исходных данных "
            << s.input_version << ", " << s.computed_at << ")\n";
}

// The scenario to calculate: the stored one, its outages replaced by --off
// where given; --off alone makes a scenario named by its list. Kept in the
// database only once it has been calculated.
ScenarioDefinition scenario_to_run(Database& db, const CalcArgs& args) {
  // Without --scenario the text of --off serves as the name, so calc --off section:12 looks for a
  // scenario called section:12 and reuses its other settings if it is stored.
  std::optional<ScenarioDefinition> def = get_scenario(db, args.scenario.empty() ? args.off : args.scenario);
  // An unknown name is refused only without --off; with it there is something to build a new
  // scenario from.
  if (!def && !args.has_off)
    throw Refusal("Сценария «" + args.scenario + "» нет в базе данных: задайте его командой netdesk scenario " +
                  dosrt::utf8_of(args.file) + " " + args.scenario + " (или отключения ключом --off)");
  if (!def) def = ScenarioDefinition{args.scenario.empty() ? args.off : args.scenario};
  // Replaces the stored outages as a whole, not adding to them, and only in this copy; the
  // database keeps the old list until calc writes the definition back.
  if (args.has_off) def->off = args.off;
  return *def;
}

// Takes one of two paths: the main calculation when neither --scenario nor --off is given, else a
// scenario. A calculation that fails prints its errors first and then leaves through Exit with the
// refusal code.
void calc(const CalcArgs& args) {
  Database db = Database::open(args.file);
  if (args.scenario.empty() && !args.has_off) {
    const CalcOutcome out = calculate(db);
    print_outcome(out);
    if (!out.ok) throw Exit{kExitRefused};
    return;
  }
  // Refused here because an empty list would otherwise clear the stored scenario's outages or,
  // without --scenario, give a new one an empty name.
  if (args.has_off && args.off.empty()) throw Refusal("Список отключений --off пуст: задайте section:N или source:M");
  const ScenarioDefinition def = scenario_to_run(db, args);
  check_scenario(def);
  const CalcOutcome out = calc::calculate_scenario(db, def);
  print_outcome(out, def.name);
  // Must stay before put_scenario: leaving here is what keeps a definition that could not be
  // calculated out of the database.
  if (!out.ok) throw Exit{kExitRefused};
  // Without --off the definition is the stored one unchanged, so there is nothing to write.
  if (args.has_off) put_scenario(db, def);
}

void define_scenario(const ScenarioArgs& args) {
  Database db = Database::open(args.file);
  // The parser requires NAME to be present, but an empty argument still satisfies it.
  if (args.def.name.empty()) throw Refusal("Имя сценария пусто: задайте NAME");
  put_scenario(db, args.def);
  std::cout << "Сценарий «" << args.def.name << "» записан; рассчитайте его: netdesk calc " << dosrt::utf8_of(args.file)
            << " --scenario " << args.def.name << "\n";
}

// A line on a terminal redrawn in place; nothing when stderr is redirected.
void show_progress(std::size_t done, std::size_t total) {
  // Static, so the terminal is asked about once and not at each call.
  static const bool terminal = system::stderr_is_terminal();
  if (!terminal) return;
  // The carriage return goes back to the start of the line, so each count overwrites the last; the
  // newline comes only with the final one, so that later output starts on a line of its own.
  std::fprintf(stderr, "\rАварийные режимы: %zu из %zu", done, total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Studies the outages of the sections asked for, prints how many were calculated and the worst of
// them, and then writes the tables whose paths were given. Errors in the section list and errors
// of the study are printed by the same branch.
void outages(const OutagesArgs& args) {
  Database db = Database::open(args.file);
  calc::OutagesRun run;
  std::vector<CalcMessage> errors;
  run.sections = calc::parse_sections(args.sections, errors);
  run.jobs = args.jobs;
  run.progress = show_progress;
  calc::OutagesOutcome out;
  // The study is not started when the list of sections has errors; they take the place of its own.
  if (errors.empty()) out = calc::study_outages(db, run);
  else out.errors = errors;
  if (!out.ok) {
    for (const CalcMessage& e : out.errors) std::cerr << "netdesk: " << calc::message_line(e) << "\n";
    std::cerr << "netdesk: аварийные режимы не рассчитаны\n";
    throw Exit{kExitRefused};
  }
  namespace d = calc::decimals;
  const auto& rows = out.study.rows;
  std::cout << "Аварийных режимов рассчитано: " << rows.size() << (out.failed ? ", не сошлись: " + std::to_string(out.failed) : "")
            << "\n";
  // The rows come worst first, so the front one is the heaviest outage; an empty study has none to
  // name.
  if (!rows.empty()) {
    const OutageRow& w = rows.front();
    std::cout << "Тяжелейший: отключение участка " << w.section << ": отключено узлов " << w.nodes_cut_off
              << " (" << calc::result_number(w.load_cut_off_m3_h, d::kFlow) << " м³/ч), ниже наименьшего давления "
              << w.nodes_below_min;
    // The lowest pressure may be missing, when the outage was not solved or the value is NaN, and
    // the sentence then ends without it.
    if (w.solved && !std::isnan(w.lowest_pressure_kpa))
      std::cout << ", наименьшее давление " << calc::result_number(w.lowest_pressure_kpa, d::kPressure) << " кПа в узле "
                << w.lowest_node;
    std::cout << "\n";
  }
  std::cout << "Результаты сохранены (версия исходных данных " << out.study.input_version << ")\n";
  // The files are written after the summary, and each path is printed once its file has been
  // written, so a path on stdout stands for a finished file.
  if (!args.csv.empty()) {
    files::replace(args.csv, calc::outages_csv(out.study));
    std::cout << dosrt::utf8_of(args.csv) << "\n";
  }
  if (!args.xlsx.empty()) {
    workbook::write(args.xlsx, {calc::outages_sheet(out.study)});
    std::cout << dosrt::utf8_of(args.xlsx) << "\n";
  }
}

// Works on results already stored and calculates nothing. The printed extremes and both files come
// from the same rows, so they agree with each other.
void compare(const CompareArgs& args) {
  Database db = Database::open(args.file);
  const calc::ComparisonRows rows = calc::compare_stored(db, args.a, args.b);
  namespace d = calc::decimals;
  std::cout << "Сравнение «" << args.b << "» с «" << args.a << "»: узлов " << rows.nodes.size() << ", участков "
            << rows.sections.size() << "\n"
            << "Наибольшая разность давлений: " << calc::result_number(rows.largest_pressure_difference_kpa, d::kPressure)
            << " кПа в узле " << rows.largest_pressure_node << "\n"
            << "Наибольшая разность расходов: " << calc::result_number(rows.largest_flow_difference_m3_h, d::kFlow)
            << " м³/ч на участке " << rows.largest_flow_section << "\n";
  if (!args.csv.empty()) {
    files::replace(args.csv, calc::comparison_csv(rows));
    std::cout << dosrt::utf8_of(args.csv) << "\n";
  }
  if (!args.xlsx.empty()) {
    workbook::write(args.xlsx, calc::comparison_sheets(rows, args.a, args.b));
    std::cout << dosrt::utf8_of(args.xlsx) << "\n";
  }
}

void run(const CalcArgs& args) {
  Database db = Database::open(args.file);
  // The callback prints each step as the chain reports it, with its exit code when that is not
  // zero; the flush shows the line while the next step is still working.
  const calc::ChainOutcome out = calc::run_chain(db, args.dir, calc::programs_folder(), [](const calc::Step& step) {
    std::cout << (step.ok ? "[готово] " : "[ОШИБКА] ") << step.name;
    if (step.exit_code != 0) std::cout << " (код " << step.exit_code << ")";
    std::cout << ": " << step.message << "\n" << std::flush;
  });
  print_warnings(out.calculation.warnings);
  if (!out.ok) {
    // The last step recorded is the one that stopped the chain, so a failed outcome must hold at
    // least one step.
    std::cerr << "netdesk: цепочка остановлена на шаге «" << out.steps.back().name << "»\n";
    // Tells a refusal from a failure by the exit code, so that a calling script can do the same.
    throw Exit{out.refused ? kExitRefused : kExitFailed};
  }
  std::cout << "Готово: рабочие файлы, razbor.txt и схема schema.svg в папке " << args.dir.string() << "\n";
}

void export_results(const CalcArgs& args) {
  Database db = Database::open(args.file);
  const calc::ResultsExport out = calc::export_results(db, args.dir, args.scenario, args.excel);
  // Stale results are still exported; the warning on stderr and the mark in summary.csv are what
  // tells the reader.
  if (!out.current)
    std::cerr << "netdesk: результаты устарели: исходные данные изменены после расчёта (summary.csv: current = no)\n";
  for (const std::string& name : out.files) std::cout << name << "\n";
}

}  // namespace

// Adds the commands to the application and binds their options to argument structs. Parsing fills
// the structs and the callback of the command given then passes them to its function. The export
// command is extended here, not created, so it must be registered before this call.
void register_calc_commands(CLI::App& app) {
  // Held by shared_ptr because the options keep references to the fields and the callbacks run
  // after this function has returned; the copy in each callback keeps the struct alive.
  auto args = std::make_shared<CalcArgs>();
  CLI::App* calc_command = add_database_command(
      app, "calc", args->file, "рассчитать расходы и давления сети и сохранить результаты в базе данных");
  calc_command->add_option("--scenario", args->scenario,
                           "рассчитать сценарий NAME (netdesk scenario) и сохранить его результаты рядом с основными");
  // each runs when the option receives a value, even an empty one, and that sets has_off.
  calc_command->add_option("--off", args->off,
                           "отключить участки и источники: section:N,...,source:УЗЕЛ (сценарий с этим именем, "
                           "если --scenario не задан)")
      ->each([args](const std::string&) { args->has_off = true; });
  calc_command->callback([args] { calc(*args); });

  // A struct of its own, captured by the callback in the same way.
  auto scenario = std::make_shared<ScenarioArgs>();
  CLI::App* scenario_command = add_database_command(
      app, "scenario", scenario->file,
      "задать или заменить именованный сценарий: множители нагрузок, давления источников, отключения");
  scenario_command->add_option("NAME", scenario->def.name, "имя сценария")->required();
  scenario_command->add_option("--load", scenario->def.load_multiplier, "множитель всех нагрузок (по умолчанию 1)");
  scenario_command->add_option("--districts", scenario->def.districts, "множители по районам: РАЙОН=МНОЖИТЕЛЬ,...");
  scenario_command->add_option("--consumers", scenario->def.consumers,
                               "множители по потребителям: ПОТРЕБИТЕЛЬ=МНОЖИТЕЛЬ,...");
  scenario_command->add_option("--sources", scenario->def.sources, "давления источников: УЗЕЛ=кПа,...");
  scenario_command->add_option("--off", scenario->def.off, "отключения: section:N,...,source:УЗЕЛ");
  scenario_command->callback([scenario] { define_scenario(*scenario); });

  auto outage = std::make_shared<OutagesArgs>();
  CLI::App* outages_command = add_database_command(
      app, "outages", outage->file, "аварийные режимы: отключение каждого участка по очереди, тяжелейшие первыми");
  outages_command->add_option("--sections", outage->sections, "участки: all (по умолчанию) или N,N,...");
  // The parser rejects a thread count outside 0 to 1024 before the command starts; 0 is the
  // default and leaves the number to the count of cores.
  outages_command->add_option("--jobs", outage->jobs, "число потоков (по умолчанию по числу ядер)")
      ->check(CLI::Range(0, 1024));
  add_path(outages_command, "--csv", outage->csv, "записать таблицу аварийных режимов в файл CSV");
  add_path(outages_command, "--xlsx", outage->xlsx, "записать ту же таблицу в книгу Excel (лист outages)");
  outages_command->callback([outage] { outages(*outage); });

  auto comparison = std::make_shared<CompareArgs>();
  CLI::App* compare_command =
      add_database_command(app, "compare", comparison->file,
                           "сравнить результаты двух сценариев (base — основной расчёт): разности давлений и расходов");
  compare_command->add_option("A", comparison->a, "первый сценарий или base")->required();
  compare_command->add_option("B", comparison->b, "второй сценарий или base")->required();
  add_path(compare_command, "--csv", comparison->csv, "записать разности в файл CSV (kind,id,a,b,difference)");
  add_path(compare_command, "--xlsx", comparison->xlsx,
           "записать разности в книгу Excel (листы node_differences и section_differences)");
  compare_command->callback([comparison] { compare(*comparison); });

  // Reuses the struct of calc for the database and adds the folder.
  CLI::App* run_command = add_database_command(
      app, "run", args->file,
      "весь комплекс одной командой: рабочие файлы, расчёт, razbor.txt, ressplit, schemgeo, schemview "
      "и проверка файлов ressplit");
  add_path(run_command, "--dir", args->dir, "рабочая папка (по умолчанию текущая)");
  run_command->callback([args] { run(*args); });

  // export takes --results: then the result tables are written instead of
  // the input's, before the input export would run.
  CLI::App* export_command = app.get_subcommand("export");
  // The flag and --scenario are added to options that export already has; the callback below reads
  // those others by name, so DB, DIR, --xlsx and --csv-excel must keep their names.
  export_command->add_flag("--results", args->results,
                           "выгрузить результаты расчёта: node_results.csv, section_results.csv, "
                           "source_results.csv, summary.csv");
  export_command->add_option("--scenario", args->scenario, "с --results: результаты сценария NAME в тех же файлах");
  // Runs once export's own arguments are parsed and ahead of its ordinary callback, which makes it
  // possible to take over the command or to leave it alone.
  export_command->parse_complete_callback([export_command, args] {
    // Without this refusal, --scenario alone would be ignored and the input tables exported
    // instead.
    if (!args->results && !args->scenario.empty())
      throw Refusal("Ключ --scenario выгружает результаты сценария: задайте его вместе с --results");
    // A plain return lets the ordinary export of the input go on.
    if (!args->results) return;
    // Tested by count, that is, by whether the option was given and not by its value.
    if (export_command->get_option("--xlsx")->count() > 0) {
      std::cerr << "netdesk: --results и --xlsx вместе не задаются: книга (--xlsx) уже содержит листы результатов "
                   "node_results и section_results\n";
      throw Exit{kExitUsage};
    }
    // These options are bound elsewhere, not to args, so their values are fetched by name and
    // copied over before the export; the paths are taken as UTF-8 text and converted.
    args->file = dosrt::path_from_utf8(export_command->get_option("DB")->as<std::string>());
    args->dir = dosrt::path_from_utf8(export_command->get_option("DIR")->as<std::string>());
    args->excel = export_command->get_option("--csv-excel")->count() > 0;
    export_results(*args);
    // Leaves with the code for success: returning instead would let the export of the input run
    // after the results.
    throw Exit{kExitDone};
  });
}

}  // namespace netdesk::cli
