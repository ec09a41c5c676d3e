// The map furniture of a sheet: the north arrow and the scale bar in metres,
// in a box of the band beside the legend (where they cover no part of the
// network), and the coordinate grid's crosses at round values of the drawing
// coordinates over the plot, with their figures between the plot and the frame.
// The work files' y axis is taken as north, one drawing unit as the plan's
// unit (PlanOptions::unit_metres).
#pragma once

#include "canvas.hpp"
#include "layout.hpp"

namespace schemview {

inline constexpr double kFurnitureWidth = 50;  // mm of the band

// The length of the scale bar in metres at 1:scale: 1, 2 or 5 times a power of
// ten, as long as fits `most_mm` on paper.
double scale_bar_metres(long scale, double most_mm);

// The step of the grid in drawing units: a round value that puts its lines
// 40 to 100 mm apart on paper.
double grid_step(long scale, double unit_metres);

// The scale bar at 1:`scale` (the overview's own, or the plan's).
void draw_furniture(const Plan& plan, long scale, const Box& where, Canvas& canvas);
void draw_grid(const Plan& plan, const Tile& tile, Canvas& canvas);

}  // namespace schemview
