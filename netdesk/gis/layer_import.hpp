// A network from GIS layers, through GDAL/OGR: every point layer of the files
// gives nodes, every line layer sections; the nodes and sections tables are
// replaced by them in one transaction, through the CSV import's own checks,
// or nothing changes.
//
// A feature's attributes are found by their CSV names (case-blind; a
// Shapefile's ten-character cut of a longer name too) unless the mapping
// names another field. A node's x and y are its point, rounded to whole
// units. A line is a section from its first point to its last: its ends are
// the nodes its node1 and node2 fields name, or, without those, the nearest
// node within the snapping distance, a new node made where none is (and
// taken by the later ends near it). Its length is its length_m field, or the
// length of the line. A line is never split: one that passes over a node
// between its ends is named in the notes. Every feature that cannot be taken
// is named with why, and nothing is written.
//
// The coordinates are taken as they stand, so every layer that says its
// reference system must be in the network's (the general data's crs), or
// the import is refused naming both; where the general data have none, the
// one system the layers share is stored there (as its EPSG code) in the
// same transaction. A layer that says none is taken as in the network's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk::gis {

struct LayerImportOptions {
  // CSV column -> the field of the files that holds it; "nodes.number" or
  // "sections.number" for one layer kind, "number" for both.
  std::map<std::string, std::string, std::less<>> mapping;
  double snap = 0.5;  // in the coordinates' units (metres in a projected CRS)
};

// "--map number=ID,name=NAME": the mapping; Refusal for a malformed one.
std::map<std::string, std::string, std::less<>> parse_mapping(std::string_view text);

struct LayerImport {
  std::int64_t nodes = 0, sections = 0;
  std::int64_t made_nodes = 0;     // nodes made at line ends where none was
  std::vector<std::string> notes;  // what the user should know: lines over nodes, layers passed over
  std::string crs_stored;          // the layers' system written into the general data, "EPSG:32637"
};

// A file named STEM.shp or STEM.geojson that is not there stands for the
// pair an export writes, STEM_nodes and STEM_sections.
LayerImport import_layers(Database& db, const std::vector<std::filesystem::path>& files,
                          const LayerImportOptions& options);

}  // namespace netdesk::gis
