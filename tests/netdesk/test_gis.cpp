// netdesk export --gis and import --gis as users run them: a round trip
// through each format keeps every value (on the sample and on an irregular
// town), ogrinfo reads the export, a Shapefile in Windows-1251 keeps its
// names, line ends snap to nodes or make them, and every feature that cannot
// be taken is named.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using ndtest::netdesk;

// The tables a GIS import does not bring: put in before it, from the folder.
void import_tables(const std::string& db, const fs::path& from, const fs::path& scratch,
                   std::initializer_list<const char*> names) {
  // The whole scratch folder is imported, so what lies in it decides which tables change; a caller
  // that reuses the folder must empty it first. A failed ASSERT here leaves only this helper, and
  // the calling test runs on with the failure recorded.
  fs::create_directories(scratch);
  for (const char* name : names) fs::copy_file(from / name, scratch / name, fs::copy_options::overwrite_existing);
  ndtest::Run run = netdesk({"import", db, scratch.string()});
  ASSERT_EQ(run.code, 0) << run.err;
}

// The command goes through a shell, so callers put paths in single quotes; a path that itself held
// a single quote would break the command.
ndtest::Run shell(const std::string& command) {
  return ndtest::run_program("/bin/sh", {"-c", command});
}

struct RoundTrip {
  const char* network;  // "sample" or "town"
  const char* file;     // the export's name
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTrip; without it a failing case would print the struct as raw bytes.
void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.network << " through " << r.file; }

class GisRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Exports a calculated database to GIS layers, rebuilds a second database from those layers plus
// the remaining CSV tables, and compares snapshots of the two. Any coordinate, name or number that
// a format rounds or drops shows up as a difference.
TEST_P(GisRoundTrip, KeepsEveryValue) {
  testkit::ScratchDir dir;
  fs::path csv = ndtest::sample_csv();
  // The parameter is a const char*, so it is turned into a std::string to compare the text and not
  // the pointers.
  if (std::string(GetParam().network) == "town") {  // dense centre, outskirts, coincident nodes, parallel pipes
    csv = dir.path() / "town";
    ASSERT_EQ(ndtest::run_program(TALVO_GEN, {"city", "--nodes", "900", "-C", csv.string()}).code, 0);
  }
  const std::string first = (dir.path() / "first.db").string(), second = (dir.path() / "second.db").string();
  ASSERT_EQ(netdesk({"init", first}).code, 0);
  ASSERT_EQ(netdesk({"import", first, csv.string()}).code, 0);
  ASSERT_EQ(netdesk({"calc", first}).code, 0);
  // Nothing in the test creates the folder "out", so the export has to make it for the exit code
  // to be 0.
  const fs::path file = dir.path() / "out" / GetParam().file;
  ndtest::Run out = netdesk({"export", "--gis", first, file.string()});
  ASSERT_EQ(out.code, 0) << out.err;

  // The second database has everything but the nodes and sections, which come from the layers.
  ASSERT_EQ(netdesk({"init", second}).code, 0);
  // Pipes and districts go in before the layers because the imported sections refer to them by
  // number. Sources and consumers have to wait until the nodes they stand on exist, which is why
  // the tables come in two parts around the GIS import.
  import_tables(second, csv, dir.path() / "rest", {"general.csv", "pipes.csv", "districts.csv"});
  ndtest::Run in = netdesk({"import", "--gis", second, file.string()});
  ASSERT_EQ(in.code, 0) << in.err;
  // Zero nodes made at line ends means that each section end met an exported node. A coordinate
  // shifted by the format would otherwise create a spare node here.
  EXPECT_NE(in.out.find("созданы на концах линий: 0"), std::string::npos) << in.out;
  // The folder is emptied so that the second call imports just sources and consumers, and not the
  // first three tables again.
  fs::remove_all(dir.path() / "rest");
  import_tables(second, csv, dir.path() / "rest", {"sources.csv", "consumers.csv"});
  EXPECT_EQ(ndtest::snapshot(fs::path(second)), ndtest::snapshot(fs::path(first)));
}

