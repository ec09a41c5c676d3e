// The command groups of `netdesk`, each in its own file; main() registers
// them in this order. A group adds its subcommands with callbacks that do
// the work and throw on failure (run() turns that into the exit code).
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace netdesk::cli {

// Exit statuses of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;     // the data, the request or a file stood in the way, or `check` found problems: nothing changed
inline constexpr int kExitUsage = 2;       // the command line is wrong
inline constexpr int kExitNoDatabase = 3;  // the database file cannot be opened or created, or is not a network database
inline constexpr int kExitFailed = 4;      // anything else went wrong (an unexpected error of SQLite, ...)

// Ends a command with an exit code after it has said why.
struct Exit {
  int code;
};

// An argument naming a file or folder: its UTF-8 text made a path the same
// way on every host (on Windows a path from plain text would go through the
// ANSI code page and lose Cyrillic letters).
CLI::Option* add_path(CLI::App* command, const std::string& name, std::filesystem::path& path,
                      const std::string& description);
// The database file, the first argument of most commands (required).
CLI::Option* add_database(CLI::App* command, std::filesystem::path& file);
// A command on a database: the subcommand with the database file its first argument.
CLI::App* add_database_command(CLI::App& app, const std::string& name, std::filesystem::path& file,
                               const std::string& description);

void prepare(CLI::App& app);
// `args`: the arguments after the program's name, as UTF-8.
int run(CLI::App& app, std::vector<std::string> args);

// export --gis and import --gis (gis_commands.cpp): refused where netdesk is built without GDAL.
void export_gis(const std::filesystem::path& db_file, const std::filesystem::path& file);
void import_gis(const std::filesystem::path& db_file, const std::vector<std::filesystem::path>& files,
                const std::string& mapping, double snap);

void register_database_commands(CLI::App& app);     // init, check, backup
void register_interchange_commands(CLI::App& app);  // import, export
void register_record_commands(CLI::App& app);       // list, get, put, delete
void register_history_commands(CLI::App& app);      // undo, redo, history
void register_workfile_commands(CLI::App& app);     // migrate, workfiles, header
void register_calc_commands(CLI::App& app);         // calc, run, export --results
void register_size_commands(CLI::App& app);         // size
void register_serve_commands(CLI::App& app);        // serve

}  // namespace netdesk::cli
