// netdesk: the network's input data in a database, its records, CSV folders
// and the work files of the utilities.
#include "dosrt/arguments.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/cli/host.hpp"

int main(int argc, char** argv) {
  netdesk::cli::prepare_console();
  CLI::App app{"netdesk — исходные данные газовой сети в базе данных SQLite", "netdesk"};
  netdesk::cli::prepare(app);
  netdesk::cli::register_database_commands(app);
  netdesk::cli::register_interchange_commands(app);
  netdesk::cli::register_record_commands(app);
  netdesk::cli::register_history_commands(app);
  netdesk::cli::register_workfile_commands(app);
  netdesk::cli::register_calc_commands(app);
  netdesk::cli::register_size_commands(app);
  netdesk::cli::register_serve_commands(app);
  return netdesk::cli::run(app, dosrt::utf8_arguments(argc, argv));
}
