// Whole lines of TALVO.WK1 and TALVO.WK2 for the programs that make the work
// files (the front end) and read them back: a header line, a node line and a
// section line, each written so that schemgeo and ressplit read exactly what
// was meant, and read back into the same values.
//
// Texts are CP866. A writer throws std::invalid_argument when a value cannot
// be written so (a number beyond its columns, a control character in a text,
// a line beyond its read limit); a reader gives nullopt for a line that is not
// of its kind or not in the form the writer makes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workfiles/columns.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/units.hpp"
#include "workfiles/textfile.hpp"

namespace workfiles {

// What stands in the columns that schemgeo writes into a line.
enum class Written {
  Short,       // the line ends before the columns
  Blank,       // the columns hold only blanks: schemgeo has not run
  Values,      // schemgeo's values
  Unreadable,  // something else
};
template <typename T>
struct WrittenColumns {
  Written state = Written::Short;
  T values{};  // when state is Values
};

// ---------------------------------------------------------------- header line

// The header line of TALVO.WK1 in the form the front end writes:
//   bytes 0-4    nuzl, "%5d"
//   bytes 5-57   blanks (schemgeo fills them with its six reals), or the reals
//   byte 58      a blank
//   then         hdr2, a blank, hdr3 (ressplit's two integers)
//   then         a blank and the title, when there is one
// ressplit reads "%d%d%d" from the line's start: while bytes 5-57 are blank
// it reads nuzl, hdr2, hdr3 as meant. Once schemgeo has written its reals it
// reads the whole part of minx as hdr2 and nuzl as hdr3 instead, so ressplit
// runs on a header whose bytes 5-57 are blank: the front end writes the
// header (extents nullopt) before it runs ressplit, and schemgeo after that.
// ressplit_integers() says what ressplit reads from a header line.
struct HeaderLine {
  std::int16_t nuzl = 0;            // 0 to 32767
  std::int16_t hdr2 = 1;            // 1: uch.wrk lines without field 7; 2 or more: with it
  std::int16_t hdr3 = 0;
  std::optional<Extents> extents;   // schemgeo's reals; nullopt: blank
  std::string title;                // the network's name; no control characters

  bool operator==(const HeaderLine&) const = default;
};

std::string header_line(const HeaderLine& header);
// Bytes 5-57 of a header line.
WrittenColumns<Extents> header_columns(std::string_view line);
std::optional<HeaderLine> read_header_line(std::string_view line);

struct HeaderIntegers {
  std::int16_t hdr2 = 0, hdr3 = 0;
  bool operator==(const HeaderIntegers&) const = default;
};
// hdr2 and hdr3 as ressplit takes them from a header line (its line end
// removed); both 0 where the line does not give them.
HeaderIntegers ressplit_integers(std::string_view header);

// ---------------------------------------------------------------- node line

// What schemgeo writes into bytes 26-35 of a node line.
struct NodeColumns {
  float dav = 0;   // "%8.2f"
  int digit = 1;   // free-quadrant digit, 0 to 4
  bool operator==(const NodeColumns&) const = default;
};

// A node line: "%4d%5d%5d" in bytes 0-13, blanks up to byte 25, bytes 26-35
// blank for schemgeo (or its columns), the remark from byte 36. The numbers
// are right-aligned in their columns; a number shorter than its columns is
// filled with zeros in front instead of blanks where the number behind it
// fills its own columns with a digit first, since "%4d" does not count the
// blanks it skips ("   1" before "26055" reads as 1260): the three numbers
// never run together.
struct NodeLine {
  std::int16_t nn = 0;   // -999 to 9999
  std::int16_t xx = 0;   // -9999 to 32767
  std::int16_t yy = 0;
  std::optional<NodeColumns> written;
  std::string remark;    // from byte 36; the line holds at most 98 characters

  bool operator==(const NodeLine&) const = default;
};

std::string node_line(const NodeLine& node);
// Bytes 26-35 of a node line.
WrittenColumns<NodeColumns> node_columns(std::string_view line);
// nullopt unless the three numbers convert and end before byte 26, and bytes
// 26-35 are blank or schemgeo's columns.
std::optional<NodeLine> read_node_line(std::string_view line);

// ---------------------------------------------------------------- section line

// What schemgeo writes into bytes 85-124 of a section line.
struct SectionColumns {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // "%8.2f" each
  std::int16_t klass = 0;                // diamgost, "%4d", 0 to 9999
  bool operator==(const SectionColumns&) const = default;
};

// A section line: "*", then the nine fields each behind one blank (section
// number, first end node, a one-character type, second end node, an integer,
// rashod, dav1, dav2, diam), the reals in the shortest text that reads back
// to the same float; blanks up to byte 84; bytes 85-124 blank for schemgeo
// (or its columns). The line holds 125 characters.
struct SectionLine {
  std::int16_t number = 0;
  std::int16_t t1 = 0;
  char type = '-';          // any character but white space, NUL and Ctrl-Z
  std::int16_t t2 = 0;
  std::int16_t field5 = 0;
  float rashod = 0;
  float dav1 = 0;
  float dav2 = 0;
  std::int16_t diam = 0;
  std::optional<SectionColumns> written;

  bool operator==(const SectionLine&) const = default;
};

std::string section_line(const SectionLine& section);
// Bytes 85-124 of a section line.
WrittenColumns<SectionColumns> section_columns(std::string_view line);
// nullopt unless the line is a section line whose nine fields all convert and
// end before byte 85, with bytes 85-124 blank or schemgeo's columns.
std::optional<SectionLine> read_section_line(std::string_view line);

// ---------------------------------------------------------------- whole files

// TALVO.WK1: the header line and one node line per node, CR LF after each.
struct NodeFile {
  HeaderLine header;
  std::vector<NodeLine> nodes;
  bool operator==(const NodeFile&) const = default;
};
// Throws std::invalid_argument as the line writers do, and when the header's
// count is not the number of nodes.
std::string node_file(const NodeFile& file);
Parsed<NodeFile> read_node_file(std::string_view bytes);

// TALVO.WK2: one section line per section, CR LF after each. The reader
// passes over the lines that are not section lines ("**" remarks and the like).
std::string section_file(std::span<const SectionLine> sections);
Parsed<std::vector<SectionLine>> read_section_file(std::string_view bytes);

// ---------------------------------------------------------------- pressure unit

// The caption the front end writes above its section lines, CP866: it states
// the pressures' unit (workfiles/units.hpp reads it back).
std::string section_caption(PressureUnit unit);
// TALVO.WK2 with the caption line first, then the section lines.
std::string section_file(std::span<const SectionLine> sections, PressureUnit unit);

}  // namespace workfiles
