// The reference model of a decimal real's text, shared by the targets that
// check the conversions: sign, digits, an optional point and digits (at least
// one digit in all), and an exponent only when digits follow its letter and sign.
#pragma once

#include <cstddef>
#include <string_view>

namespace fuzzkit {

// Where the decimal real that begins at t[i] ends; i itself when there is none.
std::size_t decimal_end(std::string_view t, std::size_t i);

}  // namespace fuzzkit
