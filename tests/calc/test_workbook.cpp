// Workbooks through real databases and real files: what export --xlsx writes
// is read back by GDAL's drivers to the same data as the CSV folder holds,
// the results' sheets agree with the results' CSV files, and a workbook
// edited as users edit one (sheets reordered, an extra sheet, a bad cell,
// saved as .ods) is imported by the CSV rules or refused by sheet and row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "netdesk/calc/calculation.hpp"
#include "netdesk/calc/export.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/scenario.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/sheets.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/workbook.hpp"
#include "netgen/csv.hpp"
#include "support.hpp"

#ifdef TALVO_HAVE_GDAL
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <zlib.h>
#include <gdal.h>
#include <gdal_utils.h>
#endif

namespace {

using netdesk::Database;
using netdesk::Refusal;
namespace csv = netdesk::csv;
namespace fs = std::filesystem;

#ifdef TALVO_HAVE_GDAL

// A database of the network in `csv`, calculated.
Database calculated(const fs::path& file, const fs::path& csv) {
  Database db = Database::create(file);
  netdesk::import_folder(db, csv);
  EXPECT_TRUE(netdesk::calculate(db).ok);
  return db;
}

std::vector<csv::Row> csv_rows(const fs::path& file) {
  std::string text = testkit::read_file(file);
  csv::Reader reader(text);
  std::vector<csv::Row> rows;
  for (csv::Row row; reader.next(row);) rows.push_back(row);
  return rows;
}

const netdesk::sheets::SheetRows& sheet_named(const std::vector<netdesk::sheets::SheetRows>& book, std::string_view name) {
  for (const auto& sheet : book)
    if (sheet.name == name) return sheet;
  throw std::runtime_error("no sheet " + std::string(name));
}

struct Network {
  std::string name;
  std::function<fs::path(const testkit::ScratchDir&)> csv;
};

const std::vector<Network>& networks() {
  static const std::vector<Network> all{
      {"sample", [](const testkit::ScratchDir&) { return ndtest::sample_csv(); }},
      {"generated town", [](const testkit::ScratchDir& dir) {
         // irregular: a dense centre, sparse outskirts, coincident nodes, parallel pipes
         const netgen::City city = netgen::generate_city({2500, 11, netgen::Category::Low});
         std::filesystem::create_directory(dir / "city");
         for (const netgen::CsvFile& file : netgen::city_csv(city)) dir.write("city/" + file.name, file.text);
         return dir / "city";
       }}};
  return all;
}

// Through a workbook and back, every table's CSV export is byte for byte
// the same, and the results' sheets hold what the results' CSV files say.
TEST(Workbook, ARoundTripKeepsEveryValue) {
  for (const Network& network : networks()) {
    SCOPED_TRACE(network.name);
    testkit::ScratchDir dir;
    Database db = calculated(dir / "a.db", network.csv(dir));
    const netdesk::calc::WorkbookExport out = netdesk::calc::export_workbook(db, dir / "town.xlsx");
    EXPECT_TRUE(out.results);
    Database back = Database::create(dir / "b.db");
    const netdesk::ImportSummary summary = netdesk::import_workbook(back, dir / "town.xlsx");
    EXPECT_EQ(summary.ignored, (std::vector<std::string>{"node_results", "section_results"}));
    ASSERT_EQ(summary.files.size(), 7u);
    EXPECT_EQ(netdesk::describe(summary.files[0]), "town.xlsx, лист general: 1 запись");
    EXPECT_EQ(ndtest::snapshot(back), ndtest::snapshot(db));

    // the results: every value of the CSV files, in their columns' order, at their decimals
    netdesk::calc::export_results(db, dir / "results");
    const auto book = netdesk::sheets::read(dir / "town.xlsx");
    namespace d = netdesk::calc::decimals;
    const std::map<std::string, std::vector<int>> decimals{
        {"node_results", {-1, d::kPressure}},
        {"section_results", {-1, d::kFlow, d::kVelocity, d::kDrop, d::kReynolds, d::kLambda}}};
    for (const auto& [name, digits] : decimals) {
      const std::vector<csv::Row> expected = csv_rows(dir / "results" / (name + ".csv"));
      const auto& sheet = sheet_named(book, name);
      ASSERT_EQ(sheet.rows.size(), expected.size()) << name;
      for (std::size_t r = 1; r < expected.size(); ++r)
        for (std::size_t c = 0; c < digits.size(); ++c) {
          const std::string& cell = sheet.rows[r].fields[c];
          const std::string shown = digits[c] < 0 ? cell : netdesk::calc::result_number(std::strtod(cell.c_str(), nullptr), digits[c]);
          ASSERT_EQ(shown, expected[r].fields[c]) << name << " row " << r + 1 << " column " << c + 1;
        }
    }
  }
}

// The sheets are named as the CSV files and hold their columns in their
// order, headed as the screens label them; the results' sheets begin with
// the results' CSV columns.
TEST(Workbook, SheetsAndColumnsStandAsTheCsvFiles) {
  testkit::ScratchDir dir;
  Database db = calculated(dir / "a.db", ndtest::sample_csv());
  netdesk::calc::export_workbook(db, dir / "net.xlsx");
  const auto book = netdesk::sheets::read(dir / "net.xlsx");
  std::vector<std::string> names;
  for (const auto& sheet : book) names.push_back(sheet.name);
  EXPECT_EQ(names, (std::vector<std::string>{"general", "pipes", "sources", "consumers", "districts", "sections", "nodes",
                                              "node_results", "section_results"}));
  for (const netdesk::Table& table : netdesk::tables()) {
    std::vector<std::string> headers;
    for (const netdesk::Column& column : table.columns) headers.push_back(netdesk::header_of(column));
    EXPECT_EQ(sheet_named(book, table.name).rows.at(0).fields, headers) << table.name;
  }
  EXPECT_EQ(sheet_named(book, "sections").rows.at(0).fields,
            (std::vector<std::string>{"Номер участка", "Начальный узел", "Конечный узел", "Длина, м", "Тип трубы", "Район"}));
  EXPECT_EQ(sheet_named(book, "node_results").rows.at(0).fields,
            (std::vector<std::string>{"Номер узла", "Давление, кПа", "Название", "Координата X", "Координата Y",
                                      "Нагрузка, м³/ч", "Ниже наименьшего допустимого давления"}));
  EXPECT_EQ(sheet_named(book, "section_results").rows.at(0).fields,
            (std::vector<std::string>{"Номер участка", "Расход, м³/ч", "Скорость, м/с", "Потеря давления, кПа",
                                      "Число Рейнольдса", "Коэффициент трения λ", "Начальный узел", "Конечный узел",
                                      "Длина, м", "Тип трубы", "Наружный диаметр × толщина стенки, мм",
                                      "Давление в начале P1, кПа", "Давление в конце P2, кПа"}));
  // section 1 of the sample: nodes 1 and 2, 400 m of type 8 (325 × 8), P1 at the source
  const auto& first = sheet_named(book, "section_results").rows.at(1).fields;
  EXPECT_EQ(std::vector<std::string>(first.begin() + 6, first.begin() + 11),
            (std::vector<std::string>{"1", "2", "400", "8", "325 × 8"}));
  EXPECT_EQ(sheet_named(book, "node_results").rows.at(1).fields.at(2), "ГРП-1, источник");
}

// A part of the workbook's zip, through GDAL's /vsizip/.
std::string zipped(const fs::path& book, const std::string& part) {
  const std::string name = "/vsizip/" + book.string() + "/" + part;
  VSILFILE* file = VSIFOpenL(name.c_str(), "rb");
  if (!file) return {};
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  VSIFCloseL(file);
  return text;
}

// Laid out for reading: the header row frozen, an autofilter over every
// row and column, columns as wide as their texts, the results' fixed
// decimals as number formats.
TEST(Workbook, HeaderFrozenFilteredWidthsFitAndFixedDecimals) {
  testkit::ScratchDir dir;
  Database db = calculated(dir / "a.db", ndtest::sample_csv());
  netdesk::calc::export_workbook(db, dir / "net.xlsx");
  const struct {
    const char* part;
    std::vector<std::string> holds;
  } parts[] = {
      {"xl/worksheets/sheet6.xml",  // sections: 76 rows under the header, six columns
       {"<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>",
        "<autoFilter ref=\"A1:F77\"/>", "<col min=\"2\" max=\"2\" width=\"16.", "<col min=\"6\" max=\"6\" width=\"7."}},
      {"xl/worksheets/sheet9.xml", {"state=\"frozen\"", "<autoFilter ref=\"A1:M77\"/>"}},
      {"xl/worksheets/sheet8.xml", {"state=\"frozen\"", "<autoFilter ref=\"A1:G62\"/>"}},
      {"xl/styles.xml",
       {"formatCode=\"0.000\"", "formatCode=\"0.0000\"", "formatCode=\"0\"", "formatCode=\"0.000000\"", "<b/>"}},
      {"xl/workbook.xml", {"_xlnm._FilterDatabase", "name=\"section_results\""}},
  };
  for (const auto& p : parts) {
    const std::string text = zipped(dir / "net.xlsx", p.part);
    ASSERT_FALSE(text.empty()) << p.part;
    for (const std::string& piece : p.holds) EXPECT_NE(text.find(piece), std::string::npos) << p.part << ": " << piece;
  }
}

// Stale results stay out of the workbook (the input's sheets alone), and a
// node under the lowest allowed pressure is marked on its row.
TEST(Workbook, ResultsSheetsOnlyForTheCurrentInputAndTheLowNodesMarked) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  db.put_over("general", {{"min_pressure_kpa", "293.7"}});
  ASSERT_TRUE(netdesk::calculate(db).ok);
  netdesk::calc::export_workbook(db, dir / "now.xlsx");
  const auto book = netdesk::sheets::read(dir / "now.xlsx");
  const auto& nodes = sheet_named(book, "node_results");
  int marked = 0;
  for (std::size_t r = 1; r < nodes.rows.size(); ++r) {
    const bool low = std::strtod(nodes.rows[r].fields[1].c_str(), nullptr) < 293.7;
    const bool flagged = nodes.rows[r].fields.size() > 6 && nodes.rows[r].fields[6] == "да";
    EXPECT_EQ(flagged, low) << "row " << r + 1;
    marked += flagged;
  }
  EXPECT_GT(marked, 0);
  db.put_over("nodes", {{"number", "5"}, {"x", "1701"}});
  const netdesk::calc::WorkbookExport stale = netdesk::calc::export_workbook(db, dir / "later.xlsx");
  EXPECT_TRUE(stale.stale);
  EXPECT_FALSE(stale.results);
  EXPECT_EQ(stale.sheets.size(), 7u);
}

