// Russian message texts with numbers in them, made in one place.
#pragma once

#include <cstdint>
#include <string>

namespace gascalc {

// printf-style formatting into a string (the texts are UTF-8).
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gascalc
