// Russian message texts with numbers in them, made in one place.
#pragma once

#include <cstdint>
#include <string>

namespace gascalc {

// printf-style formatting into a string (the texts are UTF-8). On Windows the
// C++ runtime formats through mingw-w64's C99 printf, not the system's, so the
// checks are those of the GNU formats (%zu among them).
#ifdef __MINGW32__
#define GASCALC_PRINTF_FORMAT gnu_printf
#else
#define GASCALC_PRINTF_FORMAT printf
#endif
std::string text(const char* format, ...) __attribute__((format(GASCALC_PRINTF_FORMAT, 1, 2)));

}  // namespace gascalc
