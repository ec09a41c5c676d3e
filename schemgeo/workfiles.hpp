// The layouts of the node work file TALVO.WK1 and the section work file
// TALVO.WK2: what is read from their lines and the fixed columns written back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dosrt/scan.hpp"
#include "geometry.hpp"

namespace schemgeo {

// Line read limits: every line of TALVO.WK1 holds at most 98 characters, every
// line of TALVO.WK2 at most 128.
inline constexpr std::size_t kHeaderFirstLimit = 120;
inline constexpr std::size_t kWk1Limit = 100;
inline constexpr std::size_t kWk2Limit = 130;
inline constexpr std::size_t kWk1MaxText = kWk1Limit - 2;

// Columns written: [from, to) of the line.
struct Columns {
  int from;
  int to;
  int width() const { return to - from; }
};
inline constexpr Columns kHeaderColumns{5, 58};    // six reals, "%8.2f" with one blank between
inline constexpr Columns kNodeColumns{26, 36};     // pressure "%8.2f" and free-quadrant digit "%1d"
inline constexpr Columns kSectionColumns{85, 125};  // x1 y1 x2 y2 "%8.2f" and class "%4d"

// The node count of the header line, "  %d".
dosrt::ScanResult read_node_count(std::string_view header, std::int16_t& nuzl);

// Node number and coordinates of a node line, "%4d%5d%5d"; members that do not
// convert keep their values.
dosrt::ScanResult read_node_line(std::string_view line, strkoord& node);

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
dosrt::ScanResult read_section_line(std::string_view line, SectionFields& fields, char* behind = nullptr);

// The texts written into the columns above.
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

// Whether a real fits its 8 columns as "%8.2f".
bool fits_real_column(float value);

}  // namespace schemgeo
