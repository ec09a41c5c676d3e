// The printf-style writes of the work files: "%W.Pf" and "%Wd", right-aligned,
// a text longer than its width taking more columns. Independent of the locale.
#pragma once

#include <string>

namespace dosrt {

std::string format_fixed(double value, int width, int precision);
std::string format_int(long value, int width);

}  // namespace dosrt
