// import and export: the network's CSV folder, its workbook (.xlsx, .ods), or
// with --gis its GIS layers.
#include <iostream>

#include "dosrt/filename.hpp"
#include "netdesk/calc/export.hpp"
#include "netdesk/cli/commands.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/sheets.hpp"

namespace netdesk::cli {
namespace {

// Loads and unloads the whole network in one of three forms: a CSV folder, a workbook or GIS
// layers. One path argument serves all three, and flags or the path itself select the form when
// the callback runs. GIS requests are passed on before a database is opened here; the others open
// it, call the core functions and list what was read or written. Names and summaries go to
// standard output, remarks and warnings to standard error.
struct FolderArgs {
  std::filesystem::path file;
  std::filesystem::path folder;
  std::string encoding;
  bool excel = false;
  bool xlsx = false;
  bool gis = false;
  std::vector<std::string> more;  // import --gis: further files of layers
  std::string mapping;
  double snap = 0.5;
};

// A workbook's sheets that hold no input data: the results of an export are
// named as such, anything else as not the network's.
void say_ignored_sheets(const FolderArgs& args, const ImportSummary& summary) {
  // Ignored sheets are only reported, never an error, so a workbook written by export with its
  // result sheets can be imported again.
  for (const std::string& name : summary.ignored)
    std::cerr << "netdesk: лист «" << name << "» книги " << args.folder.string()
              << (name == "node_results" || name == "section_results"
                      ? " — результаты расчёта, не исходные данные: не прочитан\n"
                      : " — не таблица данных сети, не прочитан\n");
}

void import(const FolderArgs& args) {
  if (args.gis) {
    // The first layer file arrives through the DIR argument and the others through FILE. Those are
    // still plain UTF-8 strings, so they are converted here to keep non-Latin names intact on
    // Windows.
    std::vector<std::filesystem::path> files{args.folder};
    for (const std::string& more : args.more) files.push_back(dosrt::path_from_utf8(more));
    return import_gis(args.file, files, args.mapping, args.snap);
  }
  // The parser accepts FILE and --map with or without --gis, so their misuse has to be refused
  // here, before the database is opened. For example, "import net.db dir1 dir2" stops at dir2.
  if (!args.more.empty()) throw Refusal("Лишний аргумент «" + args.more.front() + "»: импорт CSV читает одну папку");
  if (!args.mapping.empty()) throw Refusal("--map относится только к импорту слоёв ГИС (--gis)");
  ImportOptions options;
  options.in_place = true;
  // An empty name leaves options.encoding at its default, which the help describes as detection
  // for each file. An unknown name is a command line mistake, hence the usage status instead of a
  // Refusal.
  if (!args.encoding.empty()) {
    options.encoding = csv::encoding_named(args.encoding);
    if (!options.encoding) {
      std::cerr << "netdesk: --encoding " << args.encoding << ": такой кодировки netdesk не знает; укажите utf-8 или windows-1251\n";
      throw Exit{kExitUsage};
    }
  }
  Database db = Database::open(args.file);
  // Set before the import writes anything, so that its changes are made under this origin.
  db.set_origin("команда import");
  // The kind is decided once from the path and kept, because both the import call and the wording
  // of the remarks below depend on it.
  const bool workbook = sheets::is_workbook(args.folder);
  ImportSummary summary = workbook ? import_workbook(db, args.folder, options) : import_folder(db, args.folder, options);
  if (workbook) say_ignored_sheets(args, summary);
  // For a workbook this loops over an empty list, since say_ignored_sheets() has already named its
  // ignored sheets.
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

// The trailing underscore is needed because export is a C++ keyword. --gis is tested first, then
// --xlsx, and a CSV folder is what remains; --csv-excel matters only for that last form.
void export_(const FolderArgs& args) {
  if (args.gis) return export_gis(args.file, args.folder);
  Database db = Database::open(args.file);
  if (args.xlsx) {
    const calc::WorkbookExport out = calc::export_workbook(db, args.folder);
    for (const std::string& name : out.sheets) std::cout << name << "\n";
    // Stale results do not fail the export: the sheets listed above are written, and the warning
    // explains why the results are not among them.
    if (out.stale)
      std::cerr << "netdesk: результаты расчёта устарели (исходные данные изменены после расчёта) и в книгу не "
                   "вошли; рассчитайте сеть заново (netdesk calc)\n";
    return;
  }
  for (const std::string& name : export_folder(db, args.folder, {.excel = args.excel})) std::cout << name << "\n";
}

}  // namespace

void register_interchange_commands(CLI::App& app) {
  // Import and export share this block, so DIR of either command lands in folder; its meaning is
  // settled only in the callback.
  auto args = std::make_shared<FolderArgs>();
  CLI::App* import_command = add_database_command(app, "import", args->file,
                                                  "загрузить папку CSV или книгу Excel / OpenDocument: каждая таблица, "
                                                  "файл которой есть в папке, заменяется целиком; "
                                                  "при любой ошибке не меняется ничего");
  add_path(import_command, "DIR", args->folder,
           "папка с файлами CSV, книга .xlsx / .ods (с --gis: файл слоёв .gpkg, .geojson, .shp)")->required();
  import_command->add_option("--encoding", args->encoding,
                             "кодировка файлов CSV: utf-8 или windows-1251 (без неё находится по каждому файлу)");
  import_command->add_option("FILE", args->more, "с --gis: ещё файлы слоёв (Shapefile и GeoJSON держат по слою)");
  import_command->add_flag("--gis", args->gis,
                           "загрузить узлы и участки из слоёв ГИС: точки — узлы, линии — участки; таблицы nodes и "
                           "sections заменяются целиком");
  import_command->add_option("--map", args->mapping,
                             "с --gis: поля файла для столбцов, number=ID,name=NAME (nodes.number=…, sections.number=… "
                             "для одного вида слоёв); по умолчанию — имена столбцов CSV");
  // The help text spells out 0.5 by hand, so it must be changed together with the default of
  // FolderArgs::snap.
  import_command->add_option("--snap", args->snap,
                             "с --gis: концы линий привязываются к узлу ближе этого расстояния (в единицах координат, "
                             "по умолчанию 0.5); где узла нет, он создаётся");
  import_command->callback([args] { import(*args); });

  CLI::App* export_command = add_database_command(app, "export", args->file,
                                                  "выгрузить все семь таблиц в папку CSV или в книгу Excel (--xlsx)");
  add_path(export_command, "DIR", args->folder,
           "папка для файлов CSV (создаётся, если её нет); с --xlsx: файл книги; с --gis: файл слоёв")->required();
  export_command->add_flag("--csv-excel", args->excel,
                           "файлы для русского Excel: разделитель «;», десятичная запятая, UTF-8 с меткой BOM");
  export_command->add_flag("--xlsx", args->xlsx,
                           "книга Excel: лист на таблицу и, если результаты расчёта относятся к текущим данным, "
                           "листы node_results и section_results");
  export_command->add_flag("--gis", args->gis,
                           "выгрузить слои ГИС nodes (точки) и sections (линии) с результатами расчёта; формат по "
                           "расширению: .gpkg (по умолчанию), .geojson, .shp");
  export_command->callback([args] { export_(*args); });
}

}  // namespace netdesk::cli
