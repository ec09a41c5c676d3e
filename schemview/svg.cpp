/*
 * Builds a sheet's SVG as one growing string, appended element by element in call order, so later
 * shapes paint over earlier ones. begin_page starts the string afresh, the drawing calls and
 * end_page append to it, and take moves it out, so it belongs after end_page. Groups must be
 * closed in the order they nest, since nothing here checks the balance. Lengths pass through mm,
 * colours through hex, and caller text through xml_text.
 */
#include "svg.hpp"

#include <cstdio>

#include "dosrt/format.hpp"
#include "draw.hpp"

namespace schemview {

namespace {

std::string mm(double v) {
  std::string s = dosrt::format_fixed(v, 1, 2);
  // A tiny negative such as -0.001 rounds to "-0.00"; dropping the sign keeps one spelling of
  // zero.
  if (s == "-0.00") s = "0.00";
  return s;
}

std::string hex(Rgb c) {
  // '#', six digits and the terminating zero fill the buffer exactly, given channels of 0 to 255.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// The leading space lets attributes be chained straight after a tag name. Only the value is
// escaped, so names must be plain literals.
std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + xml_text(value) + "\"";
}

std::string class_attr(std::string_view cls) { return cls.empty() ? std::string() : attr("class", cls); }

// An absent fill must be written as "none", because SVG fills shapes black by default; an absent
// stroke can be left out. The pen's dash and round ends are not written here, only by line().
std::string paint(std::optional<Rgb> fill, std::optional<Pen> stroke) {
  std::string s = attr("fill", fill ? hex(*fill) : "none");
  if (stroke) s += attr("stroke", hex(stroke->colour)) + attr("stroke-width", mm(stroke->width));
  return s;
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
        // Without the cast, bytes of multibyte UTF-8 characters would be negative where char is
        // signed, and each would become '?'.
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
    }
  }
  return out;
}

void SvgCanvas::begin_page(double width, double height, std::string_view title) {
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The viewBox repeats the size in millimetres, which makes one user unit one millimetre.
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + mm(width) + "mm\" height=\"" +
          mm(height) + "mm\" viewBox=\"0 0 " + mm(width) + " " + mm(height) +
          "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  out_ += "<title>" + xml_text(title) + "</title>\n";
  out_ += "<rect class=\"sheet\" x=\"0\" y=\"0\" width=\"" + mm(width) + "\" height=\"" + mm(height) +
          "\" fill=\"#ffffff\"/>\n";
}

void SvgCanvas::end_page() { out_ += "</svg>\n"; }

void SvgCanvas::begin_group(std::string_view cls, std::string_view title, const Box* clip) {
  if (clip != nullptr) {
    // The counter is not reset by begin_page, so ids stay unique: clip1, clip2 and so on.
    const std::string id = "clip" + std::to_string(++clips_);
    out_ += "<clipPath id=\"" + id + "\"><rect x=\"" + mm(clip->left) + "\" y=\"" + mm(clip->top) + "\" width=\"" +
            mm(clip->width()) + "\" height=\"" + mm(clip->height()) + "\"/></clipPath>\n";
    out_ += "<g" + class_attr(cls) + " clip-path=\"url(#" + id + ")\">";
  } else {
    out_ += "<g" + class_attr(cls) + ">";
  }
  if (!title.empty()) out_ += "<title>" + xml_text(title) + "</title>";
  out_ += "\n";
}

void SvgCanvas::end_group() { out_ += "</g>\n"; }

void SvgCanvas::line(Point a, Point b, const Pen& pen, std::string_view cls) {
  // A dash of 6 gives "6.00 1.50 0.50 1.50": dash, gap, dot, gap.
  out_ += "<line" + class_attr(cls) + attr("x1", mm(a.x)) + attr("y1", mm(a.y)) + attr("x2", mm(b.x)) +
          attr("y2", mm(b.y)) + attr("stroke", hex(pen.colour)) + attr("stroke-width", mm(pen.width)) +
          (pen.round ? attr("stroke-linecap", "round") : std::string()) +
          (pen.dash > 0 ? attr("stroke-dasharray", mm(pen.dash) + " 1.50 0.50 1.50") : std::string()) + "/>\n";
}

void SvgCanvas::rect(const Box& b, std::optional<Rgb> fill, std::optional<Pen> stroke, std::string_view cls) {
  out_ += "<rect" + class_attr(cls) + attr("x", mm(b.left)) + attr("y", mm(b.top)) + attr("width", mm(b.width())) +
          attr("height", mm(b.height())) + paint(fill, stroke) + "/>\n";
}

void SvgCanvas::circle(Point c, double r, std::optional<Rgb> fill, std::optional<Pen> stroke) {
  out_ += "<circle" + attr("cx", mm(c.x)) + attr("cy", mm(c.y)) + attr("r", mm(r)) + paint(fill, stroke) + "/>";
}

void SvgCanvas::polygon(const std::vector<Point>& points, Rgb fill, std::string_view cls) {
  std::string pts;
  for (const Point& p : points) {
    if (!pts.empty()) pts += ' ';
    pts += mm(p.x);
    pts += ',';
    pts += mm(p.y);
  }
  // Appended piece by piece: GCC 12 misjudges the sizes of the chained form.
  out_ += "<polygon";
  out_ += class_attr(cls);
  out_ += attr("points", pts);
  out_ += attr("fill", hex(fill));
  out_ += "/>\n";
}

void SvgCanvas::text(Point at, const std::vector<TextRun>& runs, std::string_view cls, bool halo, double degrees) {
  out_ += "<text" + class_attr(cls) + attr("x", mm(at.x)) + attr("y", mm(at.y));
  // SVG turns clockwise for positive angles, so the sign is flipped: 90 makes the text read
  // upwards, turned about its own anchor.
  if (degrees != 0) out_ += attr("transform", "rotate(" + mm(-degrees) + " " + mm(at.x) + " " + mm(at.y) + ")");
  // Half of a stroke lies inside the glyph outline, hence twice kHalo; painting the stroke first
  // keeps it from eating into the letters.
  if (halo)
    out_ += " stroke=\"#ffffff\" stroke-width=\"" + mm(2 * Style::kHalo) +
            "\" stroke-linejoin=\"round\" paint-order=\"stroke\"";
  out_ += ">";
  // No whitespace goes between the runs, as it would show up as a space.
  for (const TextRun& r : runs) {
    out_ += "<tspan" + class_attr(r.cls) + (r.dx != 0 ? attr("dx", mm(r.dx)) : std::string()) +
            attr("font-size", mm(r.size)) + (r.bold ? attr("font-weight", "bold") : std::string()) +
            attr("fill", hex(r.colour)) + ">" + xml_text(r.text) + "</tspan>";
  }
  out_ += "</text>\n";
}

std::string render_svg(const Plan& plan, std::size_t page) {
  SvgCanvas canvas;
  draw_sheet(plan, page, canvas);
  return canvas.take();
}

}  // namespace schemview
