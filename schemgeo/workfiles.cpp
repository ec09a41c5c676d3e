/*
 * Turns the text of work-file lines into numbers, and computed values into column text of
 * eight-character reals joined by single blanks. A line goes through is_section_line before
 * read_section_line.
 */
#include "workfiles.hpp"

#include "dosrt/format.hpp"

namespace schemgeo {

using dosrt::format_fixed;
using dosrt::format_int;

dosrt::ScanResult read_node_count(std::string_view header, std::int16_t& nuzl) {
  return dosrt::scan(header, "  %d", {&nuzl});
}

dosrt::ScanResult read_node_line(std::string_view line, strkoord& node) {
  return dosrt::scan(line, "%4d%5d%5d", {&node.nn, &node.xx, &node.yy});
}

// A lone "*" is accepted; "**" is not.
bool is_section_line(std::string_view line) {
  return !line.empty() && line[0] == '*' && (line.size() < 2 || line[1] != '*');
}

// The line must not be empty, or substr(1) throws. t2 is listed twice: the number after the
// one-character field replaces the first.
dosrt::ScanResult read_section_line(std::string_view line, SectionFields& f) {
  return dosrt::scan(line.substr(1), "%d%d%1s%d%d%f%f%f%d",
                     {&f.t2, &f.t1, &f.str1, &f.t2, &f.field5, &f.rashod, &f.dav1, &f.dav2, &f.diam});
}

std::string header_text(const Extents& e) {
  return format_fixed(e.minx, 8, 2) + ' ' + format_fixed(e.miny, 8, 2) + ' ' + format_fixed(e.maxx, 8, 2) +
         ' ' + format_fixed(e.maxy, 8, 2) + ' ' + format_fixed(e.minluch, 8, 2) + ' ' +
         format_fixed(e.maxluch, 8, 2);
}

std::string section_text(float x1, float y1, float x2, float y2, std::int16_t klass) {
  return format_fixed(x1, 8, 2) + ' ' + format_fixed(y1, 8, 2) + ' ' + format_fixed(x2, 8, 2) + ' ' +
         format_fixed(y2, 8, 2) + ' ' + format_int(klass, 4);
}

std::string node_text(float dav, int digit) { return format_fixed(dav, 8, 2) + ' ' + format_int(digit, 1); }

// 99999.99 fills the eight characters exactly; 100000.00 takes nine and is refused.
bool fits_real_column(float value) { return format_fixed(value, 8, 2).size() == 8; }

}  // namespace schemgeo
