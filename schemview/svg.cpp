#include "svg.hpp"

#include <initializer_list>
#include <utility>

#include "dosrt/format.hpp"

namespace schemview {

namespace {

constexpr std::string_view kInk = "#1a1a1a";
constexpr std::string_view kPipe = "#2b4c7e";
constexpr std::string_view kPressure = "#a8322d";
constexpr double kHalo = 0.7;

std::string mm(double v) {
  std::string s = dosrt::format_fixed(v, 1, 2);
  if (s == "-0.00") s = "0.00";
  return s;
}

using Attrs = std::initializer_list<std::pair<std::string_view, std::string>>;

std::string tag(std::string_view name, Attrs attrs, bool empty) {
  std::string s;
  s.append("<").append(name);
  for (const auto& [k, v] : attrs) s.append(" ").append(k).append("=\"").append(xml_text(v)).append("\"");
  return s.append(empty ? "/>" : ">");
}
std::string element(std::string_view name, Attrs attrs, std::string_view content) {
  return tag(name, attrs, false) + std::string(content) + "</" + std::string(name) + ">";
}
std::string empty(std::string_view name, Attrs attrs) { return tag(name, attrs, true); }

std::string_view anchor_name(Anchor a) {
  return a == Anchor::Start ? "start" : a == Anchor::End ? "end" : "middle";
}

std::string halo_attrs() {
  return " stroke=\"#ffffff\" stroke-width=\"" + mm(kHalo) + "\" stroke-linejoin=\"round\" paint-order=\"stroke\"";
}

// Number and pressure on one baseline, the pressure smaller and in red.
std::string label_text(const Label& l, std::string_view cls, Point at, Anchor anchor) {
  std::string s = "<text class=\"" + std::string(cls) + "\" x=\"" + mm(at.x) + "\" y=\"" + mm(at.y) +
                  "\" text-anchor=\"" + std::string(anchor_name(anchor)) + "\"" + halo_attrs() + ">";
  s += element("tspan", {{"class", "number"}, {"font-size", mm(Sheet::kNumberSize)}, {"font-weight", "bold"},
                         {"fill", std::string(kInk)}},
               xml_text(l.number));
  s += element("tspan", {{"class", "pressure"}, {"dx", "0.8"}, {"font-size", mm(Sheet::kPressureSize)},
                         {"fill", std::string(kPressure)}},
               xml_text(l.pressure));
  return s + "</text>";
}

std::string circle(Point c) {
  return empty("circle", {{"cx", mm(c.x)}, {"cy", mm(c.y)}, {"r", mm(Sheet::kNodeRadius)}, {"fill", "#ffffff"},
                          {"stroke", std::string(kInk)}, {"stroke-width", "0.35"}});
}

std::string node_group(const NodeMark& n) {
  const std::string cls = n.label.quadrant == 0 ? "node gap" : "node q" + std::to_string(n.label.quadrant);
  std::string title = "node " + std::to_string(n.number) + ", pressure " + n.label.pressure;
  if (!n.remark.empty()) title += ": " + n.remark;
  return tag("g", {{"class", cls}}, false) + element("title", {}, xml_text(title)) + circle(n.centre) +
         label_text(n.label, "label", n.label.at, n.label.anchor) + "</g>\n";
}

std::string section_line(const SectionStroke& s) {
  return empty("line", {{"class", "section dn" + std::to_string(s.klass)},
                        {"x1", mm(s.a.x)},
                        {"y1", mm(s.a.y)},
                        {"x2", mm(s.b.x)},
                        {"y2", mm(s.b.y)},
                        {"stroke-width", mm(s.width)}}) +
         "\n";
}

std::string heading(const Layout& l) {
  const double base = l.frame.top + Sheet::kTitleBand / 2 + Sheet::kTitleSize * 0.36;
  std::string s = "<text class=\"title\" x=\"" + mm(l.frame.left + 4) + "\" y=\"" + mm(base) + "\" font-size=\"" +
                  mm(Sheet::kTitleSize) + "\" fill=\"" + std::string(kInk) + "\">";
  s += element("tspan", {{"font-weight", "bold"}}, "Network schematic");
  s += element("tspan", {{"dx", "3"}, {"font-size", "4.20"}}, xml_text(l.title));
  s += "</text>\n";
  s += element("text", {{"class", "extents"}, {"x", mm(l.frame.right - 4)}, {"y", mm(base)}, {"font-size", mm(Sheet::kNoteSize)},
                        {"text-anchor", "end"}, {"fill", std::string(kInk)}},
               xml_text(l.extents)) +
       "\n";
  return s;
}

// The classes in one or two rows on the left of the bottom band, the node
// symbol explained on its right.
std::string legend(const Layout& l) {
  const double top = l.frame.bottom - Sheet::kLegendBand;
  const double size = Sheet::kNoteSize;
  const double sample = 8;
  std::string s = "<g class=\"legend\" font-size=\"" + mm(size) + "\" fill=\"" + std::string(kInk) + "\">\n";
  const double x0 = l.frame.left + 4;
  const std::string caption = "Nominal diameter class";
  const double key_right = l.frame.right - 60;  // room for the node key
  double x = x0 + text_width(caption, size, true) + 4;
  std::size_t row = 0;
  const auto row_y = [&](std::size_t r) { return top + (r == 0 ? 6.0 : 12.0); };
  s += element("text", {{"x", mm(x0)}, {"y", mm(row_y(0) + size * 0.36)}, {"font-weight", "bold"}}, caption) + "\n";
  for (const LegendEntry& e : l.legend) {
    const std::string text = "DN " + std::to_string(e.klass) + " (" + std::to_string(e.sections) + ")";
    const double w = sample + e.width + 1.5 + text_width(text, size, false) + 3.5;
    if (x + w > key_right && row == 0) {
      row = 1;
      x = x0 + text_width(caption, size, true) + 4;
    }
    const double y = row_y(row);
    s += empty("line", {{"class", "sample dn" + std::to_string(e.klass)}, {"x1", mm(x + e.width / 2)}, {"y1", mm(y)},
                        {"x2", mm(x + e.width / 2 + sample)}, {"y2", mm(y)}, {"stroke", std::string(kPipe)},
                        {"stroke-width", mm(e.width)}, {"stroke-linecap", "round"}});
    // The round caps reach half the stroke width past the sample's ends.
    s += element("text", {{"x", mm(x + sample + e.width + 1.5)}, {"y", mm(y + size * 0.36)}}, xml_text(text)) +
         "\n";
    x += w;
  }
  const Point c{key_right + 4, row_y(0)};
  Label key;
  key.number = "12";
  key.pressure = "2.85";
  s += circle(c) + label_text(key, "key", {c.x + 2.2, c.y - 0.6}, Anchor::Start);
  s += element("text", {{"x", mm(c.x + 15)}, {"y", mm(c.y + size * 0.36 - 0.6)}}, "node number, pressure") + "\n";
  s += element("text", {{"x", mm(c.x - 2)}, {"y", mm(row_y(1) + size * 0.36)}},
               "label in the node's free quadrant") +
       "\n";
  return s + "</g>\n";
}

}  // namespace

std::string xml_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
    }
  }
  return out;
}