// A workbook as a user leaves it: sheets moved, a sheet of notes, sheet
// names in another case. Its tables are taken all the same.
TEST(Workbook, SheetsInAnyOrderAndOtherSheetsBeside) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  std::vector<netdesk::workbook::Sheet> sheets = netdesk::input_sheets(db);
  std::reverse(sheets.begin(), sheets.end());
  sheets[0].name = "Nodes";
  sheets.insert(sheets.begin() + 3, {"заметки", {{"Что", {}}}, {{std::string("проверить трубы")}}});
  netdesk::workbook::write(dir / "edited.xlsx", sheets);
  Database back = Database::create(dir / "b.db");
  const netdesk::ImportSummary summary = netdesk::import_workbook(back, dir / "edited.xlsx");
  EXPECT_EQ(summary.ignored, (std::vector<std::string>{"заметки"}));
  EXPECT_EQ(summary.files.size(), 7u);
  EXPECT_EQ(ndtest::snapshot(back), ndtest::snapshot(db));
}

// A bad cell is named by its sheet and row, as a CSV file's line is, and
// nothing is imported.
TEST(Workbook, ABadCellIsNamedWithItsSheetAndRow) {
  struct Case {
    std::string sheet;
    std::size_t row, column;  // of the sheet's data rows, from 0
    netdesk::workbook::Cell value;
    std::string message;
  };
  const std::vector<Case> cases{
      {"sections", 2, 3, std::string("четыреста"), "bad.xlsx, лист sections, строка 4: length_m: "},
      {"sections", 0, 2, 9999.0, "bad.xlsx, лист sections, строка 2: node2: на листе nodes нет записи 9999"},
      {"pipes", 1, 3, 40.0, "bad.xlsx, лист pipes, строка 3: wall_mm: толщина стенки должна быть меньше половины"},
      {"nodes", 4, 1, std::string("12,5"), "bad.xlsx, лист nodes, строка 6: x: "},
      {"consumers", 0, 7, std::string("лишнее"), "bad.xlsx, лист consumers, строка 2: «лишнее» в столбце 8, у которого в заголовке нет названия"},
  };
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  const std::string before = ndtest::snapshot(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<netdesk::workbook::Sheet> sheets = netdesk::input_sheets(db);
    for (auto& sheet : sheets)
      if (sheet.name == c.sheet) {
        auto& row = sheet.rows.at(c.row);
        if (c.column >= row.size()) {
          row.resize(c.column + 1);
          sheet.columns.resize(c.column + 1);
        }
        row[c.column] = c.value;
      }
    netdesk::workbook::write(dir / "bad.xlsx", sheets);
    try {
      netdesk::import_workbook(db, dir / "bad.xlsx");
      ADD_FAILURE() << "imported";
    } catch (const Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos) << refusal.what();
    }
    EXPECT_EQ(ndtest::snapshot(db), before);
  }
}

