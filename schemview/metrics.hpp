// The advance widths of the sheet's type, DejaVu Sans and DejaVu Sans Bold,
// which both the SVG (by name) and the PDF and PNG output (through cairo) use:
// the label engine reserves exactly the room the text takes.
#pragma once

#include <string_view>

namespace schemview {

// Of the type size: the height of digits and capitals above the baseline, and
// the depth of the descenders of lower-case letters below it.
inline constexpr double kCapHeight = 0.76;
inline constexpr double kDescent = 0.24;

// The advance of a UTF-8 text at `size` millimetres.
double text_width(std::string_view utf8, double size, bool bold);

}  // namespace schemview
