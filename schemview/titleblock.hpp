// The main inscription of the sheets, in Russian: on the first sheet of a
// drawing the full form (185 x 55 mm: the change columns, the signature table,
// the designation, the object, the network, the drawing's name with its scale,
// the stage, sheet and sheets, the organisation), on every following sheet of an
// atlas the short one (185 x 15 mm: the change columns, the designation, the
// sheet); "Формат" under the frame; and the key map of an atlas's sheets. All
// text is at least 2.5 mm high.
#pragma once

#include "canvas.hpp"
#include "layout.hpp"

namespace schemview {

inline constexpr double kTitleBlockWidth = 185, kForm3Height = 55, kForm2aHeight = 15;

// Where the block of the first sheet (or of a following one) stands: the frame's bottom right corner.
Box title_block_box(const Box& frame, bool first);

void draw_title_block(const Plan& plan, std::size_t page, const Box& where, Canvas& canvas);
void draw_format(const Plan& plan, Canvas& canvas);
void draw_key_map(const Plan& plan, std::size_t page, const Box& where, Canvas& canvas);

// The text cut to `width` with an ellipsis when it is wider.
std::string fitted(std::string_view utf8, double size, bool bold, double width);

}  // namespace schemview
