// The CSV dataset of a city: UTF-8, comma-separated, one header row, a field
// quoted (RFC 4180) only where it holds a comma, a quote or a line end,
// numbers with a decimal point whatever the locale, each row ended by LF.
#pragma once

#include <string>
#include <vector>

#include "netgen/city.hpp"

namespace netgen {

struct CsvFile {
  std::string name;  // "general.csv", ...
  std::string text;
};

// general, pipes, districts, nodes, sections, sources, consumers, in this
// order. Throws std::invalid_argument for a city whose nodes do not fit the
// work files' numbers (workfile_limit_error).
std::vector<CsvFile> city_csv(const City& city);

// One field as it goes into a row.
std::string csv_field(std::string_view text);

}  // namespace netgen
