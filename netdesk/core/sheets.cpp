/*
 * Judges by the last extension alone and never opens the file, so "a.xlsx.csv" is no workbook.
 */
#include "netdesk/core/sheets.hpp"

#include "dosrt/filename.hpp"

namespace netdesk::sheets {

bool is_workbook(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  return dosrt::equal_ignoring_case(extension, ".xlsx") || dosrt::equal_ignoring_case(extension, ".ods");
}

}  // namespace netdesk::sheets
