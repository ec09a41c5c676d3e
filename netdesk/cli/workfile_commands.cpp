// migrate, workfiles and header: between the database and a working
// directory of the utilities.
#include <iostream>

#include "netdesk/calc/report.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/core/migrate.hpp"
#include "netdesk/core/workfiles.hpp"

namespace netdesk::cli {
namespace {

// The header command fills and uses dir alone; file belongs to the two commands that work with a
// database.
struct WorkdirArgs {
  std::filesystem::path file;
  std::filesystem::path dir;
};

// Lines about single records go to standard output and the counts to standard error, so a
// redirected output is a plain list of what to look at by hand.
void migrate(const WorkdirArgs& args) {
  std::error_code ec;
  // Has to be asked before the database is opened or created: afterwards the file exists in both
  // cases, and the cleanup could not tell a new database from one the user already had.
  bool created = !std::filesystem::exists(args.file, ec);
  // An optional, so that the cleanup below can close the database before the end of the scope.
  std::optional<Database> db(created ? Database::create(args.file) : Database::open(args.file));
  db->set_origin("команда migrate");
  MigrateReport report;
  try {
    report = migrate_workdir(*db, args.dir);
  } catch (...) {
    // A database made for this migration goes with it.
    if (created) {
      // Closed first: Windows does not delete an open file, and SQLite may still be using the side
      // files.
      db.reset();
      // For net.db this removes net.db, net.db-wal and net.db-shm. Errors go into ec, so a side
      // file that does not exist cannot replace the exception being rethrown.
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(std::filesystem::path(args.file) += suffix, ec);
    }
    throw;
  }
  for (const std::string& line : report.not_taken) std::cout << "не перенесено: " << line << "\n";
  for (const std::string& line : report.to_check) std::cout << "проверить: " << line << "\n";
  // The name is cut at its first dot, so nodes.csv would be shown as nodes; a name without a dot
  // is shown whole.
  for (const ImportedFile& file : report.imported.files)
    std::cerr << "netdesk: " << file.file.substr(0, file.file.find('.')) << ": записей " << file.rows << "\n";
  std::cerr << "netdesk: не перенесено строк: " << report.not_taken.size()
            << ", значений проверить: " << report.filled.size() << "\n";
}

void workfiles(const WorkdirArgs& args) {
  Database db = Database::open(args.file);
  WorkfilesSummary summary = calc::write_workfiles_with_results(db, args.dir);
  for (const std::string& note : summary.notes) std::cerr << "netdesk: " << note << "\n";
  std::cout << "TALVO.WK1: узлов " << summary.nodes << "\nTALVO.WK2: участков " << summary.sections
            << (summary.with_results ? ", расходы и давления из расчёта" : "") << "\ntrub.wrk: труб " << summary.pipes
            << "\n";
}

}  // namespace

void register_workfile_commands(CLI::App& app) {
  // One set of arguments serves all three commands: prepare() lets exactly one subcommand run, so
  // their values cannot mix.
  auto args = std::make_shared<WorkdirArgs>();
  CLI::App* migrate_command = app.add_subcommand(
      "migrate", "перенести рабочую папку комплекса (TALVO.WK1, TALVO.WK2, trub.wrk, razbor.txt) в новую базу данных");
  add_path(migrate_command, "DB", args->file, "файл базы данных (создаётся; существующий должен быть пуст)")->required();
  add_path(migrate_command, "WORKDIR", args->dir, "рабочая папка")->required();
  migrate_command->callback([args] { migrate(*args); });

  CLI::App* workfiles_command = add_database_command(
      app, "workfiles", args->file, "записать TALVO.WK1, TALVO.WK2 и trub.wrk для schemgeo и ressplit");
  add_path(workfiles_command, "DIR", args->dir, "рабочая папка")->required();
  workfiles_command->callback([args] { workfiles(*args); });

  CLI::App* header_command = app.add_subcommand(
      "header", "подготовить строку заголовка TALVO.WK1 для ressplit после schemgeo (байты 5–57 пустые)");
  add_path(header_command, "DIR", args->dir, "рабочая папка")->required();
  header_command->callback([args] {
    prepare_header(args->dir);
    std::cout << "Заголовок TALVO.WK1 подготовлен\n";
  });
}

}  // namespace netdesk::cli
