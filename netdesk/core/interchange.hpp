// The CSV folder of a network: one file per table (general.csv, pipes.csv,
// ...), read into the database in one transaction and written back from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk {

struct ImportedFile {
  std::string file;       // "nodes.csv"
  std::int64_t rows = 0;
};

struct ImportSummary {
  std::vector<ImportedFile> files;   // the tables replaced, in the order of tables()
  std::vector<std::string> ignored;  // *.csv files of the folder that are no table's
};

// Replaces every table whose file the folder holds by the file's rows; the
// other tables stay as they are. Any bad row refuses the whole import, with
// one "FILE:LINE: COLUMN: what is wrong" line per problem in Refusal::errors
// (column empty) and all of them in what(); the database is then unchanged.
// The import is one step of the history, named `what` ("импорт папки
// FOLDER" when empty).
ImportSummary import_folder(Database& db, const std::filesystem::path& folder, const std::string& what = {});

// Writes all seven files into the folder (made when missing), each replaced
// whole; returns their names. Rows in record-number order, columns in the
// table's order, numbers in their shortest exact form: exporting what was
// imported from an export gives the same bytes.
std::vector<std::string> export_folder(const Database& db, const std::filesystem::path& folder);

}  // namespace netdesk