std::string render_svg(const Layout& l) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + mm(Sheet::kWidth) + "mm\" height=\"" +
       mm(Sheet::kHeight) + "mm\" viewBox=\"0 0 " + mm(Sheet::kWidth) + " " + mm(Sheet::kHeight) +
       "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  s += element("title", {}, "Network schematic: " + xml_text(l.title)) + "\n";
  s += empty("rect", {{"class", "sheet"}, {"x", "0"}, {"y", "0"}, {"width", mm(Sheet::kWidth)},
                      {"height", mm(Sheet::kHeight)}, {"fill", "#ffffff"}}) +
       "\n";
  s += empty("rect", {{"class", "frame"}, {"x", mm(l.frame.left)}, {"y", mm(l.frame.top)}, {"width", mm(l.frame.width())},
                      {"height", mm(l.frame.height())}, {"fill", "none"}, {"stroke", std::string(kInk)},
                      {"stroke-width", "0.50"}}) +
       "\n";
  for (const double y : {l.frame.top + Sheet::kTitleBand, l.frame.bottom - Sheet::kLegendBand})
    s += empty("line", {{"class", "band"}, {"x1", mm(l.frame.left)}, {"y1", mm(y)}, {"x2", mm(l.frame.right)},
                        {"y2", mm(y)}, {"stroke", std::string(kInk)}, {"stroke-width", "0.25"}}) +
         "\n";
  s += heading(l);
  s += "<g class=\"sections\" stroke=\"" + std::string(kPipe) + "\" stroke-linecap=\"round\">\n";
  for (const SectionStroke& sec : l.sections) s += section_line(sec);
  s += "</g>\n<g class=\"nodes\">\n";
  for (const NodeMark& n : l.nodes) s += node_group(n);
  s += "</g>\n";
  s += legend(l);
  return s + "</svg>\n";
}

}  // namespace schemview
