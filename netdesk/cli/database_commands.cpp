// init, check and backup: a new database file, what is wrong in one, a copy of one.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/backup.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/datacheck.hpp"

namespace netdesk::cli {
namespace {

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
  for (const Problem& problem : problems) std::cout << problem_line(problem) << "\n";
  if (!problems.empty()) {
    std::cerr << "netdesk: найдено ошибок: " << problems.size() << "\n";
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
  auto args = std::make_shared<DatabaseArgs>();
  CLI::App* init_command = app.add_subcommand("init", "создать новую базу данных (существующий файл не трогается)");
  add_database(init_command, args->file);
  init_command->callback([args] { init(*args); });

  CLI::App* check_command =
      app.add_subcommand("check", "проверить базу данных: целостность файла и данные (по строке на ошибку)");
  add_database(check_command, args->file);
  check_command->callback([args] { check(*args); });

  CLI::App* backup_command = app.add_subcommand(
      "backup", "снять резервную копию базы данных, также пока с ней работают экраны или другая команда");
  add_database(backup_command, args->file);
  add_path(backup_command, "FILE", args->copy, "файл копии (существующий не заменяется без --replace)")->required();
  backup_command->add_flag("--replace", args->replace, "заменить существующий файл копии");
  backup_command->callback([args] { backup(*args); });
}

}  // namespace netdesk::cli
