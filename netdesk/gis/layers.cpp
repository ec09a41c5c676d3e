#include "netdesk/gis/layers.hpp"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <unordered_map>

#include "netdesk/core/files.hpp"
#include "netdesk/core/system.hpp"
#include "netdesk/core/table_rows.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/gis/gdal.hpp"

namespace netdesk::gis {
namespace fs = std::filesystem;
namespace {

// A result field: its name in the results' CSV file and how it is read off
// the stored result.
template <typename Result>
struct ResultField {
  const char* name;
  double (*value)(const Result&);
};

constexpr ResultField<NodeResult> kNodeResults[] = {
    {"pressure_kpa", [](const NodeResult& r) { return r.pressure_kpa; }},
};
constexpr ResultField<SectionResult> kSectionResults[] = {
    {"flow_m3_h", [](const SectionResult& r) { return r.flow_m3_h; }},
    {"velocity_m_s", [](const SectionResult& r) { return r.velocity_m_s; }},
    {"dp_kpa", [](const SectionResult& r) { return r.dp_kpa; }},
    {"reynolds", [](const SectionResult& r) { return r.reynolds; }},
    {"lambda", [](const SectionResult& r) { return r.lambda; }},
};

OGRFieldType field_type(ColumnType type) {
  switch (type) {
    case ColumnType::Integer: return OFTInteger64;
    case ColumnType::Real: return OFTReal;
    case ColumnType::Text: return OFTString;
  }
  return OFTString;
}

// The folder the layers are written into before they are renamed into
// place: made by mkdtemp beside the target (a name nobody can guess or
// plant, mode 0700).
fs::path folder_beside(const fs::path& beside) {
  std::string pattern = (beside / ".netdesk-gis-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw Refusal("Не удалось создать временную папку в " + beside.string() + ": " + files::error_text(errno));
  return pattern;
}

struct Point {
  double x = 0, y = 0;
};

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// One feature's attributes from a stored row, in the table's column order.
void set_fields(OGRFeature& feature, const Table& table, const std::vector<std::string>& row) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const int field = static_cast<int>(i);
    if (row[i].empty()) {
      feature.SetFieldNull(field);
      continue;
    }
    switch (table.columns[i].type) {
      case ColumnType::Integer: feature.SetField(field, static_cast<GIntBig>(std::strtoll(row[i].c_str(), nullptr, 10))); break;
      case ColumnType::Real: feature.SetField(field, number(row[i])); break;
      case ColumnType::Text: feature.SetField(field, row[i].c_str()); break;
    }
  }
}

template <typename Result, std::size_t N>
void set_results(OGRFeature& feature, int first, const Result* result, const ResultField<Result> (&fields)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (result)
      feature.SetField(first + static_cast<int>(i), fields[i].value(*result));
    else
      feature.SetFieldNull(first + static_cast<int>(i));
  }
}

// The stored result of record `number`, or null: results are in number order.
template <typename Result, typename Key>
const Result* result_of(const std::vector<Result>& results, std::int64_t number, Key key) {
  auto it = std::lower_bound(results.begin(), results.end(), number,
                             [&](const Result& r, std::int64_t n) { return key(r) < n; });
  return it != results.end() && key(*it) == number ? &*it : nullptr;
}

struct LayerPlan {
  const Table& table;
  OGRwkbGeometryType geometry;
  std::string name;                  // the layer's name
  std::vector<const char*> results;  // the results' field names, when written
};

OGRLayer* make_layer(GDALDataset& dataset, const LayerPlan& plan, const OGRSpatialReference* srs,
                     const Format& format, const fs::path& file) {
  char** options = nullptr;
  if (format.driver == "ESRI Shapefile") options = CSLSetNameValue(options, "ENCODING", "UTF-8");
  if (format.driver == "GeoJSON") options = CSLSetNameValue(options, "WRITE_NAME", "YES");
  // A GeoPackage's spatial index (an optional extension of the format) took
  // three fifths of the export of 10⁵ sections; a GIS makes one when it
  // wants it (QGIS: the layer's properties, "Create Spatial Index").
  if (format.driver == "GPKG") options = CSLSetNameValue(options, "SPATIAL_INDEX", "NO");
  // GDAL 3.6 takes the reference system by a pointer to non-const; it copies it.
  OGRLayer* layer = dataset.CreateLayer(plan.name.c_str(), const_cast<OGRSpatialReference*>(srs), plan.geometry, options);
  CSLDestroy(options);
  if (!layer) fail(file, "не удалось создать слой " + plan.name);
  for (const Column& column : plan.table.columns) {
    OGRFieldDefn field(std::string(column.name).c_str(), field_type(column.type));
    if (layer->CreateField(&field) != OGRERR_NONE) fail(file, "не удалось создать поле " + std::string(column.name));
  }
  for (const char* name : plan.results) {
    OGRFieldDefn field(name, OFTReal);
    if (layer->CreateField(&field) != OGRERR_NONE) fail(file, "не удалось создать поле " + std::string(name));
  }
  return layer;
}

struct Network {
  std::vector<std::vector<std::string>> nodes, sections;
  std::string crs;
  std::optional<StoredResults> results;  // only when they belong to the current input
  bool stale = false;
};

Network read_network(const Database& db) {
  Network net;
  const Table& general = table_named("general");
  TablesRead read = read_tables(db, {&table_named("nodes"), &table_named("sections"), &general});
  net.nodes = std::move(read.tables[0].rows);
  net.sections = std::move(read.tables[1].rows);
  if (const Column* crs = find_column(general, "crs"); crs && !read.tables[2].rows.empty())
    net.crs = read.tables[2].rows.front()[static_cast<std::size_t>(crs - general.columns.data())];
  net.results = load_results(db);
  if (net.results && net.results->summary.input_version != read.input_version) {
    net.results.reset();
    net.stale = true;
  }
  return net;
}

