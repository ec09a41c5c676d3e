// The network as GIS layers, through GDAL/OGR: a point layer `nodes` and a
// line layer `sections`, every input column under its CSV name and, when the
// stored results belong to the current input, every result under its name in
// the results' CSV files (pressure_kpa; flow_m3_h, velocity_m_s, dp_kpa,
// reynolds, lambda). The layers' coordinate reference system is the general
// data's crs (an EPSG code); an empty one gives them none (drawing units).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk::gis {

struct LayersExport {
  std::vector<std::string> files;  // what was written, in the folder of the target
  std::int64_t nodes = 0, sections = 0;
  bool results = false;            // the results' fields were written
  bool stale_results = false;      // results are stored but older than the input: left out
};

// The format by the file's extension (format_of). GeoPackage: the one file
// holds both layers. Shapefile and GeoJSON hold one layer a file: STEM.shp
// becomes STEM_nodes.shp and STEM_sections.shp (each with its .shx, .dbf
// and .cpg, and a .prj where there is a reference system). Everything is
// written into a private folder beside the target first and renamed into
// place once complete, so a failure leaves the old files as they were and
// nothing is written through a link.
LayersExport export_layers(const Database& db, const std::filesystem::path& file);

}  // namespace netdesk::gis
