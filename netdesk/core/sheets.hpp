// The sheets of a spreadsheet file (.xlsx, .ods) read as rows of texts, as
// a CSV file's rows are, so that the import takes them by the same rules.
// Read through GDAL's XLSX and ODS drivers where netdesk is built with GDAL;
// elsewhere reading a workbook is refused, saying what the build lacks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/csv.hpp"

namespace netdesk::sheets {

struct SheetRows {
  std::string name;            // the sheet's name as the file holds it
  std::vector<csv::Row> rows;  // every row with a cell, `line` its row number from 1
};

// Whether `file` is named as a workbook netdesk reads: ".xlsx" or ".ods", any case.
bool is_workbook(const std::filesystem::path& file);

// Every sheet, in the file's order. A cell holds its text, or its number in
// the shortest digits that read back to the number the file stores. Throws
// Refusal naming the file when it cannot be read (in Russian: GDAL's English
// words are not passed on).
std::vector<SheetRows> read(const std::filesystem::path& file);

}  // namespace netdesk::sheets
