// The columns of TALVO.WK1 and TALVO.WK2 as schemgeo reads and writes them:
// the conversions of the header, node and section lines into their fields,
// and the texts written into the fixed columns. The whole-line readers and
// writers for other programs are in lines.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dosrt/scan.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/nodetable.hpp"

namespace workfiles {

// The node count of the header line, "  %d".
dosrt::ScanResult scan_node_count(std::string_view header, std::int16_t& nuzl);

// hdr2 and hdr3 of the header line as ressplit takes them: "%d%d%d" from
// the line's start, the first result stored in hdr3 and replaced by the third,
// so a line of two integers leaves the first in hdr3.
dosrt::ScanResult scan_header_integers(std::string_view header, std::int16_t& hdr2, std::int16_t& hdr3);

// Node number and coordinates of a node line, "%4d%5d%5d"; members that do not
// convert keep their values.
dosrt::ScanResult scan_node_fields(std::string_view line, strkoord& node);

// A line whose first character is "*" and whose second is not.
bool is_section_line(std::string_view line);

// The fields of section lines. They live for the whole section pass: a line
// whose conversion stops early leaves the later fields as the line before set them.
struct SectionFields {
  std::int16_t t1 = 0;  // first end node
  std::int16_t t2 = 0;  // second end node (field 1 lands here too)
  char str1 = 0;
  std::int16_t field5 = 0;
  float rashod = 0;
  float dav1 = 0;       // pressure given to the first end node
  float dav2 = 0;       // pressure given to the second end node
  std::int16_t diam = 0;
};

// Converts a section line from its second character on, "%d%d%1s%d%d%f%f%f%d".
// `behind`, when given, is the byte right behind the line, which may be
// written: the line is then read where it lies, that byte borrowed to end it
// and put back before the call returns.
dosrt::ScanResult scan_section_fields(std::string_view line, SectionFields& fields, char* behind = nullptr);

// The six reals of the header line: the drawing extents of the node
// coordinates and the shortest and longest section.
struct Extents {
  float minx = 9999.0F, miny = 9999.0F, maxx = -9999.0F, maxy = -9999.0F;
  float minluch = 9999.0F, maxluch = -9999.0F;

  void take_node(const strkoord& node);
  void take_length(float luch);
  bool operator==(const Extents&) const = default;
};

// The texts written into the columns.
std::string header_text(const Extents& e);
// The section columns, from the coordinates of its end nodes and its class,
// are built into `text`, whose room the pass keeps.
void section_text(std::string& text, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::int16_t klass);
// Whether they take their usual form, which the two below make.
bool plain_section_columns(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                           std::int16_t klass);
// A node's two coordinates as the section lines that name it show them,
// "%8.2f" each, made once a node: a million section lines name two nodes each,
// of at most 32767. A coordinate below -9999 (nine columns) is made as 0.
void coordinate_text(std::int16_t x, std::int16_t y, CoordinateText& text);
// The 40 columns at `out`, from the texts of the two end nodes and the class.
void put_section_columns(char* out, const CoordinateText& a, const CoordinateText& b, std::int16_t klass);
std::string node_text(float dav, int digit);

// "%8.2f", the real of every fixed column.
std::string real_column(float value);

// Whether a real fits its 8 columns as "%8.2f".
bool fits_real_column(float value);

}  // namespace workfiles
