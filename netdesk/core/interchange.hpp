// The CSV folder of a network: one file per table (general.csv, pipes.csv,
// ...), read into the database in one transaction and written back from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/csv.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/workbook.hpp"

namespace netdesk {

// A test seam, passed in as dosrt's fault plan is: an import told to die
// after some rows written kills its own process (SIGKILL) there, inside its
// transaction, so that tests see what the next open finds.
struct ImportFaults {
  long kill_after_rows = 0;  // 0: never
  // The benchmark's seam: the import without its step in the history, to
  // measure what the history costs beside the same import with it.
  bool no_history = false;
  // The page cache cut to a few pages, so that the import's pages reach the
  // file (and its journal) long before the commit: a kill then finds them there.
  bool small_cache = false;
};

struct ImportOptions {
  std::optional<csv::Encoding> encoding;  // found from each file when not given
  ImportFaults faults;
  std::string what;  // the import's step in the history; empty: "импорт папки FOLDER"
  // Written into the file in place (sql::JournalInPlace) when no other
  // connection has it open: the command line's import. A server's import
  // keeps the write-ahead log, so that its screens read on beside it.
  bool in_place = false;
};

struct ImportedFile {
  std::string file;       // "nodes.csv"
  std::int64_t rows = 0;
  char separator = ',';
  csv::Encoding encoding = csv::Encoding::Utf8;
  bool bom = false;
  bool decimal_point = false;  // a number with a fraction marked by a point was read
  bool decimal_comma = false;  // ... by a comma
  bool sheet = false;          // a workbook's sheet: `file` is "town.xlsx, лист nodes"
};

// "sections.csv: разделитель «;», Windows-1251, десятичная запятая, 119 записей":
// what the import found in the file.
std::string describe(const ImportedFile& file);

struct ImportSummary {
  std::vector<ImportedFile> files;   // the tables replaced, in the order of tables()
  std::vector<std::string> ignored;  // *.csv files of the folder (sheets of the workbook) that are no table's
};

// Replaces every table whose file the folder holds by the file's rows; the
// other tables stay as they are. Any bad row refuses the whole import, with
// one "FILE:LINE: COLUMN: what is wrong" line per problem in Refusal::errors
// (column empty) and all of them in what(); the database is then unchanged.
// Each file's separator and encoding are found as csv::find_separator() and
// csv::decode() say; a header names columns as find_column_by_header() does.
// The import is one step of the history, named options.what ("импорт папки
// FOLDER" when empty).
ImportSummary import_folder(Database& db, const std::filesystem::path& folder, const ImportOptions& options = {});

// The same from a workbook (.xlsx, .ods; sheets::read()): a sheet per table,
// named as the table ("nodes", any case, the sheets in any order), its
// first row the header. The rows are taken by the CSV files' rules (a
// decimal point or comma), each problem named "town.xlsx, лист nodes, строка 3: ...".
ImportSummary import_workbook(Database& db, const std::filesystem::path& file, const ImportOptions& options = {});

// The seven tables as a workbook's sheets (workbook::write()), named as the
// tables, their columns in the CSV files' order, headed by the screens'
// labels with units ("Длина, м"), which import_workbook() reads back.
std::vector<workbook::Sheet> input_sheets(const Database& db);
// A column's header there: "Длина, м", "Тип трубы".
std::string header_of(const Column& column);

// Writes all seven files into the folder (made when missing), each replaced
// whole; returns their names. Rows in record-number order, columns in the
// table's order, numbers in their shortest exact form: exporting what was
// imported from an export gives the same bytes.
//
// `excel`: the files as Russian Excel opens them by a double click, separated
// by «;», numbers with a decimal comma, UTF-8 with a byte-order mark (which
// Excel needs to tell UTF-8); import reads them back to the same values.
struct ExportOptions {
  bool excel = false;
};
std::vector<std::string> export_folder(const Database& db, const std::filesystem::path& folder,
                                       const ExportOptions& options = {});

}  // namespace netdesk
