// What every command shares: the Russian help, and one place where failures
// become a message on standard error and an exit code.
#include <algorithm>
#include <iostream>
#include <regex>
#include <string>
#include <string_view>

#include "netdesk/cli/commands.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/core/database.hpp"

namespace netdesk::cli {

CLI::Option* add_path(CLI::App* command, const std::string& name, std::filesystem::path& path,
                      const std::string& description) {
  return command->add_option_function<std::string>(
      name, [&path](const std::string& text) { path = dosrt::path_from_utf8(text); }, description);
}

CLI::Option* add_database(CLI::App* command, std::filesystem::path& file) {
  return add_path(command, "DB", file, "файл базы данных")->required();
}

CLI::App* add_database_command(CLI::App& app, const std::string& name, std::filesystem::path& file,
                               const std::string& description) {
  CLI::App* command = app.add_subcommand(name, description);
  add_database(command, file);
  return command;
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

namespace {

// A value from the command line or a file echoed in a message: a control
// character (an escape sequence a terminal would obey) is shown as \xNN.
// Line ends stay: a message may list one problem a line.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

// CLI11's own messages, in Russian: each of its errors that a user can
// meet, its English text matched for the names and values it carries.
std::string usage_text(const CLI::App& app, const CLI::ParseError& error) {
  // No command found, but a word where it stands: that word is no command.
  if (app.get_subcommands().empty() && !app.remaining().empty()) {
    const std::string word = app.remaining().front();  // remaining() is a copy
    return (word.rfind('-', 0) == 0 ? "неизвестный параметр «" : "неизвестная команда «") + word + "»";
  }
  static const struct {
    std::regex english;
    const char* russian;  // $1, $2... the parts matched
  } kTexts[] = {
      {std::regex("The following arguments? (?:was|were) not expected: (.*)"),
       "лишний аргумент или неизвестная команда: $1"},
      {std::regex("A subcommand is required|Requires at least 1 subcommands?"), "не задана команда"},
      {std::regex("(.*) is required"), "не задан обязательный аргумент $1"},
      {std::regex("(.*): (\\d+) required (.*) missing"), "у $1 не задано значение"},
      {std::regex("Expected (?:exactly|at least) (\\d+) arguments? to (.*), got (\\d+)"),
       "у $2 должно быть значений: $1, задано $3"},
      {std::regex("Could not convert: (.*) = (.*)"), "значение «$2» не подходит для $1: нужно число"},
      {std::regex("The value (.*) is not an allowed value for (.*)"), "значение «$1» не подходит для $2"},
      {std::regex("(.*): Value (.*) not in range (.*) to (.*)"), "значение $2 у $1 вне пределов от $3 до $4"},
      {std::regex("(.*): File does not exist: (.*)"), "нет файла $2 ($1)"},
      {std::regex("(.*): Directory does not exist: (.*)"), "нет папки $2 ($1)"},
      {std::regex("(.*) requires (.*)"), "$1 задаётся только вместе с $2"},
      {std::regex("(.*) excludes (.*)"), "$1 и $2 не задаются вместе"},
      {std::regex("(.*): too many inputs for a flag"), "у флага $1 не бывает значения"},
  };
  const std::string english = error.what();
  for (const auto& t : kTexts) {
    std::smatch match;
    if (std::regex_match(english, match, t.english)) return match.format(t.russian);
  }
  return "командная строка не разобрана (" + english + ")";
}

}  // namespace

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
    std::cerr << "netdesk: ошибка в командной строке: " << printable(usage_text(app, error))
              << "\n«netdesk --help» — список команд и параметров.\n";
    return kExitUsage;
  } catch (const Exit& exit) {
    return exit.code;
  } catch (const Refusal& refusal) {
    std::cerr << "netdesk: " << printable(refusal.what()) << "\n";
    return kExitRefused;
  } catch (const DatabaseError& error) {
    std::cerr << "netdesk: " << printable(error.what()) << "\n";
    return kExitNoDatabase;
  } catch (const std::exception& error) {
    std::cerr << "netdesk: сбой: " << printable(error.what()) << "\n";
    return kExitFailed;
  }
}

}  // namespace netdesk::cli