// A number a user typed into a text cell, as a Russian spreadsheet shows
// it (a decimal comma, thousands by a no-break space), is the number.
TEST(Workbook, ANumberTypedAsTextInACellIsTheNumber) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  std::vector<netdesk::workbook::Sheet> sheets = netdesk::input_sheets(db);
  for (auto& sheet : sheets)
    if (sheet.name == "sections") sheet.rows.at(0).at(3) = std::string("1\u00A0200,5");
  netdesk::workbook::write(dir / "typed.xlsx", sheets);
  netdesk::import_workbook(db, dir / "typed.xlsx");
  EXPECT_EQ(db.get("sections", 1)->fields.at("length_m"), "1200.5");
}

// An .ods file, saved here by GDAL's own ODS driver from the exported
// workbook, is read as the workbook was.
TEST(Workbook, AnOpenDocumentSpreadsheetImportsAsTheWorkbook) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  netdesk::calc::export_workbook(db, dir / "net.xlsx");
  GDALAllRegister();
  GDALDatasetH source = GDALOpenEx((dir / "net.xlsx").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(source, nullptr);
  char* arguments[] = {const_cast<char*>("-f"), const_cast<char*>("ODS"), nullptr};
  GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(arguments, nullptr);
  int failed = 0;
  GDALDatasetH ods = GDALVectorTranslate((dir / "net.ods").c_str(), nullptr, 1, &source, options, &failed);
  GDALVectorTranslateOptionsFree(options);
  ASSERT_NE(ods, nullptr);
  GDALClose(ods);
  GDALClose(source);
  Database back = Database::create(dir / "b.db");
  const netdesk::ImportSummary summary = netdesk::import_workbook(back, dir / "net.ods");
  EXPECT_EQ(summary.files.size(), 7u);
  EXPECT_EQ(ndtest::snapshot(back), ndtest::snapshot(db));
}

