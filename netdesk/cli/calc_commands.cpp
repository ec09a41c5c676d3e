// calc, run and export --results: the calculation on the database, the whole
// complex in one command, and the results as CSV.
#include <cstdio>
#include <iostream>

#include "dosrt/filename.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/chain.hpp"
#include "netdesk/calc/process.hpp"
#include "netdesk/calc/console.hpp"
#include "netdesk/calc/export.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/words.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/core/system.hpp"

namespace netdesk::cli {
namespace {

struct CalcArgs {
  std::filesystem::path file;
  std::filesystem::path dir = ".";
  bool results = false;
  bool excel = false;  // export's --csv-excel
};

void print_warnings(const std::vector<CalcMessage>& warnings) {
  for (const std::string& line : calc::warning_lines(warnings)) std::cerr << "netdesk: предупреждение: " << line << "\n";
}

void print_outcome(const CalcOutcome& out) {
  print_warnings(out.warnings);
  if (!out.ok) {
    for (const CalcMessage& e : out.errors) std::cerr << "netdesk: " << calc::message_line(e) << "\n";
    std::cerr << "netdesk: расчёт не выполнен, результаты не сохранены (ошибок: " << out.errors.size() << ")\n";
    return;
  }
  const CalcSummary& s = out.summary;
  namespace d = calc::decimals;
  std::cout << "Расчёт " << calc::convergence_text(s.iterations) << "\n"
            << "Наибольший небаланс в узлах: " << calc::imbalance_text(s.max_imbalance_m3_h) << " м³/ч\n"
            << "Суммарная нагрузка: " << calc::result_number(s.total_load_m3_h, d::kFlow) << " м³/ч\n"
            << "Наименьшее давление: " << calc::result_number(s.lowest_pressure_kpa, d::kPressure) << " кПа в узле "
            << s.lowest_node << "\n"
            << "Предупреждений: " << out.warnings.size() << "\n"
            << "Результаты сохранены (версия исходных данных " << s.input_version << ", " << s.computed_at << ")\n";
}

void calc(const CalcArgs& args) {
  Database db = Database::open(args.file);
  const CalcOutcome out = calculate(db);
  print_outcome(out);
  if (!out.ok) throw Exit{kExitRefused};
}

void run(const CalcArgs& args) {
  Database db = Database::open(args.file);
  const calc::ChainOutcome out = calc::run_chain(db, args.dir, calc::programs_folder(), [](const calc::Step& step) {
    std::cout << (step.ok ? "[готово] " : "[ОШИБКА] ") << step.name;
    if (step.exit_code != 0) std::cout << " (код " << step.exit_code << ")";
    std::cout << ": " << step.message << "\n" << std::flush;
  });
  print_warnings(out.calculation.warnings);
  if (!out.ok) {
    std::cerr << "netdesk: цепочка остановлена на шаге «" << out.steps.back().name << "»\n";
    throw Exit{out.refused ? kExitRefused : kExitFailed};
  }
  std::cout << "Готово: рабочие файлы, razbor.txt и схема schema.svg в папке " << args.dir.string() << "\n";
}

void export_results(const CalcArgs& args) {
  Database db = Database::open(args.file);
  const calc::ResultsExport out = calc::export_results(db, args.dir, args.excel);
  if (!out.current)
    std::cerr << "netdesk: результаты устарели: исходные данные изменены после расчёта (summary.csv: current = no)\n";
  for (const std::string& name : out.files) std::cout << name << "\n";
}

}  // namespace

void register_calc_commands(CLI::App& app) {
  auto args = std::make_shared<CalcArgs>();
  CLI::App* calc_command = app.add_subcommand(
      "calc", "рассчитать расходы и давления сети и сохранить результаты в базе данных");
  add_path(calc_command, "DB", args->file, "файл базы данных")->required();
  calc_command->callback([args] { calc(*args); });

  CLI::App* run_command = app.add_subcommand(
      "run", "весь комплекс одной командой: рабочие файлы, расчёт, razbor.txt, ressplit, schemgeo, schemview "
             "и проверка файлов ressplit");
  add_path(run_command, "DB", args->file, "файл базы данных")->required();
  add_path(run_command, "--dir", args->dir, "рабочая папка (по умолчанию текущая)");
  run_command->callback([args] { run(*args); });

  // export takes --results: then the result tables are written instead of
  // the input's, before the input export would run.
  CLI::App* export_command = app.get_subcommand("export");
  export_command->add_flag("--results", args->results,
                           "выгрузить результаты расчёта: node_results.csv, section_results.csv, "
                           "source_results.csv, summary.csv");
  export_command->parse_complete_callback([export_command, args] {
    if (!args->results) return;
    if (export_command->get_option("--xlsx")->count() > 0) {
      std::cerr << "netdesk: --results и --xlsx вместе не задаются: книга (--xlsx) уже содержит листы результатов "
                   "node_results и section_results\n";
      throw Exit{kExitUsage};
    }
    args->file = dosrt::path_from_utf8(export_command->get_option("DB")->as<std::string>());
    args->dir = dosrt::path_from_utf8(export_command->get_option("DIR")->as<std::string>());
    args->excel = export_command->get_option("--csv-excel")->count() > 0;
    export_results(*args);
    throw Exit{kExitDone};
  });
}

}  // namespace netdesk::cli
