// A workbook of tables: one sheet per table, a header row over rows of
// numbers and texts, written as an Excel .xlsx file. The exports write the
// network's tables through it, and a screen can give the selection it shows
// as a workbook through the same call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace netdesk::workbook {

// How a column's numbers are written and shown, as its CSV column writes
// them: a Fixed column's cells hold the value rounded to its decimals (what
// the CSV file says), any other the shortest digits that read back to the
// same double.
struct Shown {
  enum Kind { Text, Integer, General, Fixed } kind = Text;
  int decimals = 0;  // Fixed: the digits after the decimal mark ("0.000"), 0 to 20
};

struct SheetColumn {
  std::string header;  // "Длина, м"
  Shown shown;
};

// An empty cell, a number or a text.
using Cell = std::variant<std::monostate, double, std::string>;

struct Sheet {
  std::string name;  // "sections": at most 31 characters, none of []:*?/\ (Excel's rule)
  std::vector<SheetColumn> columns;
  std::vector<std::vector<Cell>> rows;  // each as wide as `columns`
};

// The workbook, replacing `file` once it is whole on disk (files::replace_by):
// the header row frozen and bold, an autofilter over each sheet, each column
// as wide as its longest text; texts inline, an empty text or a number Excel
// cannot hold (NaN, infinity) an empty cell. Refused before anything is
// written, naming the sheet: more rows than Excel holds (1,048,575 under the
// header), a name Excel does not take (1 to 31 characters, none of
// []:*?/\, no apostrophe at either end, no two alike in either case); a
// cell's text over 32,767 characters is refused naming its sheet and row.
// The sheets are written on as many threads as there are cores.
void write(const std::filesystem::path& file, const std::vector<Sheet>& sheets);

}  // namespace netdesk::workbook
