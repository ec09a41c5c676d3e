// netdesk serve DB: the screens and the map in a browser, until stopped.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

#include "netdesk/cli/commands.hpp"
#include "netdesk/cli/host.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/web/server.hpp"

namespace netdesk::cli {
namespace {

// A failure to construct or bind becomes the returned exit code: kExitNoDatabase for a
// DatabaseError, kExitFailed for another std::exception. What is thrown after the try block, while
// the server runs, passes on to the handlers in run().
int serve(const web::Options& options, bool browser) {
  std::unique_ptr<web::Server> server;
  try {
    server = std::make_unique<web::Server>(options);
    // Binding comes before the first line of output, so a failure to bind ends the command before
    // it claims to be running, and with --port 0 the address is asked for only after the bind.
    server->bind();
  } catch (const DatabaseError& error) {
    std::cerr << "netdesk serve: " << error.what() << "\n";
    return kExitNoDatabase;
  } catch (const std::exception& error) {
    std::cerr << "netdesk serve: " << error.what() << "\n";
    return kExitFailed;
  }
  std::cout << "netdesk: сервер запущен, откройте в браузере " << server->address() << "\n";
  if (!server->access_token().empty()) {
    std::cout << "netdesk: ключ доступа " << server->access_token()
              << " (он уже в адресе; без него сервер не отвечает)\n";
  }
  // std::endl rather than "\n": the call that serves blocks until the stop, and without a flush
  // redirected output could stay empty until then.
  std::cout << "netdesk: рабочая папка " << server->work_dir().string() << "; Ctrl+C — остановить" << std::endl;
  if (browser && !open_browser(server->address()))
    std::cout << "netdesk: браузер не открыт: откройте адрес выше сами" << std::endl;
  serve_until_interrupted([&server] { server->run(); }, [&server] { server->stop(); });
  std::cout << "netdesk: сервер остановлен" << std::endl;
  return kExitDone;
}

}  // namespace

void register_serve_commands(CLI::App& app) {
  struct Args {
    web::Options options;
    bool quiet = false;
    bool no_browser = false;
  };
  // The callback runs during parsing, after this function has returned; its copy of the shared_ptr
  // keeps Args alive for the references the options hold into it.
  auto args = std::make_shared<Args>();
  web::Options* options = &args->options;
  CLI::App* cmd = app.add_subcommand("serve", "экраны и карта сети в браузере: локальный веб-сервер (до Ctrl+C)");
  // A missing file is the database's refusal (exit 3, as for every command), not the command line's.
  add_path(cmd, "DB", options->database, "Файл базы данных")->required();
  cmd->add_option("--port", options->port, "Порт (0 — любой свободный)")->capture_default_str()->check(CLI::Range(0, 65535));
  cmd->add_option("--listen", options->listen,
                  "Адрес, на котором слушать; любой адрес, кроме петлевого, — только с ключом доступа, "
                  "который сервер печатает при запуске")
      ->capture_default_str();
  add_path(cmd, "--work", options->work_dir, "Рабочая папка сервера (по умолчанию DB.work рядом с базой)");
  cmd->add_flag("--token", options->require_token, "Требовать ключ доступа и на петлевом адресе");
  cmd->add_option("--max-upload", options->max_upload_bytes, "Наибольший размер загрузки, байт")->capture_default_str();
  cmd->add_flag("--quiet", args->quiet, "Не печатать запросы");
  cmd->add_flag("--no-browser", args->no_browser,
                "Не открывать браузер (на Windows сервер сам открывает адрес в браузере пользователя)");
  cmd->callback([args] {
    // Worked out here and not at registration, because the flags get their values only during
    // parsing.
    args->options.log_requests = !args->quiet;
    int code = serve(args->options, kOpenBrowserByDefault && !args->no_browser);
    // serve() has already printed the reason; run() returns the code of an Exit without a further
    // message.
    if (code != 0) throw Exit{code};
  });
}

}  // namespace netdesk::cli