// Each sheet's data rows read back as the CSV's lines say them: the same
// columns in the same order, each number at the CSV's decimals (a column
// of `digits` -1 as it stands), an empty cell where the field is empty.
void expect_sheet_says_csv(const netdesk::sheets::SheetRows& sheet, const std::string& csv_text,
                           const std::vector<int>& digits, std::string_view kind = {}) {
  csv::Reader reader(csv_text);
  std::vector<csv::Row> lines;
  for (csv::Row row; reader.next(row);)
    if (lines.empty() || kind.empty() || row.fields.at(0) == kind) lines.push_back(row);
  ASSERT_EQ(sheet.rows.size(), lines.size()) << sheet.name;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    std::vector<std::string> shown;
    for (std::size_t c = 0; c < digits.size(); ++c) {
      const std::string cell = c < sheet.rows[r].fields.size() ? sheet.rows[r].fields[c] : "";
      shown.push_back(digits[c] < 0 || cell.empty() ? cell
                                                    : netdesk::calc::result_number(std::strtod(cell.c_str(), nullptr), digits[c]));
    }
    ASSERT_EQ(shown, lines[r].fields) << sheet.name << " row " << r + 1;
  }
}

// The outages' study and a comparison of two scenarios as workbooks: the
// same rows as their CSV files, in the same order, headed in Russian with
// units; a cut-off node's empty pressure stays an empty cell.
TEST(Workbook, OutagesAndComparisonsSayWhatTheirCsvFilesSay) {
  namespace d = netdesk::calc::decimals;
  for (const Network& network : networks()) {
    SCOPED_TRACE(network.name);
    testkit::ScratchDir dir;
    Database db = calculated(dir / "a.db", network.csv(dir));
    const netdesk::calc::OutagesOutcome study = netdesk::calc::study_outages(db, {});
    ASSERT_TRUE(study.ok);
    netdesk::workbook::write(dir / "outages.xlsx", {netdesk::calc::outages_sheet(study.study)});
    const auto outages = netdesk::sheets::read(dir / "outages.xlsx");
    ASSERT_EQ(outages.size(), 1u);
    EXPECT_EQ(outages[0].name, "outages");
    EXPECT_EQ(outages[0].rows.at(0).fields,
              (std::vector<std::string>{"Отключённый участок", "Наименьшее давление, кПа", "Узел наименьшего давления",
                                        "Узлов ниже наименьшего допустимого давления", "Узлов отключено от источников",
                                        "Отключённая нагрузка, м³/ч"}));
    expect_sheet_says_csv(outages[0], netdesk::calc::outages_csv(study.study), {-1, d::kPressure, -1, -1, -1, d::kFlow});

    // a scenario of the outage that cuts most nodes off (the sample has one):
    // their pressure and difference are empty
    const auto worst = std::max_element(study.study.rows.begin(), study.study.rows.end(),
                                        [](const auto& x, const auto& y) { return x.nodes_cut_off < y.nodes_cut_off; });
    const bool cut = worst->nodes_cut_off > 0;
    if (network.name == "sample") {
      ASSERT_TRUE(cut);
    }
    ASSERT_TRUE(netdesk::calc::calculate_scenario(db, {"cut", 1.2, "", "", "", "section:" + std::to_string(worst->section)}).ok);
    const netdesk::calc::ComparisonRows rows = netdesk::calc::compare_stored(db, "base", "cut");
    netdesk::workbook::write(dir / "compare.xlsx", netdesk::calc::comparison_sheets(rows, "base", "cut"));
    const auto book = netdesk::sheets::read(dir / "compare.xlsx");
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].rows.at(0).fields,
              (std::vector<std::string>{"Вид записи", "Номер узла", "Давление в «base», кПа", "Давление в «cut», кПа",
                                        "Разность «cut» − «base», кПа"}));
    EXPECT_EQ(book[1].rows.at(0).fields.at(4), "Разность «cut» − «base», м³/ч");
    const std::string text = netdesk::calc::comparison_csv(rows);
    expect_sheet_says_csv(sheet_named(book, "node_differences"), text, {-1, -1, d::kPressure, d::kPressure, d::kPressure}, "node");
    expect_sheet_says_csv(sheet_named(book, "section_differences"), text, {-1, -1, d::kFlow, d::kFlow, d::kFlow}, "section");
    if (cut) {
      EXPECT_NE(text.find(",,"), std::string::npos) << "no cut-off node in the comparison";
    }
  }
}

