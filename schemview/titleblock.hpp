// The title block in the band's right corner, in Russian: the drawing and the
// network's name, scale, sheet n of m, counts, date, and the units of every
// number on the sheet; and the key map of an atlas's sheets.
#pragma once

#include "canvas.hpp"
#include "layout.hpp"

namespace schemview {

void draw_title_block(const Plan& plan, std::size_t page, const Box& where, Canvas& canvas);
void draw_key_map(const Plan& plan, std::size_t page, const Box& where, Canvas& canvas);

// The text cut to `width` with an ellipsis when it is wider.
std::string fitted(std::string_view utf8, double size, bool bold, double width);

}  // namespace schemview
