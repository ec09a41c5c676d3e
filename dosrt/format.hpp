// The printf-style writes of the work files: "%W.Pf" and "%Wd", right-aligned,
// a text longer than its width taking more columns. Independent of the locale.
#pragma once

#include <cstdint>
#include <string>

namespace dosrt {

std::string format_fixed(double value, int width, int precision);
std::string format_int(long value, int width);

// The quick forms of "%8.2f" and "%4d" that the fixed columns of the work
// files are written with, a million times a run: the characters at `out` are
// those format_fixed(value, 8, 2) and format_int(value, 4) make.
// "%8.2f" of a whole number above -10000: eight characters.
void put_fixed_8_2(char* out, std::int16_t value);
// "%8.2f" of a value that takes eight columns once rounded; false, nothing
// written, for any other.
bool put_fixed_8_2(char* out, float value);
// "%4d" of 0 to 9999: four characters.
void put_int_4(char* out, std::uint32_t value);

}  // namespace dosrt