// The package holds the parts of an Excel workbook and no others, each
// named in the content types with its type, each well-formed XML, and every
// relationship's target is a part of the package.
TEST(Workbook, ThePackageHoldsAnExcelWorkbooksPartsWithTheirTypes) {
  testkit::ScratchDir dir;
  Database db = calculated(dir / "a.db", ndtest::sample_csv());
  netdesk::calc::export_workbook(db, dir / "net.xlsx");
  std::vector<std::string> members;
  char** listed = VSIReadDirRecursive(("/vsizip/" + (dir / "net.xlsx").string()).c_str());
  for (char** name = listed; name && *name; ++name)
    if (std::string(*name).back() != '/' && !zipped(dir / "net.xlsx", *name).empty()) members.push_back(*name);
  CSLDestroy(listed);
  std::sort(members.begin(), members.end());
  std::vector<std::string> expected{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                    "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/theme/theme1.xml", "xl/workbook.xml"};
  for (int i = 1; i <= 9; ++i) expected.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(members, expected);

  const std::string types = zipped(dir / "net.xlsx", "[Content_Types].xml");
  const std::string office = "application/vnd.openxmlformats-officedocument.";
  const std::vector<std::pair<std::string, std::string>> typed{
      {"/docProps/app.xml", office + "extended-properties+xml"},
      {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
      {"/xl/styles.xml", office + "spreadsheetml.styles+xml"},
      {"/xl/theme/theme1.xml", office + "theme+xml"},
      {"/xl/workbook.xml", office + "spreadsheetml.sheet.main+xml"},
      {"/xl/worksheets/sheet9.xml", office + "spreadsheetml.worksheet+xml"}};
  for (const auto& [part, type] : typed)
    EXPECT_NE(types.find("<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>"), std::string::npos) << part;
  EXPECT_NE(types.find("<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"),
            std::string::npos);

  for (const std::string& member : members) {
    const std::string text = zipped(dir / "net.xlsx", member);
    CPLXMLNode* tree = CPLParseXMLString(text.c_str());
    EXPECT_NE(tree, nullptr) << member << " is not well-formed";
    if (tree) CPLDestroyXMLNode(tree);
  }
  for (const auto& [rels, folder] : {std::pair<std::string, std::string>{"_rels/.rels", ""}, {"xl/_rels/workbook.xml.rels", "xl/"}}) {
    const std::string text = zipped(dir / "net.xlsx", rels);
    int targets = 0;
    for (std::size_t at = text.find("Target=\""); at != std::string::npos; at = text.find("Target=\"", at + 1), ++targets) {
      const std::size_t from = at + 8;
      const std::string target = folder + text.substr(from, text.find('"', from) - from);
      EXPECT_TRUE(std::binary_search(members.begin(), members.end(), target)) << rels << ": " << target;
    }
    EXPECT_EQ(targets, rels == "_rels/.rels" ? 3 : 11) << rels;
  }
}

// The zip's own record of each member (its central directory): name, CRC-32
// and size before deflating, as Excel checks them on opening.
struct ZipEntry {
  std::string name;
  std::uint32_t crc = 0, size = 0;
  std::uint16_t method = 0;
};
std::vector<ZipEntry> central_directory(const std::string& zip) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(static_cast<unsigned char>(zip.at(at)) | static_cast<unsigned char>(zip.at(at + 1)) << 8); };
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16); };
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return {};
  std::vector<ZipEntry> entries;
  std::size_t at = u32(end + 16);
  for (std::uint16_t i = 0; i < u16(end + 10); ++i) {
    if (zip.compare(at, 4, std::string("PK\x01\x02", 4)) != 0) break;
    entries.push_back({zip.substr(at + 46, u16(at + 28)), u32(at + 16), u32(at + 24), u16(at + 10)});
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return entries;
}

