// init, check and backup: a new database file, what is wrong in one, a copy of one.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/backup.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/datacheck.hpp"

namespace netdesk::cli {
namespace {

// Creates, checks and copies a database file through three subcommands that share one argument
// block. Registration binds the options to that block, and the callback of the chosen subcommand
// reads it once the command line is parsed. Failures leave as exceptions, so a success message is
// printed only after the core call has returned.
struct DatabaseArgs {
  std::filesystem::path file;
  std::filesystem::path copy;
  bool replace = false;
};

void init(const DatabaseArgs& args) {
  Database::create(args.file);
  std::cout << "Создана база данных " << args.file.string() << "\n";
}

void check(const DatabaseArgs& args) {
  Database db = Database::open(args.file);
  std::vector<Problem> problems = check_database(db);
  // Problem lines go to standard output and the count to standard error, so redirected output
  // holds one line per problem and nothing else.
  for (const Problem& problem : problems) std::cout << problem_line(problem) << "\n";
  if (!problems.empty()) {
    std::cerr << "netdesk: найдено ошибок: " << problems.size() << "\n";
    // The reason is already printed, so Exit carries only the status; an empty list returns
    // normally instead.
    throw Exit{kExitRefused};
  }
  std::cerr << "netdesk: ошибок не найдено\n";
}

void backup(const DatabaseArgs& args) {
  const Database db = Database::open(args.file);
  backup_database(db, args.copy, args.replace);
  std::cout << "Резервная копия базы данных " << args.file.string() << " записана в " << args.copy.string() << "\n";
}

}  // namespace

void register_database_commands(CLI::App& app) {
  // CLI11 keeps references to these fields and the callbacks outlive this function, so each lambda
  // holds a shared_ptr copy.
  auto args = std::make_shared<DatabaseArgs>();
  CLI::App* init_command =
      add_database_command(app, "init", args->file, "создать новую базу данных (существующий файл не трогается)");
  init_command->callback([args] { init(*args); });

  CLI::App* check_command = add_database_command(
      app, "check", args->file, "проверить базу данных: целостность файла и данные (по строке на ошибку)");
  check_command->callback([args] { check(*args); });

  CLI::App* backup_command =
      add_database_command(app, "backup", args->file,
                           "снять резервную копию базы данных, также пока с ней работают экраны или другая команда");
  add_path(backup_command, "FILE", args->copy, "файл копии (существующий не заменяется без --replace)")->required();
  backup_command->add_flag("--replace", args->replace, "заменить существующий файл копии");
  backup_command->callback([args] { backup(*args); });
}

}  // namespace netdesk::cli
