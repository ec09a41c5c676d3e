// GDAL/OGR as netdesk's GIS exchange uses it: the formats by extension, a
// dataset that closes itself, and GDAL's failures (English, on its own error
// handler) turned into Russian refusals that name the file and say what to do.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class GDALDataset;

namespace netdesk::gis {

struct Format {
  std::string_view driver;     // GDAL's driver name: "GPKG"
  std::string_view extension;  // ".gpkg"
  std::string_view title;      // for messages: "GeoPackage"
  bool one_layer_per_file;     // a Shapefile or a GeoJSON file holds one layer
};

// By the file's extension (case-blind); a name without one is a GeoPackage.
// Refusal for an extension that is none of .gpkg, .geojson, .json, .shp.
const Format& format_of(const std::filesystem::path& file);

struct DatasetClose {
  void operator()(GDALDataset* dataset) const;
};
using Dataset = std::unique_ptr<GDALDataset, DatasetClose>;

// A new dataset of the format at `file` (which must not exist).
Dataset create(const Format& format, const std::filesystem::path& file);
// An existing vector dataset, read-only.
Dataset open(const std::filesystem::path& file);
// Closes the dataset, so that everything it holds is written; a failure to
// write is a refusal naming the file.
void close(Dataset& dataset, const std::filesystem::path& file);

// Throws Refusal: `what` (Russian, about `file`) and, when GDAL said why,
// the reason in Russian.
[[noreturn]] void fail(const std::filesystem::path& file, std::string_view what);

// GDAL's messages are caught for the life of this object on this thread,
// so that none reaches the terminal in English and fail() can say why.
class ErrorCatch {
 public:
  ErrorCatch();
  ~ErrorCatch();
  ErrorCatch(const ErrorCatch&) = delete;
  ErrorCatch& operator=(const ErrorCatch&) = delete;
};

}  // namespace netdesk::gis