// Every member of the zip is deflated, and its recorded CRC-32 and size are
// those of what it holds (a reader that skips the check, as GDAL's does,
// would not see a wrong one; Excel calls such a file damaged).
TEST(Workbook, EveryPartsRecordedChecksumAndSizeAreItsContents) {
  testkit::ScratchDir dir;
  // a town whose larger sheets take several pieces of the deflate
  ndtest::write_city(dir / "city", 20000, 7);
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, dir / "city");
  netdesk::calc::export_workbook(db, dir / "town.xlsx");
  const std::vector<ZipEntry> entries = central_directory(dir.read("town.xlsx"));
  ASSERT_EQ(entries.size(), 15u);
  for (const ZipEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const std::string text = zipped(dir / "town.xlsx", entry.name);
    EXPECT_EQ(entry.method, 8);
    EXPECT_EQ(entry.size, text.size());
    EXPECT_EQ(entry.crc, crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
  }
}

// The cell of the sheet's second row in column `letter`, as the sheet's XML
// holds it ("" when there is none).
std::string cell_xml(const std::string& sheet, const std::string& letter) {
  const std::size_t at = sheet.find("<c r=\"" + letter + "2\"");
  if (at == std::string::npos) return "";
  return sheet.substr(at, sheet.find("</c>", at) + 4 - at);
}