INSTANTIATE_TEST_SUITE_P(Formats, GisRoundTrip,
                         ::testing::Values(RoundTrip{"sample", "net.gpkg"}, RoundTrip{"town", "town.gpkg"},
                                           RoundTrip{"town", "town.geojson"}, RoundTrip{"sample", "net.shp"},
                                           RoundTrip{"town", "town.shp"}),
                         [](const ::testing::TestParamInfo<RoundTrip>& param) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, and the names must differ within the suite. For
                           // example, "sample" with "net.gpkg" becomes sample_net_gpkg.
                           std::string name = std::string(param.param.network) + "_" + param.param.file;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

using GisExport = ndtest::SampleDatabase;

TEST_F(GisExport, OgrinfoReadsTheLayersWithTheirResults) {
  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  const std::string file = (dir.path() / "net.gpkg").string();
  ndtest::Run out = netdesk({"export", "--gis", db(), file});
  ASSERT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.out, "net.gpkg\nузлов 61, участков 76\n");
  // With -so ogrinfo prints each layer's schema and feature count but no feature values, which is
  // enough to check field names and types.
  ndtest::Run info = shell("ogrinfo -ro -so -al '" + file + "'");
  ASSERT_EQ(info.code, 0) << info.err;
  for (const char* text : {"Layer name: nodes", "Geometry: Point", "Feature Count: 61", "Layer name: sections",
                           "Geometry: Line String", "Feature Count: 76", "pressure_kpa: Real", "flow_m3_h: Real",
                           "velocity_m_s: Real", "dp_kpa: Real", "reynolds: Real", "lambda: Real", "length_m: Real",
                           "pipe_type: Integer64", "name: String"})
    EXPECT_NE(info.out.find(text), std::string::npos) << text << "\n" << info.out;
  // Drawing units: no reference system, the format's undefined Cartesian one.
  EXPECT_NE(info.out.find("Layer SRS WKT:\nENGCRS[\"Undefined Cartesian SRS\""), std::string::npos) << info.out;
  // The summary above holds no values, so one calculated pressure is read by a query. The search
  // matches the beginning of the number, so further decimals after 293.62 would also pass.
  ndtest::Run node = shell("ogrinfo -ro -q '" + file + "' -sql \"SELECT number, pressure_kpa FROM nodes WHERE number = 43\"");
  EXPECT_NE(node.out.find("pressure_kpa (Real) = 293.62"), std::string::npos) << node.out;
}

TEST_F(GisExport, StaleResultsAreLeftOutAndSaidSo) {
  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  // Even a new name for one node, made after the calculation, counts as a change that makes the
  // results stale.
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=1", "name=другое"}).code, 0);
  const std::string file = (dir.path() / "net.gpkg").string();
  ndtest::Run out = netdesk({"export", "--gis", db(), file});
  ASSERT_EQ(out.code, 0) << out.err;
  // Stale results are a warning on the error stream and not a failure: the exit code is still 0
  // and the file is written.
  EXPECT_NE(out.err.find("результаты расчёта устарели"), std::string::npos) << out.err;
  ndtest::Run info = shell("ogrinfo -ro -so -al '" + file + "'");
  // The summary lists the schema, so this checks that the field itself is absent, not merely that
  // its values are empty.
  EXPECT_EQ(info.out.find("pressure_kpa"), std::string::npos) << info.out;
}

TEST_F(GisExport, RefusalsNameTheFileInRussian) {
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // command reads it.
  std::ofstream(dir.path() / "text.gpkg") << "не геопакет";
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // The last three cases name the unreadable text.gpkg but expect a complaint about the option, so
  // --map and --snap have to be checked before the layers are opened.
  const Case cases[] = {
      {{"export", "--gis", db(), (dir.path() / "net.kml").string()}, 1, "неизвестный формат ГИС «.kml»"},
      {{"import", "--gis", db(), (dir.path() / "none.gpkg").string()}, 1, "нет такого файла"},
      {{"import", "--gis", db(), (dir.path() / "text.gpkg").string()}, 1, "text.gpkg: не удалось прочитать слои ГИС"},
      {{"import", "--gis", db(), (dir.path() / "text.gpkg").string(), "--map", "number"}, 1, "нужно СТОЛБЕЦ=ПОЛЕ"},
      {{"import", "--gis", db(), (dir.path() / "text.gpkg").string(), "--map", "colour=C"}, 1, "неизвестный столбец «colour»"},
      {{"import", "--gis", db(), (dir.path() / "text.gpkg").string(), "--snap", "-1"}, 1, "--snap"},
  };
  // One snapshot serves all the cases: it is compared after the loop, so a change made by any of
  // the refused commands would show.
  const std::string before = ndtest::snapshot(fs::path(db()));
  for (const Case& c : cases) {
    ndtest::Run run = netdesk(c.args);
    EXPECT_EQ(run.code, c.code) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("GDAL:"), std::string::npos) << run.err;  // GDAL's own English stays out
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ndtest::snapshot(fs::path(db())), before);
}

