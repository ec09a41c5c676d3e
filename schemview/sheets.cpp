/*
 * Turns a paper size, an orientation and a band height into millimetre boxes, and picks scale
 * denominators from a fixed series. The two name parsers return nullopt for text they do not know.
 * tile_count gives the tile template in the header its rows and columns. Nothing here keeps state.
 */
#include "sheets.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace schemview {

namespace {

// Portrait width and height of A4 to A0, mm.
constexpr std::array<std::array<double, 2>, 5> kSizes = {{{210, 297}, {297, 420}, {420, 594}, {594, 841}, {841, 1189}}};
// Same order as Paper and kSizes, since the enum's value indexes both arrays.
constexpr std::array<std::string_view, 5> kNames = {"A4", "A3", "A2", "A1", "A0"};

constexpr double kBinding = 20, kEdge = 5;  // frame margins
constexpr double kPlotInset = 7;            // room inside the frame for the neighbours' names

}  // namespace

double SheetFormat::width() const {
  const auto& s = kSizes[static_cast<std::size_t>(paper)];
  return landscape ? s[1] : s[0];
}
double SheetFormat::height() const {
  const auto& s = kSizes[static_cast<std::size_t>(paper)];
  return landscape ? s[0] : s[1];
}
std::string SheetFormat::name() const { return std::string(kNames[static_cast<std::size_t>(paper)]); }

std::optional<Paper> paper_named(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i] || (name.size() == 2 && name[0] == 'a' && name[1] == kNames[i][1]))
      return static_cast<Paper>(i);
  return std::nullopt;
}

std::optional<long> scale_named(std::string_view text) {
  if (text.starts_with("1:")) text.remove_prefix(2);
  long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Overflow sets ec, and the end check refuses trailing text such as "2000x".
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return std::nullopt;
  return n;
}

SheetGeometry sheet_geometry(const SheetFormat& format, double band_height) {
  SheetGeometry g;
  g.format = format;
  g.frame = {kBinding, kEdge, format.width() - kEdge, format.height() - kEdge};
  g.band = {g.frame.left, g.frame.bottom - band_height, g.frame.right, g.frame.bottom};
  // With landscape A3 and a band of 55, the frame is 20, 5, 415, 292 and the plot 27, 12, 408,
  // 230.
  g.plot = {g.frame.left + kPlotInset, g.frame.top + kPlotInset, g.frame.right - kPlotInset, g.band.top - kPlotInset};
  g.full_plot = {g.plot.left, g.plot.top, g.plot.right, g.frame.bottom - kPlotInset};
  return g;
}

long standard_scale_at_least(double n) {
  // Written as a negation so that NaN also gives 1.
  if (!(n > 1)) return 1;
  double power = 1;
  while (power * 10 < n) power *= 10;
  // For 2300 the power is 1000: 1000 and 2000 are too small, so 2500 is returned.
  for (;; power *= 10)
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
      if (m * power >= n) return std::lround(m * power);
}

long next_larger_scale(long n) {
  if (n <= 1) return 1;
  long best = 1;
  // Rounds as standard_scale_at_least does, so 2.5 counts as 3 in both.
  for (long power = 1; power < n; power *= 10)
    for (const double m : {1.0, 2.0, 2.5, 5.0})
      if (const long v = std::lround(m * static_cast<double>(power)); v < n) best = std::max(best, v);
  return best;
}

int tile_count(double extent, double plot, double overlap) {
  if (extent <= plot) return 1;
  // Each tile after the first adds only plot - overlap, so plot must exceed overlap: 1000 over
  // plots of 381 sharing 20 is 980 / 361, hence 3.
  return static_cast<int>(std::ceil((extent - overlap) / (plot - overlap)));
}

}  // namespace schemview