// A number is written as its CSV column writes it: a fixed column's value
// at its decimals, any other in the shortest digits that read back to it;
// what Excel cannot hold (NaN, infinity) is an empty cell. Texts keep their
// XML characters, their spaces at either end, and a control character as
// _xHHHH_.
TEST(Workbook, CellsAreWrittenAsTheirCsvColumnsWriteThem) {
  using netdesk::workbook::Shown;
  struct Case {
    netdesk::workbook::Cell value;
    Shown shown;
    std::string xml;  // of the cell, after its reference
    std::string read;  // the text read back through GDAL; empty: none
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {0.1 + 0.2, {Shown::Fixed, 3}, " s=\"2\"><v>0.3</v>", "0.3"},
      {12.345000000000001, {Shown::Fixed, 3}, " s=\"2\"><v>12.345</v>", "12.345"},
      {1234.5678, {Shown::Fixed, 0}, " s=\"3\"><v>1235</v>", "1235"},
      {-0.0004, {Shown::Fixed, 3}, " s=\"2\"><v>0</v>", "0"},
      {2.0, {Shown::Fixed, 3}, " s=\"2\"><v>2</v>", "2"},
      {0.1 + 0.2, {Shown::General}, "><v>0.30000000000000004</v>", "0.30000000000000004"},
      {1.43e-05, {Shown::General}, "><v>1.43e-05</v>", "1.43e-05"},
      {1e15, {Shown::Integer}, "><v>1000000000000000</v>", "1000000000000000"},
      {-7.0, {Shown::Integer}, "><v>-7</v>", "-7"},
      {nan, {Shown::Fixed, 3}, "", ""},
      {inf, {Shown::General}, "", ""},
      {std::string("a < b & \"c\" > d"), {Shown::Text}, " t=\"inlineStr\"><is><t>a &lt; b &amp; &quot;c&quot; &gt; d</t></is>",
       "a < b & \"c\" > d"},
      {std::string("  ГРП-1 "), {Shown::Text}, " t=\"inlineStr\"><is><t xml:space=\"preserve\">  ГРП-1 </t></is>", "  ГРП-1 "},
      {std::string("a\x01z"), {Shown::Text}, " t=\"inlineStr\"><is><t>a_x0001_z</t></is>", ""},
  };
  netdesk::workbook::Sheet sheet{"cells", {}, {{}}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    sheet.columns.push_back({"c" + std::to_string(i), cases[i].shown});
    sheet.rows[0].push_back(cases[i].value);
  }
  testkit::ScratchDir dir;
  netdesk::workbook::write(dir / "cells.xlsx", {sheet});
  const std::string xml = zipped(dir / "cells.xlsx", "xl/worksheets/sheet1.xml");
  const auto book = netdesk::sheets::read(dir / "cells.xlsx");
  ASSERT_EQ(book.at(0).rows.size(), 2u);
  const std::vector<std::string>& read = book[0].rows[1].fields;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    SCOPED_TRACE("column " + letter);
    const std::string cell = cell_xml(xml, letter);
    EXPECT_EQ(cell, cases[i].xml.empty() ? "" : "<c r=\"" + letter + "2\"" + cases[i].xml + "</c>");
    if (!cases[i].read.empty()) {
      ASSERT_LT(i, read.size());
      if (std::holds_alternative<double>(cases[i].value)) EXPECT_EQ(std::strtod(read[i].c_str(), nullptr), std::strtod(cases[i].read.c_str(), nullptr));
      else EXPECT_EQ(read[i], cases[i].read);
    } else if (i < read.size() && cases[i].xml.empty()) {
      EXPECT_EQ(read[i], "");
    }
  }
}

// A sheet far larger than one piece of the deflate (megabytes of XML),
// beside small ones, reads back cell for cell: the pieces join into one
// stream, and the sheets made on several threads land in their own parts.
TEST(Workbook, ALargeSheetBesideSmallOnesReadsBackCellForCell) {
  using netdesk::workbook::Shown;
  std::vector<netdesk::workbook::Sheet> sheets;
  for (int s = 0; s < 5; ++s) {
    netdesk::workbook::Sheet& sheet = sheets.emplace_back();
    sheet.name = "sheet" + std::to_string(s);
    sheet.columns = {{"Номер", {Shown::Integer}}, {"Значение", {Shown::Fixed, 4}}, {"Текст", {Shown::Text}}};
    const int rows = s == 2 ? 60000 : 10 + s;
    for (int r = 0; r < rows; ++r)
      sheet.rows.push_back({static_cast<double>(r + s), std::sin(r * 0.37 + s) * 1000, std::string("узел ") + std::to_string(r * 7 + s)});
  }
  testkit::ScratchDir dir;
  netdesk::workbook::write(dir / "big.xlsx", sheets);
  const auto book = netdesk::sheets::read(dir / "big.xlsx");
  ASSERT_EQ(book.size(), sheets.size());
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    SCOPED_TRACE(sheets[s].name);
    EXPECT_EQ(book[s].name, sheets[s].name);
    ASSERT_EQ(book[s].rows.size(), sheets[s].rows.size() + 1);
    for (std::size_t r = 0; r < sheets[s].rows.size(); ++r) {
      const auto& want = sheets[s].rows[r];
      const auto& got = book[s].rows[r + 1].fields;
      ASSERT_EQ(got.size(), 3u) << "row " << r + 2;
      ASSERT_EQ(std::strtod(got[0].c_str(), nullptr), std::get<double>(want[0])) << "row " << r + 2;
      ASSERT_EQ(netdesk::calc::result_number(std::strtod(got[1].c_str(), nullptr), 4),
                netdesk::calc::result_number(std::get<double>(want[1]), 4)) << "row " << r + 2;
      ASSERT_EQ(got[2], std::get<std::string>(want[2])) << "row " << r + 2;
    }
  }
}

