// import --gis and export --gis: the network as GIS layers, where netdesk is
// built with GDAL (TALVO_HAVE_GDAL); without it, refused with what is missing.
#include <iostream>

#include "netdesk/cli/commands.hpp"
#include "netdesk/core/database.hpp"
#ifdef TALVO_HAVE_GDAL
#include "netdesk/gis/layer_import.hpp"
#include "netdesk/gis/layers.hpp"
#endif

namespace netdesk::cli {

#ifdef TALVO_HAVE_GDAL

// Moves the network between the database and GIS layer files when GDAL is built in, and otherwise
// refuses both requests. Each working function opens the database, hands the transfer to the gis
// library and reports from the summary it returns: results on standard output, remarks on standard
// error. Both branches of the conditional define the same two signatures, so callers need no
// conditional of their own.
void export_gis(const std::filesystem::path& db_file, const std::filesystem::path& file) {
  Database db = Database::open(db_file);
  gis::LayersExport out = gis::export_layers(db, file);
  if (out.stale_results)
    std::cerr << "netdesk: результаты расчёта устарели (исходные данные изменены после него) и не выгружены; "
                 "рассчитайте сеть и выгрузите снова\n";
  else if (!out.results)
    std::cerr << "netdesk: результатов расчёта нет, выгружены только исходные данные\n";
  for (const std::string& name : out.files) std::cout << name << "\n";
  std::cout << "узлов " << out.nodes << ", участков " << out.sections << "\n";
}

void import_gis(const std::filesystem::path& db_file, const std::vector<std::filesystem::path>& files,
                const std::string& mapping, double snap) {
  // The mapping is parsed before the database is opened, so a parse that throws ends the command
  // with the database untouched.
  gis::LayerImportOptions options;
  options.mapping = gis::parse_mapping(mapping);
  options.snap = snap;
  Database db = Database::open(db_file);
  gis::LayerImport out = gis::import_layers(db, files, options);
  for (const std::string& note : out.notes) std::cerr << "netdesk: " << note << "\n";
  if (!out.crs_stored.empty())
    std::cout << "система координат слоёв " << out.crs_stored << " записана в общие данные (crs)\n";
  // The nodes made at line ends are part of the node total, not an addition to it.
  std::cout << "узлов " << out.nodes << " (из них созданы на концах линий: " << out.made_nodes << "), участков "
            << out.sections << "\n";
}

#else

namespace {
[[noreturn]] void no_gis() {
  throw Refusal("Эта сборка netdesk сделана без ГИС: нет библиотеки GDAL (пакет libgdal-dev), --gis недоступен; "
                "выгрузите сеть в CSV или соберите netdesk с GDAL");
}
}  // namespace

void export_gis(const std::filesystem::path&, const std::filesystem::path&) { no_gis(); }
void import_gis(const std::filesystem::path&, const std::vector<std::filesystem::path>&, const std::string&, double) {
  no_gis();
}

#endif

}  // namespace netdesk::cli
