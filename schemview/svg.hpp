// The SVG writer of the canvas: one self-contained UTF-8 document a sheet, in
// user units of one millimetre, the type named DejaVu Sans.
//
// Elements carry classes for tools that read the picture back:
//   line.section.dnN         a section of nominal diameter class N
//   polygon.arrow            the flow direction of a section
//   g.node.qK / g.node.q0    a node whose label stands in quadrant K, or
//   (.junction .source .consumer, .leader .overpipe .unplaced)
//                            elsewhere; it holds its symbol, a text.label with
//                            tspan.number and tspan.pressure, a text.remark,
//                            and a line.leader when the label moved away
//   g.legend, g.titleblock, g.keymap, text.neighbour
#pragma once

#include <string>
#include <string_view>

#include "canvas.hpp"

namespace schemview {

// Text made safe as XML character data and attribute values: & < > " ' escaped,
// control characters that XML does not allow replaced by '?'.
std::string xml_text(std::string_view utf8);

class SvgCanvas final : public Canvas {
 public:
  void begin_page(double width, double height, std::string_view title) override;
  void end_page() override;
  void begin_group(std::string_view cls, std::string_view title, const Box* clip) override;
  void end_group() override;
  void line(Point a, Point b, const Pen& pen, std::string_view cls) override;
  void rect(const Box& box, std::optional<Rgb> fill, std::optional<Pen> stroke, std::string_view cls) override;
  void circle(Point centre, double radius, std::optional<Rgb> fill, std::optional<Pen> stroke) override;
  void polygon(const std::vector<Point>& points, Rgb fill, std::string_view cls) override;
  void text(Point at, const std::vector<TextRun>& runs, std::string_view cls, bool halo, double degrees) override;

  // The document of the page just ended.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  int clips_ = 0;
};

// The SVG document of sheet `page` (from 0) of a plan.
std::string render_svg(const Plan& plan, std::size_t page);

}  // namespace schemview
