// Sheets of paper and the scale: the A-series sizes, the frame with its
// binding margin, the band at the foot of the frame for the legend and the
// title block, the plot inside; the standard scales; and an atlas of tiles
// that share an overlap, each knowing its neighbours.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.hpp"

namespace schemview {

enum class Paper { A4, A3, A2, A1, A0 };

struct SheetFormat {
  Paper paper = Paper::A3;
  bool landscape = true;
  double width() const;   // mm
  double height() const;  // mm
  std::string name() const;  // "A3"
};

std::optional<Paper> paper_named(std::string_view name);

// "1:2000" and "2000" give 2000; nullopt for anything else, 0 and negatives.
std::optional<long> scale_named(std::string_view text);

// The frame (20 mm to the left for binding, 5 mm elsewhere), the band at its
// foot and the plot, in mm on the sheet.
struct SheetGeometry {
  SheetFormat format;
  Box frame, band, plot;
  // The frame's inside but the inset, band included: a single sheet's plot,
  // which the band's boxes cover where the network leaves them room.
  Box full_plot;
};

// `band_height` is what the legend and title block need.
SheetGeometry sheet_geometry(const SheetFormat& format, double band_height);

// The smallest scale denominator of the series 1, 2, 2.5, 5 times a power of
// ten that is at least `n`.
long standard_scale_at_least(double n);
// The next larger scale (smaller denominator) of the series; 1 stays 1.
long next_larger_scale(long n);

// One sheet of an atlas: the window of the plane (mm at the scale, y down)
// that its plot shows.
struct Tile {
  int number = 0;  // from 1, row by row from the top left
  int row = 0, col = 0;
  Box window;
  // The numbers of the sheets beyond each edge, 0 where there is none.
  int left = 0, right = 0, above = 0, below = 0;
};

inline constexpr double kTileOverlap = 20;  // mm of the plane that two neighbours both show

// The tiles that cover `content` (a box of the plane) with plots of
// `plot_width` x `plot_height` and the overlap, dropping those that `wanted`
// says show nothing. The tiles' windows together span exactly the grid.
template <typename Wanted>
std::vector<Tile> tile(const Box& content, double plot_width, double plot_height, Wanted wanted);

// ---- template ---------------------------------------------------------------

int tile_count(double extent, double plot, double overlap);

template <typename Wanted>
std::vector<Tile> tile(const Box& content, double pw, double ph, Wanted wanted) {
  const int cols = tile_count(content.width(), pw, kTileOverlap);
  const int rows = tile_count(content.height(), ph, kTileOverlap);
  // The grid centred on the content.
  const double gw = cols * pw - (cols - 1) * kTileOverlap, gh = rows * ph - (rows - 1) * kTileOverlap;
  const double x0 = content.centre().x - gw / 2, y0 = content.centre().y - gh / 2;
  std::vector<std::vector<int>> number(static_cast<std::size_t>(rows), std::vector<int>(static_cast<std::size_t>(cols), 0));
  std::vector<Tile> tiles;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const double x = x0 + c * (pw - kTileOverlap), y = y0 + r * (ph - kTileOverlap);
      const Box window{x, y, x + pw, y + ph};
      if (!wanted(window)) continue;
      Tile t;
      t.number = static_cast<int>(tiles.size()) + 1;
      t.row = r;
      t.col = c;
      t.window = window;
      number[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = t.number;
      tiles.push_back(t);
    }
  const auto at = [&](int r, int c) {
    return r < 0 || c < 0 || r >= rows || c >= cols ? 0 : number[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  };
  for (Tile& t : tiles) {
    t.left = at(t.row, t.col - 1);
    t.right = at(t.row, t.col + 1);
    t.above = at(t.row - 1, t.col);
    t.below = at(t.row + 1, t.col);
  }
  return tiles;
}

}  // namespace schemview
