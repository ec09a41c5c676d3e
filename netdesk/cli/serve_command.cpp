// netdesk serve DB: the screens and the map in a browser, until stopped.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <thread>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/web/server.hpp"

namespace netdesk::cli {
namespace {

// SIGINT and SIGTERM are taken by a thread of their own, which stops the
// server; the server's threads, started after this, never see them.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

int serve(const web::Options& options) {
  sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::unique_ptr<web::Server> server;
  try {
    server = std::make_unique<web::Server>(options);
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
  std::cout << "netdesk: рабочая папка " << server->work_dir().string() << "; Ctrl+C — остановить" << std::endl;
  std::thread watcher([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server->stop();
  });
  server->run();
  // Stopped by a signal: the watcher is done. Stopped otherwise: wake it.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  std::cout << "netdesk: сервер остановлен" << std::endl;
  return kExitDone;
}

}  // namespace

void register_serve_commands(CLI::App& app) {
  struct Args {
    web::Options options;
    bool quiet = false;
  };
  auto args = std::make_shared<Args>();
  web::Options* options = &args->options;
  CLI::App* cmd = app.add_subcommand("serve", "экраны и карта сети в браузере: локальный веб-сервер (до Ctrl+C)");
  // A missing file is the database's refusal (exit 3, as for every command), not the command line's.
  cmd->add_option("DB", options->database, "Файл базы данных")->required();
  cmd->add_option("--port", options->port, "Порт (0 — любой свободный)")->capture_default_str()->check(CLI::Range(0, 65535));
  cmd->add_option("--listen", options->listen,
                  "Адрес, на котором слушать; любой адрес, кроме петлевого, — только с ключом доступа, "
                  "который сервер печатает при запуске")
      ->capture_default_str();
  cmd->add_option("--work", options->work_dir, "Рабочая папка сервера (по умолчанию DB.work рядом с базой)");
  cmd->add_flag("--token", options->require_token, "Требовать ключ доступа и на петлевом адресе");
  cmd->add_option("--max-upload", options->max_upload_bytes, "Наибольший размер загрузки, байт")->capture_default_str();
  cmd->add_flag("--quiet", args->quiet, "Не печатать запросы");
  cmd->callback([args] {
    args->options.log_requests = !args->quiet;
    int code = serve(args->options);
    if (code != 0) throw Exit{code};
  });
}

}  // namespace netdesk::cli
