// What every command shares: the Russian help, and one place where failures
// become a message on standard error and an exit code.
#include <algorithm>
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/core/database.hpp"

namespace netdesk::cli {

CLI::Option* add_path(CLI::App* command, const std::string& name, std::filesystem::path& path,
                      const std::string& description) {
  return command->add_option_function<std::string>(
      name, [&path](const std::string& text) { path = dosrt::path_from_utf8(text); }, description);
}

std::string existing_file(const std::string& text) {
  std::error_code ec;
  const std::filesystem::path file = dosrt::path_from_utf8(text);
  if (std::filesystem::is_regular_file(file, ec)) return {};
  return (std::filesystem::exists(file, ec) ? "не файл: " : "нет файла: ") + text;
}

void prepare(CLI::App& app) {
  auto formatter = app.get_formatter();
  formatter->label("Usage", "Использование");
  formatter->label("OPTIONS", "ПАРАМЕТРЫ");
  formatter->label("SUBCOMMAND", "КОМАНДА");
  formatter->label("SUBCOMMANDS", "КОМАНДЫ");
  formatter->label("Positionals", "Аргументы");
  formatter->label("Options", "Параметры");
  formatter->label("Subcommands", "Команды");
  formatter->label("REQUIRED", "ОБЯЗАТЕЛЬНО");
  formatter->label("TEXT", "ТЕКСТ");
  formatter->label("INT", "ЧИСЛО");
  formatter->label("FILE", "ФАЙЛ");
  formatter->label("DIR", "ПАПКА");
  formatter->column_width(34);
  app.set_help_flag("-h,--help", "показать эту справку и выйти")->group("Параметры");
  app.set_version_flag("--version", std::string("netdesk ") + TALVO_VERSION, "показать версию и выйти")
      ->group("Параметры");
  // The same command line on every host: on Windows CLI11 would read an
  // argument starting with "/" (a path from the drive's root) as an option.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.option_defaults()->group("Параметры");
  app.footer(
      "Коды завершения: 0 — выполнено; 1 — отказ (данные, запрос или файл не позволили выполнить\n"
      "команду, база не изменена; у check — найдены ошибки); 2 — ошибка в командной строке;\n"
      "3 — файл базы данных не открывается или не является базой данных сети; 4 — другой сбой.\n"
      "«netdesk КОМАНДА --help» — справка по команде.\n");
}

int run(CLI::App& app, std::vector<std::string> args) {
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    command->group("Команды");
    if (CLI::Option* help = command->get_help_ptr()) help->group("Параметры");
  }
  try {
    // CLI11 takes the arguments last first.
    std::reverse(args.begin(), args.end());
    app.parse(args);
    return kExitDone;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    std::cout << "netdesk " << TALVO_VERSION << "\n";
    return kExitDone;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return kExitDone;
  } catch (const CLI::ParseError& error) {
    std::cerr << "netdesk: ошибка в командной строке: " << error.what()
              << "\n«netdesk --help» — список команд и параметров.\n";
    return kExitUsage;
  } catch (const Exit& exit) {
    return exit.code;
  } catch (const Refusal& refusal) {
    std::cerr << "netdesk: " << refusal.what() << "\n";
    return kExitRefused;
  } catch (const DatabaseError& error) {
    std::cerr << "netdesk: " << error.what() << "\n";
    return kExitNoDatabase;
  } catch (const std::exception& error) {
    std::cerr << "netdesk: сбой: " << error.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace netdesk::cli