#else

TEST(Workbook, WithoutGdalAWorkbookIsRefusedSayingWhatIsMissing) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  netdesk::workbook::write(dir / "net.xlsx", netdesk::input_sheets(db));
  try {
    netdesk::import_workbook(db, dir / "net.xlsx");
    ADD_FAILURE() << "imported";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("без библиотеки GDAL"), std::string::npos) << refusal.what();
  }
}

#endif

// The workbook replaces its file only when whole: nothing is left beside it,
// a symlink standing in its place is replaced and not followed, and a folder
// in its place is refused with the file named.
TEST(Workbook, TheFileIsReplacedWholeAndNeverThroughASymlink) {
  testkit::ScratchDir dir;
  Database db = Database::create(dir / "a.db");
  netdesk::import_folder(db, ndtest::sample_csv());
  dir.write("outside.txt", "keep");
  fs::create_symlink(dir / "outside.txt", dir / "net.xlsx");
  netdesk::workbook::write(dir / "net.xlsx", netdesk::input_sheets(db));
  EXPECT_FALSE(fs::is_symlink(dir / "net.xlsx"));
  EXPECT_EQ(dir.read("outside.txt"), "keep");
  EXPECT_EQ(dir.read("net.xlsx").substr(0, 2), "PK");
  fs::create_directory(dir / "folder.xlsx");
  try {
    netdesk::workbook::write(dir / "folder.xlsx", netdesk::input_sheets(db));
    ADD_FAILURE() << "written";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("folder.xlsx: на этом месте папка"), std::string::npos) << refusal.what();
  }
  // more rows than an Excel sheet holds: refused by the sheet's name, and nothing written
  netdesk::workbook::Sheet big{"nodes", {{"Номер узла", {netdesk::workbook::Shown::Integer}}}, {}};
  big.rows.assign(1048576, {1.0});
  try {
    netdesk::workbook::write(dir / "big.xlsx", {big});
    ADD_FAILURE() << "written";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("на листе «nodes» 1048576 записей, а лист Excel вмещает 1048575"),
              std::string::npos) << refusal.what();
  }
  EXPECT_FALSE(dir.exists("big.xlsx"));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find("netdesk-new"), std::string::npos) << entry.path();
}

// What Excel cannot open is refused before the file is touched: a sheet's
// name against Excel's rule or twice in one workbook (either case), a cell's
// text past 32767 characters, each named.
TEST(Workbook, WhatExcelCannotOpenIsRefusedNamingTheSheet) {
  using netdesk::workbook::Sheet;
  using netdesk::workbook::Shown;
  const Sheet plain{"nodes", {{"Номер узла", {Shown::Integer}}}, {{1.0}}};
  auto named = [&](std::string name) {
    Sheet sheet = plain;
    sheet.name = std::move(name);
    return sheet;
  };
  Sheet long_text{"notes", {{"Что", {Shown::Text}}}, {{std::string("a")}, {std::string(32768, 'x')}}};
  const struct {
    std::vector<Sheet> sheets;
    std::string message;
  } cases[] = {
      {{named("")}, "Лист «» книги"},
      {{named("a/b")}, "Лист «a/b» книги"},
      {{named("узлы[1]")}, "Лист «узлы[1]» книги"},
      {{named("'узлы")}, "Лист «'узлы» книги"},
      {{named(std::string(32, 'n'))}, "Лист «" + std::string(32, 'n') + "» книги"},
      {{plain, named("Nodes")}, "Лист «Nodes» книги"},
      {{plain, long_text}, "на листе «notes» в строке 3 текст ячейки длиннее 32767 знаков"},
  };
  testkit::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      netdesk::workbook::write(dir / "bad.xlsx", c.sheets);
      ADD_FAILURE() << "written";
    } catch (const Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos) << refusal.what();
      EXPECT_NE(std::string(refusal.what()).find("bad.xlsx"), std::string::npos) << refusal.what();
    }
    EXPECT_FALSE(dir.exists("bad.xlsx"));
  }
  // 31 characters, of two bytes each, is a name Excel takes
  std::string longest;
  for (int i = 0; i < 31; ++i) longest += "ж";
  netdesk::workbook::write(dir / "long.xlsx", {named(longest)});
  EXPECT_TRUE(dir.exists("long.xlsx"));
}

}  // namespace
