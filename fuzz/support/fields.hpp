// A plain model of the fields of a report line: field k begins after the k-th
// comma, commas counted from the second character on, quotes or not; a field
// that opens with a single quote runs to the next quote, without both; any
// other field to the next comma or to the end of the line. A line with fewer
// commas gives the empty text; an unclosed quote runs to the end of the line.
#pragma once

#include <string_view>

namespace fuzzkit {

std::string_view field_of(std::string_view line, int n);

}  // namespace fuzzkit
