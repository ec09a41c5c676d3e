// The SVG text of a laid-out schematic: one self-contained UTF-8 document for
// an A3 landscape sheet (420 x 297 mm, user units of one millimetre).
//
// Elements carry classes for tools that read the picture back:
//   line.section.dnN      a section of nominal diameter class N
//   g.node.qK / g.node.gap  a node whose label stands in quadrant K, or in the
//                         widest angle between its pipes; it holds a circle and
//                         a text.label with tspan.number and tspan.pressure
//   g.legend              the classes present, each a line.sample and a text
#pragma once

#include <string>
#include <string_view>

#include "layout.hpp"

namespace schemview {

// Text made safe as XML character data and attribute values: & < > " ' escaped,
// control characters that XML does not allow replaced by '?'.
std::string xml_text(std::string_view utf8);

std::string render_svg(const Layout& layout);

}  // namespace schemview