// Layers written here through GDAL, as another GIS would write them.
class Layers {
 public:
  // Takes ownership of layer_options, which the destructor frees. Drivers must be registered
  // before one is looked up by name, and the zero sizes with GDT_Unknown ask for a dataset without
  // raster bands, to which layers are added afterwards.
  Layers(const fs::path& file, const char* driver, char** layer_options = nullptr) : options_(layer_options) {
    GDALAllRegister();
    dataset_.reset(GetGDALDriverManager()->GetDriverByName(driver)->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  }
  // CSLDestroy accepts a null list. The dataset is closed after this body, when the members are
  // destroyed, so a Layers object must go out of scope before netdesk reads its file.
  ~Layers() { CSLDestroy(options_); }
  // The returned layer belongs to the dataset and must not be used once that is closed. Without
  // crs the layer is created with no reference system, which the tests of coordinate systems rely
  // on.
  OGRLayer* layer(const char* name, OGRwkbGeometryType type, std::initializer_list<std::pair<const char*, OGRFieldType>> fields,
                  const char* crs = nullptr) {
    OGRSpatialReference srs;
    if (crs) srs.SetFromUserInput(crs);
    OGRLayer* l = dataset_->CreateLayer(name, crs ? &srs : nullptr, type, options_);
    for (auto [field, kind] : fields) {
      OGRFieldDefn definition(field, kind);
      l->CreateField(&definition);
    }
    return l;
  }
  // Values are given as text and GDAL converts them to the type of the field, so "1" is stored as
  // a number in an integer field. The feature takes ownership of the geometry, so nothing here
  // deletes it.
  static void point(OGRLayer* l, double x, double y, std::initializer_list<std::pair<const char*, const char*>> values) {
    OGRFeature f(l->GetLayerDefn());
    for (auto [k, v] : values) f.SetField(k, v);
    f.SetGeometryDirectly(new OGRPoint(x, y));
    ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
  }
  static void line(OGRLayer* l, std::initializer_list<std::pair<double, double>> points,
                   std::initializer_list<std::pair<const char*, const char*>> values) {
    OGRFeature f(l->GetLayerDefn());
    for (auto [k, v] : values) f.SetField(k, v);
    // The raw pointer is owned by nobody until SetGeometryDirectly hands it to the feature; an
    // early return put between the two would leak it.
    auto* g = new OGRLineString;
    for (auto [x, y] : points) g->addPoint(x, y);
    f.SetGeometryDirectly(g);
    ASSERT_EQ(l->CreateFeature(&f), OGRERR_NONE);
  }
  void close() { dataset_.reset(); }

 private:
  // A GDALDataset has to be released with GDALClose, which also writes out what is still pending,
  // so the default deleter would not do.
  struct Close {
    void operator()(GDALDataset* d) const { GDALClose(d); }
  };
  std::unique_ptr<GDALDataset, Close> dataset_;
  char** options_;
};

using GisImport = ndtest::SampleDatabase;

TEST_F(GisImport, ShapefileInWindows1251KeepsItsNames) {
  const fs::path folder = dir.path() / "shp";
  fs::create_directories(folder);
  {
    // The strings in this source are UTF-8; the ENCODING layer option makes the driver write them
    // in Windows-1251. The braces around each Layers object close its files before the import.
    Layers points(folder / "points.shp", "ESRI Shapefile", CSLSetNameValue(nullptr, "ENCODING", "CP1251"));
    // These two fields are left out of --map below, so the import must match NUMBER and NAME to
    // its own columns regardless of case.
    OGRLayer* l = points.layer("points", wkbPoint, {{"NUMBER", OFTInteger}, {"NAME", OFTString}});
    Layers::point(l, 100, 200, {{"NUMBER", "1"}, {"NAME", "ул. Ленина, д. 5"}});
    Layers::point(l, 300, 200, {{"NUMBER", "2"}, {"NAME", "Ёлочная площадь"}});
  }
  {
    Layers lines(folder / "pipes.shp", "ESRI Shapefile", CSLSetNameValue(nullptr, "ENCODING", "CP1251"));
    OGRLayer* l = lines.layer("pipes", wkbLineString, {{"NUM", OFTInteger}, {"TYPE", OFTInteger}});
    // The layer has no length field, so the section's length must come from the line itself: from
    // x=100 to x=300 at the same y gives the length_m=200 expected below.
    Layers::line(l, {{100, 200}, {300, 200}}, {{"NUM", "5"}, {"TYPE", "2"}});
  }
  // Checks the premise of the test: if the driver had not recorded the code page beside the
  // Shapefile, the name checks below would not show that the import honours it.
  std::string cpg;
  std::getline(std::ifstream(folder / "points.cpg"), cpg);
  ASSERT_NE(cpg.find("1251"), std::string::npos) << "the test's file must say its code page: " << cpg;
  ASSERT_EQ(netdesk({"put", db(), "general", "name=x"}).code, 0);
  // The sample's sources and consumers stand on its nodes: leave just the two nodes.
  ASSERT_EQ(shell("sqlite3 '" + db() + "' 'DELETE FROM consumers; DELETE FROM sources; DELETE FROM sections'").code, 0);
  // In --map, "sections.number" carries its table because nodes have a number column too, while
  // pipe_type is written without one.
  ndtest::Run run = netdesk({"import", "--gis", db(), (folder / "points.shp").string(), (folder / "pipes.shp").string(),
                             "--map", "sections.number=NUM,pipe_type=TYPE"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(netdesk({"get", db(), "nodes", "1"}).out.find("name=ул. Ленина, д. 5\n"), std::string::npos);
  EXPECT_NE(netdesk({"get", db(), "nodes", "2"}).out.find("name=Ёлочная площадь\n"), std::string::npos);
  ndtest::Run section = netdesk({"get", db(), "sections", "5"});
  EXPECT_NE(section.out.find("node1=1\nnode2=2\nlength_m=200\npipe_type=2\n"), std::string::npos) << section.out;
}

// Follows four lines with a tolerance of 0.5 through snapping, making a node, reusing it and
// passing over one. The order of the lines matters, since the third needs the node that the second
// makes.
TEST_F(GisImport, LineEndsSnapToNodesOrMakeThem) {
  const fs::path file = dir.path() / "net.gpkg";
  {
    Layers gpkg(file, "GPKG");
    OGRLayer* nodes = gpkg.layer("wells", wkbPoint, {{"ID", OFTInteger}});
    Layers::point(nodes, 0, 0, {{"ID", "10"}});
    Layers::point(nodes, 100, 0, {{"ID", "20"}});
    Layers::point(nodes, 50, 0, {{"ID", "30"}});
    OGRLayer* pipes = gpkg.layer("pipes", wkbLineString, {{"pipe_type", OFTInteger}});
    // The start lies about 0.36 from node 10 (the root of 0.09 + 0.04) and the end 0.4 from node
    // 20, so neither end makes a node.
    Layers::line(pipes, {{0.3, 0.2}, {100.4, 0}}, {{"pipe_type", "1"}});            // both ends within 0.5
    // The two segments are each the root of 50² + 40², about 64.03, which gives the
    // length_m=128.06 expected below. The new node gets 31, one above the highest number given,
    // 30.
    Layers::line(pipes, {{100, 0}, {150, 40}, {200, 0}}, {{"pipe_type", "1"}});    // a new node at (200, 0)
    // The start is about 0.22 from (200, 0) and takes node 31; the end at (250, 0) has no node
    // near it and becomes node 32.
    Layers::line(pipes, {{200.2, 0.1}, {250, 0}}, {{"pipe_type", "1"}});           // takes the node made
    // The middle vertex passes 0.1 from node 30, within the tolerance, which brings a warning, yet
    // just the ends decide what the section connects.
    Layers::line(pipes, {{0, 0}, {50, 0.1}, {100, 0}}, {{"pipe_type", "2"}});      // over node 30: not split
  }
  ASSERT_EQ(shell("sqlite3 '" + db() + "' 'DELETE FROM consumers; DELETE FROM sources'").code, 0);
  ndtest::Run run = netdesk({"import", "--gis", db(), file.string(), "--map", "nodes.number=ID", "--snap", "0.5"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Three nodes from the layer and two made at line ends give 5.
  EXPECT_NE(run.out.find("узлов 5 (из них созданы на концах линий: 2), участков 4"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("слой pipes, объект 4: линия проходит через узел 30, участок не разделён (он соединяет узлы 10 и 20)"),
            std::string::npos)
      << run.err;
  struct Section {
    const char* number;
    const char* text;
  };
  // The pipes layer has no number field, so the sections are expected as 1 to 4 in the order in
  // which the lines were written.
  for (const Section& s : {Section{"1", "node1=10\nnode2=20\n"}, Section{"2", "node1=20\nnode2=31\nlength_m=128.06\n"},
                           Section{"3", "node1=31\nnode2=32\n"}, Section{"4", "node1=10\nnode2=20\n"}}) {
    ndtest::Run got = netdesk({"get", db(), "sections", s.number});
    EXPECT_NE(got.out.find(s.text), std::string::npos) << s.number << "\n" << got.out;
  }
  // The made node keeps the exact end of the line that created it; the later line starting at
  // (200.2, 0.1) does not move it.
  EXPECT_NE(netdesk({"get", db(), "nodes", "31"}).out.find("x=200\ny=0\n"), std::string::npos);
}

// Imports the same file twice, because a line that cannot be joined to two different nodes stops
// the import before the record checks. Both refusals must leave the database as it was.
TEST_F(GisImport, NamesEveryFeatureItCannotTake) {
  const fs::path file = dir.path() / "bad.gpkg";
  {
    Layers gpkg(file, "GPKG");
    OGRLayer* nodes = gpkg.layer("nodes", wkbPoint, {{"number", OFTInteger}});
    Layers::point(nodes, 0, 0, {{"number", "1"}});
    Layers::point(nodes, 10, 0, {{"number", "2"}});
    Layers::point(nodes, 30, 0, {{"number", "2"}});
    OGRLayer* pipes = gpkg.layer("sections", wkbLineString, {{"pipe_type", OFTInteger}, {"length_m", OFTReal}});
    // No --snap is given below, so this relies on a default tolerance that covers 0.2: the far end
    // then falls on node 1 as well.
    Layers::line(pipes, {{0, 0}, {0.2, 0}}, {{"pipe_type", "1"}});        // both ends at node 1
    Layers::line(pipes, {{0, 0}, {10, 0}}, {{"pipe_type", "77"}});        // no such pipe
    Layers::line(pipes, {{0, 0}, {10, 0}}, {{"pipe_type", "1"}, {"length_m", "-3"}});
  }
  const std::string before = ndtest::snapshot(fs::path(db()));
  ndtest::Run run = netdesk({"import", "--gis", db(), file.string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("bad.gpkg, слой sections, объект 1: оба конца у узла 1"), std::string::npos) << run.err;
  EXPECT_EQ(ndtest::snapshot(fs::path(db())), before);
  // Without the first line, the core's own checks name the rest by feature.
  ASSERT_EQ(shell("ogrinfo -q '" + file.string() + "' -sql \"DELETE FROM sections WHERE fid = 1\"").code, 0);
  // Deleting a feature does not renumber the others, so the remaining lines are still named as
  // objects 2 and 3. This single run must report all three faults, not stop at the first.
  run = netdesk({"import", "--gis", db(), file.string()});
  EXPECT_EQ(run.code, 1);
  for (const char* text : {"bad.gpkg, слой nodes, объект 3: number: номер 2 уже есть", "bad.gpkg, слой sections, объект 2: pipe_type: в таблице",
                           "bad.gpkg, слой sections, объект 3: length_m: значение должно быть больше 0"})
    EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  EXPECT_EQ(ndtest::snapshot(fs::path(db())), before);
}

// The network's coordinate reference system, the general data's crs: the
// export gives it to the layers in every format, and an import of them
// stores it where the general data have none.
TEST_F(GisExport, TheGeneralDataCrsGoesWithTheLayersAndComesBack) {
  ASSERT_EQ(netdesk({"put", db(), "general", "crs=EPSG:32637"}).code, 0);
  for (const char* name : {"net.gpkg", "net.shp", "net.geojson"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir.path() / name;
    ASSERT_EQ(netdesk({"export", "--gis", db(), file.string()}).code, 0);
    // A GeoPackage holds both layers in one file, while the other formats get a file for each
    // layer, so net.shp leads to net_nodes.shp. The extension already includes its dot.
    const std::string layer = std::string(name) == "net.gpkg" ? file.string()
                                                              : (dir.path() / ("net_nodes" + file.extension().string())).string();
    ndtest::Run info = shell("ogrinfo -ro -so -al '" + layer + "'");
    EXPECT_NE(info.out.find("ID[\"EPSG\",32637]"), std::string::npos) << info.out;
    // into a database whose general data have no system: stored there, said so
    testkit::ScratchDir other;
    // The scratch folder is made anew for each format, so a system stored by one import cannot
    // satisfy the check for the next.
    const std::string second = (other / "b.db").string();
    ASSERT_EQ(netdesk({"init", second}).code, 0);
    import_tables(second, ndtest::sample_csv(), other / "rest", {"general.csv", "pipes.csv", "districts.csv"});
    // The import is given the same name as the export, even for the formats that spread the layers
    // over several files.
    ndtest::Run in = netdesk({"import", "--gis", second, file.string()});
    ASSERT_EQ(in.code, 0) << in.err;
    EXPECT_NE(in.out.find("система координат слоёв EPSG:32637 записана в общие данные (crs)"), std::string::npos) << in.out;
    EXPECT_NE(netdesk({"get", second, "general", "1"}).out.find("crs=EPSG:32637\n"), std::string::npos);
  }
}

// Layers in another system than the network's are refused naming both, and
// nothing changes; a layer that says none is taken as in the network's.
TEST_F(GisImport, ALayerInAnotherSystemIsNamed) {
  // In this table an empty general means that the network has no system. An empty stored expects
  // the import to succeed and leave it empty, whereas a null stored expects a refusal. The second
  // case has no network system to compare with, so the layers are checked against each other.
  const struct {
    const char* general;  // the network's crs
    const char* nodes;    // the layers' systems (nullptr: none)
    const char* sections;
    const char* stored;   // the crs after the import; nullptr: refused
    const char* says;     // in the refusal or the output
  } cases[] = {
      {"EPSG:32637", "EPSG:4326", "EPSG:4326", nullptr,
       "net.gpkg, слой nodes: система координат слоя EPSG:4326, а в общих данных сети — EPSG:32637; перепроецируйте слой "
       "(ogr2ogr -t_srs EPSG:32637)"},
      {"", "EPSG:32637", "EPSG:32638", nullptr,
       "net.gpkg, слой sections: система координат слоя EPSG:32638, а у net.gpkg, слой nodes — EPSG:32637"},
      {"EPSG:32637", nullptr, nullptr, "EPSG:32637", "узлов 2"},
      {"EPSG:32637", "EPSG:32637", nullptr, "EPSG:32637", "узлов 2"},
      {"", "EPSG:32636", "EPSG:32636", "EPSG:32636", "система координат слоёв EPSG:32636 записана"},
      {"", nullptr, nullptr, "", "узлов 2"},
  };
  ASSERT_EQ(shell("sqlite3 '" + db() + "' 'DELETE FROM consumers; DELETE FROM sources'").code, 0);
  const std::string base = ndtest::snapshot(fs::path(db()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    testkit::ScratchDir here;
    // Each case works on its own copy, because a successful import replaces nodes and may store a
    // system that would change the outcome of the next case.
    fs::copy_file(db(), here / "net.db");
    const std::string copy = (here / "net.db").string();
    ASSERT_EQ(netdesk({"put", copy, "general", std::string("crs=") + c.general}).code, 0);
    // Taken after the crs is set, so that the comparison after a refusal covers the import alone.
    const std::string before = ndtest::snapshot(fs::path(copy));
    {
      Layers gpkg(here / "net.gpkg", "GPKG");
      OGRLayer* nodes = gpkg.layer("nodes", wkbPoint, {{"number", OFTInteger}}, c.nodes);
      Layers::point(nodes, 0, 0, {{"number", "1"}});
      Layers::point(nodes, 100, 0, {{"number", "2"}});
      OGRLayer* pipes = gpkg.layer("sections", wkbLineString, {{"pipe_type", OFTInteger}}, c.sections);
      Layers::line(pipes, {{0, 0}, {100, 0}}, {{"pipe_type", "1"}});
    }
    ndtest::Run run = netdesk({"import", "--gis", copy, (here / "net.gpkg").string()});
    if (!c.stored) {
      EXPECT_EQ(run.code, 1);
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_EQ(ndtest::snapshot(fs::path(copy)), before);
      continue;
    }
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    // The line end is part of the search: for an empty stored value it looks for "crs=" followed
    // directly by the line end, so a system stored by mistake would fail.
    EXPECT_NE(netdesk({"get", copy, "general", "1"}).out.find(std::string("crs=") + c.stored + "\n"), std::string::npos);
  }
}

}  // namespace
