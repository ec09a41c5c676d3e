// What a sheet is drawn onto: the SVG writer and the cairo surfaces (PDF, PNG)
// take the same calls, so that every sheet is composed once (draw.hpp). Units
// are millimetres on the sheet, y down; texts are placed by the left end of
// their baseline, their widths measured by metrics.hpp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.hpp"
#include "layout.hpp"

namespace schemview {

struct Pen {
  Rgb colour;
  double width = 0.25;
  bool round = true;  // caps
  double dash = 0;    // a dash-dotted line of dashes this long, mm; 0 for a solid one
};

struct TextRun {
  std::string text;  // UTF-8
  double size = 2.5;
  bool bold = false;
  Rgb colour;
  std::string cls;   // for readers of the SVG
  double dx = 0;     // space before the run
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void begin_page(double width, double height, std::string_view title) = 0;
  virtual void end_page() = 0;
  // A group of marks, clipped to `clip` when given.
  virtual void begin_group(std::string_view cls, std::string_view title = {}, const Box* clip = nullptr) = 0;
  virtual void end_group() = 0;
  virtual void line(Point a, Point b, const Pen& pen, std::string_view cls = {}) = 0;
  virtual void rect(const Box& box, std::optional<Rgb> fill, std::optional<Pen> stroke, std::string_view cls = {}) = 0;
  virtual void circle(Point centre, double radius, std::optional<Rgb> fill, std::optional<Pen> stroke) = 0;
  virtual void polygon(const std::vector<Point>& points, Rgb fill, std::string_view cls = {}) = 0;
  // The runs one after the other along one baseline from `at`, turned by
  // `degrees` counterclockwise about it; `halo` draws a white edge around them.
  virtual void text(Point at, const std::vector<TextRun>& runs, std::string_view cls, bool halo,
                    double degrees = 0) = 0;
  // Marks that are the same on every page of a document (the key map's
  // network), drawn by `draw` within `bounds`: a PDF records them once and
  // shows the recording on every page; the others simply draw them.
  virtual void same_on_every_page(std::string_view key, const Box& bounds, const std::function<void(Canvas&)>& draw) {
    (void)key;
    (void)bounds;
    draw(*this);
  }
};

inline constexpr Rgb kInk{0x1a, 0x1a, 0x1a};
inline constexpr Rgb kWhite{0xff, 0xff, 0xff};
inline constexpr Rgb kPressureInk{0xa8, 0x32, 0x2d};
inline constexpr Rgb kGrey{0x90, 0x90, 0x90};

}  // namespace schemview
