#include "fields.hpp"

namespace fuzzkit {

std::string_view field_of(std::string_view line, int n) {
  std::size_t i = 1;  // the first column holds the keyword's quote and never counts
  for (int commas = 0; commas < n; ++i) {
    if (i >= line.size()) return {};
    if (line[i] == ',') ++commas;
  }
  // i is the first character of the field.
  std::size_t end = i;
  if (i < line.size() && line[i] == '\'') {
    ++i;
    end = i;
    while (end < line.size() && line[end] != '\'') ++end;
  } else {
    while (end < line.size() && line[end] != ',') ++end;
  }
  return line.substr(i, end - i);
}

}  // namespace fuzzkit
