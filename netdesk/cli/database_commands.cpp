// init and check: a new database file, and what is wrong in one.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/datacheck.hpp"

namespace netdesk::cli {
namespace {

struct DatabaseArgs {
  std::filesystem::path file;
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

}  // namespace

void register_database_commands(CLI::App& app) {
  auto args = std::make_shared<DatabaseArgs>();
  CLI::App* init_command = app.add_subcommand("init", "создать новую базу данных (существующий файл не трогается)");
  add_path(init_command, "DB", args->file, "файл базы данных")->required();
  init_command->callback([args] { init(*args); });

  CLI::App* check_command =
      app.add_subcommand("check", "проверить базу данных: целостность файла и данные (по строке на ошибку)");
  add_path(check_command, "DB", args->file, "файл базы данных")->required();
  check_command->callback([args] { check(*args); });
}

}  // namespace netdesk::cli
