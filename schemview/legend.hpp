// The legend of a sheet, and how the band at the foot of the frame is shared
// between the legend, the key map of an atlas and the title block.
#pragma once

#include <optional>

#include "canvas.hpp"
#include "layout.hpp"

namespace schemview {

inline constexpr double kTitleBlockWidth = 130, kTitleBlockHeight = 32;
inline constexpr double kKeyMapWidth = 50;

// The height of the band for what a plan draws (its classes, roles and
// colours; the labels need not be placed yet).
double band_height(const Plan& plan, const SheetFormat& format, bool key_map);

struct BandBoxes {
  Box title_block;
  std::optional<Box> key_map;
  Box legend;
};
BandBoxes band_boxes(const Plan& plan);

void draw_legend(const Plan& plan, const Box& where, Canvas& canvas);

}  // namespace schemview