// Writes one layer of `net` into `dataset`, in one transaction (a GeoPackage
// commits every feature alone otherwise, a hundred times slower).
std::int64_t write_layer(GDALDataset& dataset, const LayerPlan& plan, const Network& net,
                         const OGRSpatialReference* srs, const Format& format, const fs::path& file) {
  OGRLayer* layer = make_layer(dataset, plan, srs, format, file);
  const bool nodes = plan.geometry == wkbPoint;
  std::unordered_map<std::int64_t, Point> at;
  if (!nodes) {
    at.reserve(net.nodes.size());
    for (const auto& n : net.nodes) at[std::strtoll(n[0].c_str(), nullptr, 10)] = {number(n[1]), number(n[2])};
  }
  const bool transaction = dataset.StartTransaction() == OGRERR_NONE;
  OGRFeature feature(layer->GetLayerDefn());
  const int first_result = static_cast<int>(plan.table.columns.size());
  std::int64_t written = 0;
  for (const auto& row : nodes ? net.nodes : net.sections) {
    feature.SetFID(OGRNullFID);
    set_fields(feature, plan.table, row);
    const std::int64_t key = std::strtoll(row[0].c_str(), nullptr, 10);
    if (nodes) {
      feature.SetGeometryDirectly(new OGRPoint(number(row[1]), number(row[2])));
      if (net.results)
        set_results(feature, first_result, result_of(net.results->nodes, key, [](const NodeResult& r) { return r.node; }),
                    kNodeResults);
    } else {
      auto line = std::make_unique<OGRLineString>();
      for (std::size_t end : {1u, 2u}) {
        const Point p = at[std::strtoll(row[end].c_str(), nullptr, 10)];
        line->addPoint(p.x, p.y);
      }
      feature.SetGeometryDirectly(line.release());
      if (net.results)
        set_results(feature, first_result,
                    result_of(net.results->sections, key, [](const SectionResult& r) { return r.number; }),
                    kSectionResults);
    }
    if (layer->CreateFeature(&feature) != OGRERR_NONE) fail(file, "не удалось записать объект слоя " + plan.name);
    ++written;
  }
  if (transaction && dataset.CommitTransaction() != OGRERR_NONE) fail(file, "не удалось записать слой " + plan.name);
  return written;
}

std::optional<OGRSpatialReference> spatial_reference(const std::string& crs, const fs::path& file) {
  if (crs.empty()) return std::nullopt;
  OGRSpatialReference srs;
  if (srs.SetFromUserInput(crs.c_str()) != OGRERR_NONE)
    fail(file, "система координат «" + crs + "» из общих данных неизвестна библиотеке GDAL; исправьте поле crs");
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// The files one layer's write left in the private folder (a Shapefile's
// .shp, .shx, .dbf, .prj, .cpg), by their names.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

LayersExport export_layers(const Database& db, const fs::path& file) {
  ErrorCatch errors;
  const Format& format = format_of(file);
  const Network net = read_network(db);
  const std::optional<OGRSpatialReference> srs = spatial_reference(net.crs, file);
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  files::make_folder(folder);
  const system::OwnedFolder scratch(folder_beside(folder));

  std::vector<LayerPlan> plans;
  auto result_names = [&](const auto& fields) {
    std::vector<const char*> names;
    if (net.results)
      for (const auto& f : fields) names.push_back(f.name);
    return names;
  };
  plans.push_back({table_named("nodes"), wkbPoint, "nodes", result_names(kNodeResults)});
  plans.push_back({table_named("sections"), wkbLineString, "sections", result_names(kSectionResults)});

  LayersExport out;
  out.results = net.results.has_value();
  out.stale_results = net.stale;
  const std::string stem = file.stem().string();
  const std::string extension = file.has_extension() ? file.extension().string() : std::string(format.extension);
  Dataset shared;
  const fs::path shared_file = scratch.path() / (stem + extension);
  if (!format.one_layer_per_file) shared = create(format, shared_file);
  for (LayerPlan& plan : plans) {
    if (format.one_layer_per_file) plan.name = stem + "_" + plan.name;
    const fs::path own_file = scratch.path() / (plan.name + extension);
    Dataset own;
    if (format.one_layer_per_file) own = create(format, own_file);
    GDALDataset& dataset = format.one_layer_per_file ? *own : *shared;
    const std::int64_t n = write_layer(dataset, plan, net, srs ? &*srs : nullptr, format, file);
    (plan.geometry == wkbPoint ? out.nodes : out.sections) = n;
    if (own) close(own, file);
  }
  if (shared) {
    // A GeoPackage without a reference system would say "undefined
    // geographic" (srs_id 0), and a GIS would take the drawing's units for
    // degrees; -1 is the undefined Cartesian system the format has for them.
    if (!srs)
      for (const char* sql : {"UPDATE gpkg_geometry_columns SET srs_id = -1", "UPDATE gpkg_contents SET srs_id = -1"})
        shared->ReleaseResultSet(shared->ExecuteSQL(sql, nullptr, nullptr));
    close(shared, file);
  }
  // Every file is complete: into place, each replacing what stood there
  // (a symbolic link in its place is replaced, never followed).
  for (const std::string& name : files_in(scratch.path())) {
    std::error_code ec;
    fs::rename(scratch.path() / name, folder / name, ec);
    if (ec) throw Refusal("Не удалось записать файл " + (folder / name).string() + ": " + files::error_text(ec.value()));
    out.files.push_back(name);
  }
  return out;
}

}  // namespace netdesk::gis
