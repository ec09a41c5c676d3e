// One sheet of a plan composed onto a canvas: the frame, the plot with its
// window of the plane (pipes, arrows, symbols, labels and leaders), the
// neighbours' numbers at its edges, and the band with the legend, the title
// block and, on the first sheet of an atlas, the key map.
#pragma once

#include <cstddef>

#include "canvas.hpp"
#include "layout.hpp"

namespace schemview {

void draw_sheet(const Plan& plan, std::size_t page, Canvas& canvas);

// The sheet's title, for the document's metadata.
std::string sheet_title(const Plan& plan, std::size_t page);

}  // namespace schemview
