// The legend of a sheet, and how the band at the foot of the frame is shared
// between the legend, the key map of an atlas and the title block.
#pragma once

#include <optional>
#include <vector>

#include "canvas.hpp"
#include "layout.hpp"
#include "titleblock.hpp"

namespace schemview {

inline constexpr double kKeyMapWidth = 60;
inline constexpr double kLegendRowHeight = 42;  // the legend's own row above the block, where it cannot stand beside it

// The height of the band for what a plan draws (its classes, roles and
// colours; the labels need not be placed yet).
double band_height(const Plan& plan, const SheetFormat& format, bool key_map);

struct BandBoxes {
  Box title_block;
  std::optional<Box> key_map;
  Box legend;
  Box furniture;  // the north arrow and the scale bar
  std::vector<Box> all() const;  // what the band covers of the sheet
};
// The block is the full one on the first sheet, the short one on the others.
BandBoxes band_boxes(const Plan& plan, std::size_t page);

void draw_legend(const Plan& plan, const Box& where, Canvas& canvas);

}  // namespace schemview
