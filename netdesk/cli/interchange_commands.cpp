// import and export: the network's CSV folder.
#include <iostream>

#include "netdesk/calc/export.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/sheets.hpp"

namespace netdesk::cli {
namespace {

struct FolderArgs {
  std::filesystem::path file;
  std::filesystem::path folder;
  std::string encoding;
  bool excel = false;
  bool xlsx = false;
};

// A workbook's sheets that hold no input data: the results of an export are
// named as such, anything else as not the network's.
void say_ignored_sheets(const FolderArgs& args, const ImportSummary& summary) {
  for (const std::string& name : summary.ignored)
    std::cerr << "netdesk: лист «" << name << "» книги " << args.folder.string()
              << (name == "node_results" || name == "section_results"
                      ? " — результаты расчёта, не исходные данные: не прочитан\n"
                      : " — не таблица данных сети, не прочитан\n");
}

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
  const bool workbook = sheets::is_workbook(args.folder);
  ImportSummary summary = workbook ? import_workbook(db, args.folder, options) : import_folder(db, args.folder, options);
  if (workbook) say_ignored_sheets(args, summary);
  for (const std::string& name : workbook ? std::vector<std::string>{} : summary.ignored)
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
  if (args.xlsx) {
    const calc::WorkbookExport out = calc::export_workbook(db, args.folder);
    for (const std::string& name : out.sheets) std::cout << name << "\n";
    if (out.stale)
      std::cerr << "netdesk: результаты расчёта устарели (исходные данные изменены после расчёта) и в книгу не "
                   "вошли; рассчитайте сеть заново (netdesk calc)\n";
    return;
  }
  for (const std::string& name : export_folder(db, args.folder, {.excel = args.excel})) std::cout << name << "\n";
}

}  // namespace

void register_interchange_commands(CLI::App& app) {
  auto args = std::make_shared<FolderArgs>();
  CLI::App* import_command = app.add_subcommand(
      "import", "загрузить папку CSV или книгу Excel / OpenDocument: каждая таблица, файл которой есть в папке, заменяется целиком; "
                "при любой ошибке не меняется ничего");
  add_path(import_command, "DB", args->file, "файл базы данных")->required();
  add_path(import_command, "DIR", args->folder, "папка с файлами CSV или книга .xlsx / .ods")->required();
  import_command->add_option("--encoding", args->encoding,
                             "кодировка файлов CSV: utf-8 или windows-1251 (без неё находится по каждому файлу)");
  import_command->callback([args] { import(*args); });

  CLI::App* export_command = app.add_subcommand("export", "выгрузить все семь таблиц в папку CSV или в книгу Excel (--xlsx)");
  add_path(export_command, "DB", args->file, "файл базы данных")->required();
  add_path(export_command, "DIR", args->folder, "папка для файлов CSV (создаётся, если её нет) или, с --xlsx, файл книги")->required();
  export_command->add_flag("--csv-excel", args->excel,
                           "файлы для русского Excel: разделитель «;», десятичная запятая, UTF-8 с меткой BOM");
  export_command->add_flag("--xlsx", args->xlsx,
                           "книга Excel: лист на таблицу и, если результаты расчёта относятся к текущим данным, "
                           "листы node_results и section_results");
  export_command->callback([args] { export_(*args); });
}

}  // namespace netdesk::cli
