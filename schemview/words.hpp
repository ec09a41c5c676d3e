// Russian numerals: the form of a noun after a count.
#pragma once

#include <string>
#include <string_view>

namespace schemview {

// "1 узел", "3 узла", "11 узлов": the count and the noun in the form it takes.
std::string plural(long n, std::string_view one, std::string_view few, std::string_view many);

}  // namespace schemview
