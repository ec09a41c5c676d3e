/*
 * Turns the point and line layers of GIS files into CSV texts and hands them to the CSV import,
 * which checks them and fills the tables. The steps run in a fixed order: Reading gathers nodes,
 * sections and reference systems from all the files, place_sections settles the end nodes,
 * reference_system compares the systems, and csv_tables writes the rows. Reading is the state they
 * share: later steps fill in its empty numbers, end nodes and lengths, and add to its problems.
 * Those problems are refused together before the import is called; a refusal by the import itself
 * is retold in terms of the features, through the CSV line each one was written on.
 */
#include "netdesk/gis/layer_import.hpp"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <unordered_map>

#include "dosrt/filename.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/system.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/gis/gdal.hpp"

namespace netdesk::gis {
namespace fs = std::filesystem;
namespace {

// More features than a city's network has many times over: a file past it is
// not a network's layer, and would only fill the memory.
constexpr std::int64_t kMaxFeatures = 5'000'000;
// Problems and notes shown, as the CSV import shows its first hundred.
constexpr std::size_t kMaxProblems = 100;
// Bounds only the notes on lines that pass through nodes; those beyond it are summed up in one
// closing note.
constexpr std::size_t kMaxNotes = 20;
// A Shapefile's field names are cut to ten characters.
constexpr std::size_t kShapefileName = 10;

// Coordinates as the layer gives them; they are rounded only when the CSV row is written.
struct Point {
  double x = 0, y = 0;
};

// Where a feature came from, for every message about it.
std::string feature_name(const fs::path& file, const char* layer, GIntBig fid) {
  return file.filename().string() + ", слой " + layer + ", объект " + std::to_string(fid);
}

// The text reads back to the very same double and does not depend on the locale: 12.0 gives "12",
// 0.1 gives "0.1". The shortest form of a double needs at most 24 characters, so the buffer is
// large enough; to_chars writes no terminator, hence the explicit end.
std::string shortest(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Holds the nodes read from point layers and also those place_sections makes at line ends, so both
// kinds become rows in the same way.
struct NodeIn {
  std::string number, name;  // as the file gives them; empty number: to be numbered
  Point at;
  std::string where;
};

// Attributes stay text so that the CSV import judges them as it would a user's file. Empty means
// not given: place_sections fills node1 and node2, csv_tables fills number and length.
struct SectionIn {
  std::string number, node1, node2, length, pipe_type, district;
  Point ends[2];
  std::vector<Point> between;  // the line's points between its ends
  double line_length = 0;
  std::string where;
};

// The fields of one layer that hold the table's columns (-1: none).
class FieldMap {
 public:
  // A mapping for one table ("nodes.number") is looked up before the one for both ("number"). A
  // mapped field the layer lacks stops the import at once, while a column nobody mapped may be
  // missing: it gets -1 and reads as empty.
  FieldMap(OGRFeatureDefn& definition, const Table& table, const LayerImportOptions& options, const fs::path& file,
           const char* layer) {
    for (const Column& column : table.columns) {
      std::string name(column.name);
      const std::string* mapped = find(options, std::string(table.name) + "." + name);
      if (!mapped) mapped = find(options, name);
      int index = mapped ? definition.GetFieldIndex(mapped->c_str()) : by_default(definition, name);
      if (mapped && index < 0)
        throw Refusal("Файл " + file.string() + ", слой " + layer + ": нет поля «" + *mapped + "» (--map " + name + "=" +
                      *mapped + "); поля слоя: " + field_list(definition));
      at_.emplace(name, index);
    }
  }
  // Throws std::out_of_range for a name that is not a column of the table the map was built for,
  // so a new column must be in that table before it is asked for here.
  int operator[](std::string_view column) const { return at_.at(std::string(column)); }

 private:
  static const std::string* find(const LayerImportOptions& options, const std::string& key) {
    auto it = options.mapping.find(key);
    return it == options.mapping.end() ? nullptr : &it->second;
  }
  // The first field in the layer's order that fits is taken. The cut form counts only for a column
  // longer than ten characters and a field of exactly ten; length_m, with eight, has to match
  // whole.
  static int by_default(OGRFeatureDefn& definition, const std::string& name) {
    for (int i = 0; i < definition.GetFieldCount(); ++i) {
      std::string field = definition.GetFieldDefn(i)->GetNameRef();
      if (dosrt::equal_ignoring_case(field, name)) return i;
      if (name.size() > kShapefileName && field.size() == kShapefileName &&
          dosrt::equal_ignoring_case(field, name.substr(0, kShapefileName)))
        return i;
    }
    return -1;
  }
  static std::string field_list(OGRFeatureDefn& definition) {
    std::string list;
    for (int i = 0; i < definition.GetFieldCount(); ++i)
      list += (i ? ", " : "") + std::string(definition.GetFieldDefn(i)->GetNameRef());
    return list.empty() ? "нет ни одного" : list;
  }
  std::map<std::string, int> at_;
};

// A field's value as the CSV import reads it: numbers in their shortest
// exact form, an absent or null value empty.
std::string value(OGRFeature& feature, int field) {
  // No such field and a null value both give the empty text, which later steps read as "not given"
  // and fill in where they can.
  if (field < 0 || !feature.IsFieldSetAndNotNull(field)) return "";
  switch (feature.GetFieldDefnRef(field)->GetType()) {
    case OFTInteger:
    case OFTInteger64: return std::to_string(feature.GetFieldAsInteger64(field));
    // Through the shortest form a node number kept in a real field still works: 12.0 becomes "12",
    // which integer() accepts.
    case OFTReal: return shortest(feature.GetFieldAsDouble(field));
    default: return feature.GetFieldAsString(field);
  }
}

// The whole text has to be one decimal number that fits 64 bits: "", "12a", " 12" and "12.0" all
// give nothing, as does an overflow.
std::optional<std::int64_t> integer(const std::string& text) {
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The nodes near a point, on a grid of the snapping distance.
class NodeGrid {
 public:
  // With cells as wide as the snapping distance, a node within reach lies in the point's own cell
  // or one of its eight neighbours. A distance of 0 would divide by zero in cell(), so the cells
  // are then 1 wide and only a node at exactly the same point is found.
  explicit NodeGrid(double snap) : snap_(snap), cell_(snap > 0 ? snap : 1.0) {}
  void add(std::int64_t number, Point p) { cells_[key(cell(p.x), cell(p.y))].push_back({number, p}); }
  // The nearest node within the snapping distance, if any.
  std::optional<std::int64_t> nearest(Point p) const {
    std::optional<std::int64_t> best;
    double best_distance = snap_;
    const std::int64_t cx = cell(p.x), cy = cell(p.y);
    // With a distance of 0.5, a point at x = 10.2 is in cell 20 and a node at x = 9.8 in cell 19:
    // 0.4 apart, yet found only because the neighbours are searched too.
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(key(cx + dx, cy + dy));
        if (it == cells_.end()) continue;
        for (const auto& [number, q] : it->second) {
          const double d = std::hypot(q.x - p.x, q.y - p.y);
          // A node at exactly the snapping distance still counts, but only while there is no other
          // candidate; after that a node must be strictly nearer, so among equals the first one
          // met stays.
          if (d < best_distance || (d == best_distance && !best)) {
            best = number;
            best_distance = d;
          }
        }
      }
    return best;
  }

 private:
  std::int64_t cell(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
  // Two different cells may get the same key and share a bucket. That costs time but not
  // correctness, since nearest() measures the real distance to every node it meets.
  static std::uint64_t key(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
  }
  double snap_, cell_;
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::int64_t, Point>>> cells_;
};

// A layer's coordinate reference system, with the layer named for messages.
struct LayerSystem {
  std::string where;  // "net.gpkg, слой nodes"
  std::unique_ptr<OGRSpatialReference> srs;
};

// "EPSG:32637" for a system GDAL can name by its EPSG code; empty otherwise.
std::string epsg_of(const OGRSpatialReference& srs) {
  // Works on a copy, because AutoIdentifyEPSG writes the code it finds into the object and the
  // caller's is const.
  std::unique_ptr<OGRSpatialReference> named(srs.Clone());
  if (!named->GetAuthorityName(nullptr)) named->AutoIdentifyEPSG();
  const char* authority = named->GetAuthorityName(nullptr);
  const char* code = named->GetAuthorityCode(nullptr);
  // A code from another authority is no use here: only an EPSG code is stored in the general data.
  if (!authority || !code || !dosrt::equal_ignoring_case(authority, "EPSG")) return "";
  return "EPSG:" + std::string(code);
}

std::string named(const OGRSpatialReference& srs) {
  const std::string code = epsg_of(srs);
  const char* name = srs.GetName();
  return code.empty() ? "«" + std::string(name ? name : "без названия") + "» (без кода EPSG)" : code;
}

// A GeoPackage's layer without a system has one of its two placeholders,
// "Undefined Cartesian SRS" (as netdesk writes drawing units) or "Undefined
// geographic SRS" (as GDAL writes a layer given none): neither names one.
bool undefined(const OGRSpatialReference& srs) {
  const char* name = srs.GetName();
  // The name is consulted only when the system carries no authority, so one with a code is not
  // dropped for what it is called.
  return srs.IsLocal() || (!srs.GetAuthorityName(nullptr) && name && std::string_view(name).starts_with("Undefined "));
}

// Whether a file's layers name their system. GDAL gives every GeoJSON
// layer WGS 84, the standard's default, also where the file names none (as
// a drawing in its own units is written): only a "crs" member, which stands
// before the features, says one.
bool says_its_system(const fs::path& file) {
  if (format_of(file).driver != "GeoJSON") return true;
  std::ifstream in(file, std::ios::binary);
  // Reads only the head of the file, so a large one is not loaded just for this. If "features" is
  // not in the head, find gives npos and substr takes all of it; a "crs" after "features" does not
  // count, as it may be an attribute of some feature.
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t features = head.find("\"features\"");
  return head.substr(0, features).find("\"crs\"") != std::string::npos;
}

// One object serves the whole import. Faults of single features are collected instead of thrown,
// so that the user sees them together; a missing mapped field or too many features throws at once.
class Reading {
 public:
  explicit Reading(const LayerImportOptions& options) : options_(options) {}

  void read_file(const fs::path& file) {
    // The layers belong to the dataset, which closes on return, so whatever is kept from them has
    // to be a copy.
    Dataset dataset = open(file);
    for (OGRLayer* layer : dataset->GetLayers()) read_layer(file, *layer);
  }

  std::vector<std::string> problems, notes;
  std::vector<NodeIn> nodes;
  std::vector<SectionIn> sections;
  std::vector<LayerSystem> systems;  // of the layers taken that say theirs

 private:
  // Problems past the limit are dropped; refuse() tells the user that only the first ones are
  // shown.
  void problem(std::string text) {
    if (problems.size() < kMaxProblems) problems.push_back(std::move(text));
  }

  void read_layer(const fs::path& file, OGRLayer& layer) {
    const char* name = layer.GetName();
    layer.ResetReading();
    // Flattening removes the Z and M variants, so a 3D point layer is taken like a flat one.
    OGRwkbGeometryType type = wkbFlatten(layer.GetGeomType());
    if (type == wkbUnknown) {  // a GeoJSON or a Shapefile may not say: its first feature does
      std::unique_ptr<OGRFeature> first(layer.GetNextFeature());
      if (first && first->GetGeometryRef()) type = wkbFlatten(first->GetGeometryRef()->getGeometryType());
      // Rewinds, or the feature just used to learn the type would be missed by the loop below.
      layer.ResetReading();
    }
    const bool points = type == wkbPoint || type == wkbMultiPoint;
    const bool lines = type == wkbLineString || type == wkbMultiLineString;
    // Not an error: a file may hold polygons beside the network, and the other layers are still
    // imported. A layer whose type is still unknown, such as an empty one, ends here too.
    if (!points && !lines) {
      notes.push_back(file.filename().string() + ", слой " + name + ": не точки и не линии, не прочитан");
      return;
    }
    // The system is cloned because the layer's own goes away with the dataset. Layers that say
    // none are left out and so take no part in the comparison in reference_system.
    if (const OGRSpatialReference* srs = layer.GetSpatialRef(); srs && !undefined(*srs) && says_its_system(file))
      systems.push_back({file.filename().string() + ", слой " + name, std::unique_ptr<OGRSpatialReference>(srs->Clone())});
    FieldMap fields(*layer.GetLayerDefn(), table_named(points ? "nodes" : "sections"), options_, file, name);
    while (OGRFeature* raw = layer.GetNextFeature()) {
      std::unique_ptr<OGRFeature> feature(raw);
      // Counts across all layers and files, so the limit holds for the import as a whole; the
      // 5000001st feature is refused.
      if (++features_ > kMaxFeatures)
        throw Refusal("Файл " + file.string() + ": больше " + std::to_string(kMaxFeatures) +
                      " объектов; это не слой сети");
      const std::string where = feature_name(file, name, feature->GetFID());
      if (points)
        read_point(*feature, fields, where);
      else
        read_line(*feature, fields, where);
    }
  }

  void read_point(OGRFeature& feature, const FieldMap& fields, const std::string& where) {
    const OGRGeometry* geometry = feature.GetGeometryRef();
    // Some formats and tools store every point as a multipoint; one with a single part is taken as
    // that point, while several would have to share one number and name.
    if (geometry && wkbFlatten(geometry->getGeometryType()) == wkbMultiPoint) {
      const auto* many = geometry->toMultiPoint();
      geometry = many->getNumGeometries() == 1 ? many->getGeometryRef(0) : nullptr;
      if (!geometry) return problem(where + ": несколько точек в одном объекте; разбейте его на узлы");
    }
    if (!geometry || geometry->IsEmpty() || wkbFlatten(geometry->getGeometryType()) != wkbPoint)
      return problem(where + ": нет точки узла");
    const OGRPoint* p = geometry->toPoint();
    // Only x and y are taken; a height in the geometry is not carried over.
    nodes.push_back({value(feature, fields["number"]), value(feature, fields["name"]), {p->getX(), p->getY()}, where});
  }

  void read_line(OGRFeature& feature, const FieldMap& fields, const std::string& where) {
    const OGRGeometry* geometry = feature.GetGeometryRef();
    // As with points, a multiline of exactly one part is read as that line.
    if (geometry && wkbFlatten(geometry->getGeometryType()) == wkbMultiLineString) {
      const auto* many = geometry->toMultiLineString();
      geometry = many->getNumGeometries() == 1 ? many->getGeometryRef(0) : nullptr;
      if (!geometry)
        return problem(where + ": линия из нескольких частей; участок — одна линия, разбейте её на участки");
    }
    if (!geometry || geometry->IsEmpty() || wkbFlatten(geometry->getGeometryType()) != wkbLineString ||
        geometry->toLineString()->getNumPoints() < 2)
      return problem(where + ": нет линии участка (нужны хотя бы две точки)");
    const OGRLineString* line = geometry->toLineString();
    // The order follows SectionIn's members, which are filled by position. get_Length is the plain
    // length in the coordinates' units and is used only when the length field is empty.
    SectionIn s{value(feature, fields["number"]), value(feature, fields["node1"]), value(feature, fields["node2"]),
                value(feature, fields["length_m"]), value(feature, fields["pipe_type"]), value(feature, fields["district"]),
                {}, {}, line->get_Length(), where};
    const int last = line->getNumPoints() - 1;
    s.ends[0] = {line->getX(0), line->getY(0)};
    s.ends[1] = {line->getX(last), line->getY(last)};
    // A line of two points has last = 1, so the loop does not run and nothing lies between its
    // ends.
    for (int i = 1; i < last; ++i) s.between.push_back({line->getX(i), line->getY(i)});
    sections.push_back(std::move(s));
  }

  // Held by reference, so the options must outlive this object.
  const LayerImportOptions& options_;
  std::int64_t features_ = 0;
};

// The numbers the rows will carry: the file's where given, the next free ones
// for the rest (and for the nodes made at line ends).
class Numbers {
 public:
  template <typename Rows>
  explicit Numbers(const Rows& rows) {
    // Starts one past the largest number given: 3, 7 and an empty one make the empty one 8. Gaps
    // are not filled, and text that is not an integer is passed over.
    for (const auto& row : rows)
      if (auto n = integer(row.number)) next_ = std::max(next_, *n + 1);
  }
  std::string next() { return std::to_string(next_++); }

 private:
  std::int64_t next_ = 1;
};

struct Tables {
  std::string nodes_csv, sections_csv;
  std::vector<std::string> node_where{"", ""}, section_where{"", ""};  // by the CSV line, from 2
};

// The ends of the lines found: by their node fields, else by snapping.
void place_sections(Reading& in, const LayerImportOptions& options, LayerImport& out) {
  Numbers node_numbers(in.nodes);
  NodeGrid grid(options.snap);
  std::unordered_map<std::int64_t, Point> at;
  // All nodes are numbered and in the grid before the first line is looked at, so a line end finds
  // a node whatever the order of the layers. A number that is not an integer stays out of the grid
  // but still goes into the CSV as given.
  for (NodeIn& n : in.nodes) {
    if (n.number.empty()) n.number = node_numbers.next();
    if (auto number = integer(n.number)) {
      grid.add(*number, n.at);
      at.emplace(*number, n.at);
    }
  }
  std::size_t over_nodes = 0;
  for (SectionIn& s : in.sections) {
    std::string* ends[2] = {&s.node1, &s.node2};
    for (int e = 0; e < 2; ++e) {
      // A node named by the file wins over the geometry: its distance from the line's end is not
      // measured.
      if (!ends[e]->empty()) continue;
      if (auto near = grid.nearest(s.ends[e])) {
        *ends[e] = std::to_string(*near);
        continue;
      }
      *ends[e] = node_numbers.next();
      // The dereference is sound because next() returns plain decimal digits.
      const std::int64_t made = *integer(*ends[e]);
      in.nodes.push_back({*ends[e], "", s.ends[e], s.where + ", конец " + std::to_string(e + 1)});
      // Puts the made node into the grid at once, so the next line that ends here joins it instead
      // of making a second node at the same place.
      grid.add(made, s.ends[e]);
      at.emplace(made, s.ends[e]);
      ++out.made_nodes;
    }
    // Also catches a line shorter than the snapping distance: at 0.5, a line from (0, 0) to (0.3,
    // 0) with no node near makes a node at its first end, and its second end then snaps to that
    // same node.
    if (s.node1 == s.node2) in.problems.push_back(s.where + ": оба конца у узла " + s.node1 + "; участок должен соединять два узла");
    for (const Point& p : s.between) {
      auto near = grid.nearest(p);
      if (!near || std::to_string(*near) == s.node1 || std::to_string(*near) == s.node2) continue;
      if (over_nodes++ < kMaxNotes)
        out.notes.push_back(s.where + ": линия проходит через узел " + std::to_string(*near) +
                            ", участок не разделён (он соединяет узлы " + s.node1 + " и " + s.node2 + ")");
      // One note per line is enough, and it makes over_nodes a count of lines, not of nodes
      // passed.
      break;
    }
  }
  // With 23 such lines, 20 are named and this note speaks of the other 3.
  if (over_nodes > kMaxNotes)
    out.notes.push_back("и ещё " + std::to_string(over_nodes - kMaxNotes) + " участков проходят через узлы, не разделены");
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Snapping has already been done on the
// unrounded coordinates.
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Runs after place_sections, when the nodes have their numbers and the made ones are in the list.
// Each row is added together with its entry in the matching "where" list; the two must stay in
// step or problems would be blamed on the wrong feature.
Tables csv_tables(Reading& in) {
  Tables t;
  t.nodes_csv = csv::line({"number", "x", "y", "name"});
  for (const NodeIn& n : in.nodes) {
    t.nodes_csv += csv::line({n.number, std::to_string(rounded(n.at.x)), std::to_string(rounded(n.at.y)), n.name});
    t.node_where.push_back(n.where);
  }
  // Sections are numbered apart from nodes, so a section and a node may both be number 1.
  Numbers section_numbers(in.sections);
  t.sections_csv = csv::line({"number", "node1", "node2", "length_m", "pipe_type", "district"});
  for (SectionIn& s : in.sections) {
    if (s.number.empty()) s.number = section_numbers.next();
    // A length the file does not give is the line's, to the centimetre.
    if (s.length.empty()) s.length = shortest(std::round(s.line_length * 100) / 100);
    t.sections_csv += csv::line({s.number, s.node1, s.node2, s.length, s.pipe_type, s.district});
    t.section_where.push_back(s.where);
  }
  return t;
}

// The CSV import's "nodes.csv:LINE: rest" said of the feature the line came from.
std::string feature_problem(const std::string& text, const Tables& t) {
  for (auto [file, where] : {std::pair{"nodes.csv:", &t.node_where}, std::pair{"sections.csv:", &t.section_where}}) {
    const std::string prefix = file;
    if (text.compare(0, prefix.size(), prefix) != 0) continue;
    std::size_t colon = text.find(':', prefix.size());
    // Without a second colon the count runs past the end and substr clamps it; the next line then
    // rejects the text.
    auto line = integer(text.substr(prefix.size(), colon - prefix.size()));
    // Leaves for the general wording below when there is no line number, or when it is the
    // header's or beyond the last row.
    if (colon == std::string::npos || !line || *line < 2 || static_cast<std::size_t>(*line) >= where->size()) break;
    return (*where)[static_cast<std::size_t>(*line)] + text.substr(colon);
  }
  std::string out = text;
  // The user never made these CSV files, so a message that mentions one speaks of the layers
  // instead.
  for (auto [file, layer] : {std::pair{"в файле nodes.csv", "в слоях узлов"}, std::pair{"в файле sections.csv", "в слоях участков"}})
    if (auto at = out.find(file); at != std::string::npos) out.replace(at, std::string(file).size(), layer);
  return out;
}

// Puts the problems both into the message and into the refusal's error list, so a caller can show
// either. Callers must be sure that nothing has been written, for the message says so.
[[noreturn]] void refuse(const std::vector<std::string>& problems) {
  std::string message = "Импорт отменён, база данных не изменена:";
  std::vector<FieldError> errors;
  for (const std::string& p : problems) {
    message += "\n" + p;
    errors.push_back({"", p});
  }
  if (problems.size() >= kMaxProblems) message += "\n(показаны первые " + std::to_string(kMaxProblems) + " ошибок)";
  throw Refusal(message, errors);
}

// The network's system against the layers': the general data's crs where
// it has one, and every layer that says its system must be in it, for the
// coordinates are taken as they stand; else the one system all the layers
// share, stored in the general data with the rest of the import. Returns
// general.csv to import beside the layers (empty: the general data stay).
std::string reference_system(const Database& db, Reading& in, LayerImport& out) {
  if (in.systems.empty()) return "";
  const std::optional<Record> general = db.get("general", 1);
  const std::string crs = general ? general->fields.at("crs") : "";
  OGRSpatialReference network;
  const bool known = !crs.empty() && network.SetFromUserInput(crs.c_str()) == OGRERR_NONE;
  // The layers are measured against the stored system where GDAL can read it, otherwise against
  // the first layer's own.
  const OGRSpatialReference& first = known ? network : *in.systems.front().srs;
  const std::string expected = crs.empty() ? named(first) : crs;
  for (const LayerSystem& layer : in.systems) {
    if (first.IsSame(layer.srs.get())) continue;
    in.problems.push_back(layer.where + ": система координат слоя " + named(*layer.srs) + ", а " +
                          (crs.empty() ? "у " + in.systems.front().where + " — " + expected
                                       : "в общих данных сети — " + crs) +
                          "; перепроецируйте слой (ogr2ogr -t_srs " + (crs.empty() ? "EPSG:КОД" : crs) +
                          ") или исправьте поле crs общих данных");
  }
  // Nothing to store when the general data already name a system, or when the import will be
  // refused anyway.
  if (!crs.empty() || !in.problems.empty()) return "";
  const std::string code = epsg_of(first);
  if (code.empty() || !general) {
    out.notes.push_back("система координат слоёв " + expected + " не записана в общие данные: " +
                        (general ? "у неё нет кода EPSG" : "общих данных в базе нет") +
                        "; задайте её в поле crs общих данных");
    return "";
  }
  const Table& table = table_named("general");
  std::vector<std::string> names, values;
  // The row repeats the stored value of every other column, so that only crs differs from what the
  // general data hold now.
  for (const Column& column : table.columns) {
    names.emplace_back(column.name);
    values.push_back(column.name == "crs" ? code : general->fields.at(std::string(column.name)));
  }
  // Set before the import has run; if that is refused, the exception discards the whole result
  // along with this.
  out.crs_stored = code;
  return csv::line(names) + csv::line(values);
}


// net.shp that is not there becomes net_nodes.shp and net_sections.shp, or whichever of the two
// exists. If neither does, the name given is kept, so that open() deals with the file the user
// typed. format_of also refuses an unknown extension here, before any file is read.
std::vector<fs::path> expand(const std::vector<fs::path>& files) {
  std::vector<fs::path> out;
  for (const fs::path& file : files) {
    std::error_code ec;
    const Format& format = format_of(file);
    if (!fs::exists(file, ec) && format.one_layer_per_file) {
      fs::path nodes = file.parent_path() / (file.stem().string() + "_nodes" + file.extension().string());
      fs::path sections = file.parent_path() / (file.stem().string() + "_sections" + file.extension().string());
      if (fs::exists(nodes, ec) || fs::exists(sections, ec)) {
        if (fs::exists(nodes, ec)) out.push_back(nodes);
        if (fs::exists(sections, ec)) out.push_back(sections);
        continue;
      }
    }
    out.push_back(file);
  }
  return out;
}

}  // namespace

std::map<std::string, std::string, std::less<>> parse_mapping(std::string_view text) {
  std::map<std::string, std::string, std::less<>> mapping;
  while (!text.empty()) {
    std::string_view item = text.substr(0, text.find(','));
    // The extra 1 takes the comma, and min covers the last item, which has none:
    // "number=ID,name=NAME" loses 10 characters, then the remaining 9. A trailing comma is
    // therefore harmless, but an empty item between two commas is refused.
    text.remove_prefix(std::min(text.size(), item.size() + 1));
    const std::size_t eq = item.find('=');
    // Only the first "=" separates, so "number=A=B" names the field "A=B".
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == item.size())
      throw Refusal("--map: «" + std::string(item) + "» — нужно СТОЛБЕЦ=ПОЛЕ, например number=ID");
    std::string column(item.substr(0, eq));
    const std::size_t dot = column.find('.');
    const Table* table = dot == std::string::npos ? nullptr : find_table(column.substr(0, dot));
    const std::string bare = dot == std::string::npos ? column : column.substr(dot + 1);
    // With a dot, the table must be nodes or sections and own the column; without one, it is
    // enough that either table has it.
    const bool known = table ? (table->name == "nodes" || table->name == "sections") && find_column(*table, bare)
                             : dot == std::string::npos &&
                                   (find_column(table_named("nodes"), bare) || find_column(table_named("sections"), bare));
    if (!known)
      throw Refusal("--map: неизвестный столбец «" + column +
                    "»; столбцы узлов: number, name; участков: number, node1, node2, length_m, pipe_type, district");
    // The key keeps its table prefix, by which FieldMap looks it up. When a column is given twice,
    // the last one holds.
    mapping[column] = std::string(item.substr(eq + 1));
  }
  return mapping;
}

LayerImport import_layers(Database& db, const std::vector<fs::path>& files, const LayerImportOptions& options) {
  // Has to come before the first GDAL call and live until the end, so that every failure below is
  // caught.
  ErrorCatch errors;
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(options.snap >= 0) || !std::isfinite(options.snap))
    throw Refusal("--snap: расстояние привязки должно быть числом не меньше 0");
  Reading in(options);
  for (const fs::path& file : expand(files)) in.read_file(file);
  LayerImport out;
  out.notes = in.notes;
  if (in.nodes.empty() && in.sections.empty()) throw Refusal("В файлах нет ни одного узла и ни одного участка: ничего не загружено");
  place_sections(in, options, out);
  const std::string general_csv = reference_system(db, in, out);
  // Reading, placing and the system check have all added their problems by now, and the database
  // has only been read.
  if (!in.problems.empty()) refuse(in.problems);
  Tables t = csv_tables(in);
  // The private folder the CSV texts are handed to the import in.
  const system::OwnedFolder folder(system::make_private_folder("netdesk-gis"));
  if (!general_csv.empty()) files::replace(folder.path() / "general.csv", general_csv, false);
  files::replace(folder.path() / "nodes.csv", t.nodes_csv, false);
  if (!in.sections.empty()) files::replace(folder.path() / "sections.csv", t.sections_csv, false);
  try {
    import_folder(db, folder.path());
  } catch (const Refusal& refusal) {
    std::vector<std::string> problems;
    // Retells each error of the import by feature. A refusal without such a list has nothing to
    // translate and is rethrown as it came.
    for (const FieldError& e : refusal.errors) problems.push_back(feature_problem(e.message, t));
    if (problems.empty()) throw;
    refuse(problems);
  }
  // Includes the nodes made at line ends, which made_nodes counts separately.
  out.nodes = static_cast<std::int64_t>(in.nodes.size());
  out.sections = static_cast<std::int64_t>(in.sections.size());
  return out;
}

}  // namespace netdesk::gis
