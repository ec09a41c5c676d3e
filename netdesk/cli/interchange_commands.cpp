// import and export: the network's CSV folder.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/interchange.hpp"

namespace netdesk::cli {
namespace {

struct FolderArgs {
  std::filesystem::path file;
  std::filesystem::path folder;
  std::string encoding;
  bool excel = false;
};

void import(const FolderArgs& args) {
  ImportOptions options;
  if (!args.encoding.empty()) {
    options.encoding = csv::encoding_named(args.encoding);
    if (!options.encoding) {
      std::cerr << "netdesk: --encoding " << args.encoding << ": такой кодировки netdesk не знает; укажите utf-8 или windows-1251\n";
      throw Exit{kExitUsage};
    }
  }
  Database db = Database::open(args.file);
  ImportSummary summary = import_folder(db, args.folder, options);
  for (const std::string& name : summary.ignored)
    std::cerr << "netdesk: " << name << " — не файл данных сети, не прочитан\n";
  for (const ImportedFile& file : summary.files) std::cout << describe(file) << "\n";
  // Users copy the file: say when a copy of it alone would lack the import.
  if (!db.checkpoint())
    std::cerr << "netdesk: предупреждение: импорт сохранён, но пока в файле " << args.file.string()
              << "-wal, не в самом " << args.file.string()
              << " (другая программа читает базу или на диске нет места); копию снимайте командой "
                 "«netdesk backup», а не копированием файла\n";
}

void export_(const FolderArgs& args) {
  Database db = Database::open(args.file);
  for (const std::string& name : export_folder(db, args.folder, {.excel = args.excel})) std::cout << name << "\n";
}

}  // namespace

void register_interchange_commands(CLI::App& app) {
  auto args = std::make_shared<FolderArgs>();
  CLI::App* import_command = app.add_subcommand(
      "import", "загрузить папку CSV: каждая таблица, файл которой есть в папке, заменяется целиком; "
                "при любой ошибке не меняется ничего");
  add_path(import_command, "DB", args->file, "файл базы данных")->required();
  add_path(import_command, "DIR", args->folder, "папка с файлами CSV")->required();
  import_command->add_option("--encoding", args->encoding,
                             "кодировка файлов: utf-8 или windows-1251 (без неё находится по каждому файлу)");
  import_command->callback([args] { import(*args); });

  CLI::App* export_command = app.add_subcommand("export", "выгрузить все семь таблиц в папку CSV");
  add_path(export_command, "DB", args->file, "файл базы данных")->required();
  add_path(export_command, "DIR", args->folder, "папка для файлов CSV (создаётся, если её нет)")->required();
  export_command->add_flag("--csv-excel", args->excel,
                           "файлы для русского Excel: разделитель «;», десятичная запятая, UTF-8 с меткой BOM");
  export_command->callback([args] { export_(*args); });
}

}  // namespace netdesk::cli
