// Every layout of the complex's work files, in one place: the line read
// limits, the columns and their sub-fields, the conversion patterns, the block
// keywords and field numbers of the report, and the layouts of the files that
// ressplit writes. The readers and writers of this library take their numbers
// from here and nowhere else.
//
// Glossary of the domain names (the programs' own, from the Russian words):
//   nuzl      the node count (число узлов), TALVO.WK1's header
//   koord     the node table (координаты), one record (strkoord) per node line
//   nn xx yy  a node's number and drawing coordinates
//   naprav    a node's direction code (направление): digit q-1 in base 8
//             counts the sections leaving it into quadrant q
//   dav       a pressure (давление); dav1, dav2 those of a section's two ends
//   rashod    a flow (расход)
//   luch      a section's drawn length (луч); minluch, maxluch the extremes
//   diam      a section's diameter; diamgost its nominal class (ГОСТ)
//   uch       a section (участок), usel a node (узел), istk a source (источник),
//   potr      a consumer (потребитель), obs general data (общие сведения),
//   trub      a pipe (труба)
//   razbor    the calculation's report (разбор) that ressplit splits
//
// Byte k of a line is the byte k places after its first byte; columns are
// given as [from, to). Every line of every file ends with CR LF; the text is
// CP866.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace workfiles {

// [from, to) of a line.
struct Columns {
  int from;
  int to;
  constexpr int width() const { return to - from; }
};

// ---------------------------------------------------------------- TALVO.WK1
inline constexpr std::string_view kNodeFile = "TALVO.WK1";

// Read limits: the first read of the header line takes up to 119
// characters, every other read of the file (the header line's two rereads
// among them) up to 99, its line end included: a line holds at most 98.
inline constexpr std::size_t kHeaderFirstLimit = 120;
inline constexpr std::size_t kWk1Limit = 100;
inline constexpr std::size_t kWk1MaxText = kWk1Limit - 2;

// Header line: the node count, read with "  %d", in bytes 0-4; bytes 5-57
// receive schemgeo's six reals "%8.2f" with one blank between them (minx,
// miny, maxx, maxy, minluch, maxluch); bytes from 58 on are schemgeo's to
// leave alone. ressplit reads the line from its start with "%d%d%d" and keeps
// the second and the third integer (hdr2, hdr3).
inline constexpr Columns kHeaderCount{0, 5};
inline constexpr Columns kHeaderColumns{5, 58};
inline constexpr int kHeaderReals = 6;
inline constexpr int kRealWidth = 8;      // "%8.2f"
inline constexpr int kRealDecimals = 2;
inline constexpr int kRealStride = 9;     // a real and the blank behind it
inline constexpr std::string_view kNodeCountPattern = "  %d";
inline constexpr std::string_view kHeaderIntegersPattern = "%d%d%d";
// Where netdesk puts hdr2 and hdr3: behind schemgeo's columns, a blank first.
inline constexpr int kHeaderIntegersFrom = 58;

// Node line: "%4d%5d%5d" from byte 0 (nn in 0-3, xx in 4-8, yy in 9-13 when
// right-aligned), bytes 14-25 read by nobody, bytes 26-35 receive the
// pressure "%8.2f", a blank and the free-quadrant digit "%1d"; a remark or
// name may follow from byte 36.
inline constexpr std::string_view kNodePattern = "%4d%5d%5d";
inline constexpr std::array<int, 3> kNodeWidths = {4, 5, 5};
inline constexpr Columns kNodeNumber{0, 4};
inline constexpr Columns kNodeX{4, 9};
inline constexpr Columns kNodeY{9, 14};
inline constexpr Columns kNodeColumns{26, 36};
inline constexpr int kNodeDigitAt = 35;
inline constexpr int kNodeRemarkFrom = 36;
// The values the node line's columns can give: four characters for the
// number, five for a coordinate of 16 bits.
inline constexpr int kNodeNumberMin = -999, kNodeNumberMax = 9999;
inline constexpr int kCoordinateMin = -9999, kCoordinateMax = 32767;

// ---------------------------------------------------------------- TALVO.WK2
inline constexpr std::string_view kSectionFile = "TALVO.WK2";

// Every read takes up to 129 characters: a line holds at most 128.
inline constexpr std::size_t kWk2Limit = 130;
inline constexpr std::size_t kWk2MaxText = kWk2Limit - 2;

// A line whose byte 0 is "*" and whose byte 1 is not "*" is a section line,
// converted from byte 1 on: field 1 (the section number, stored in t2 and
// replaced), t1, a one-character type "%1s", t2, an integer, rashod, dav1,
// dav2, diam. The nine fields end before byte 85; bytes 85-124 receive
// "%8.2f %8.2f %8.2f %8.2f %4d": x1, y1, x2, y2 and diamgost.
inline constexpr char kSectionMark = '*';
inline constexpr std::string_view kSectionPattern = "%d%d%1s%d%d%f%f%f%d";
inline constexpr int kSectionFields = 9;
inline constexpr Columns kSectionColumns{85, 125};
inline constexpr int kSectionClassAt = 121;   // "%4d" of diamgost
inline constexpr int kClassWidth = 4;

// ---------------------------------------------------------------- razbor.txt
inline constexpr std::string_view kReportFile = "razbor.txt";

// A report line is what one read with the limit 140 gives: up to 139
// characters, its LF among them. Fields are numbered from the keyword (0);
// field k begins behind the k-th comma, every comma counted, also one
// between quotes.
inline constexpr std::size_t kReportLimit = 140;
inline constexpr std::size_t kReportMax = kReportLimit - 1;
// The capacity of a field in the old program's buffers.
inline constexpr std::size_t kReportFieldMax = 29;

enum class Block { Node, Section, Source, General };

struct BlockLayout {
  Block kind;
  std::string_view keyword;  // its single quotes belong to it
  int first_field, last_field;  // the fields ressplit takes
};

// Tested in this order; no keyword is the beginning of another.
inline constexpr std::array<BlockLayout, 4> kBlocks = {{
    {Block::Node, "'USEL'", 8, 9},
    {Block::Section, "'UCHAST'", 1, 7},
    {Block::Source, "'ISTK'", 8, 10},
    {Block::General, "'OBS'", 11, 22},
}};

// ------------------------------------------------ the files ressplit writes
inline constexpr std::string_view kGeneralFile = "talvo.wrk";
inline constexpr std::string_view kConsumerFile = "potr.wrk";
inline constexpr std::string_view kSectionResultFile = "uch.wrk";
inline constexpr std::string_view kSourceFile = "istk.wrk";
inline constexpr std::string_view kPipeFile = "trub.wrk";
inline constexpr std::string_view kPipeCopyFile = "trub1.wrk";

// Fields are written two blanks apart, in these orders.
inline constexpr std::string_view kSeparator = "  ";
// potr.wrk, one line per node block whose field 9 reads as a non-zero number.
inline constexpr std::array kConsumerFields = {8, 9};
// uch.wrk, one line per section block, ended by two blanks; field 7 leads
// only when hdr2 is 2 or more.
inline constexpr std::array kSectionResultFields = {1, 2, 4, 3, 5, 6};
inline constexpr std::array kSectionResultFieldsWithSeven = {7, 1, 2, 4, 3, 5, 6};
// istk.wrk, one line per source block, no trailing blanks.
inline constexpr std::array kSourceFields = {8, 10, 9};
// talvo.wrk: fields 11 to 17 of every general-data block, one a line; then
// the closing line: nuch left-aligned in nine columns, fields 18 to 21 and
// field 22 less its last character (the line end it carries), two blanks
// after each, then nistk, npotr, hdr2 and hdr3 two blanks apart.
inline constexpr int kFirstGeneralLine = 11, kLastGeneralLine = 17;
inline constexpr int kGeneralLines = kLastGeneralLine - kFirstGeneralLine + 1;
inline constexpr std::array kSummaryFields = {18, 19, 20, 21, 22};
inline constexpr std::size_t kCountColumn = 9;

// trub.wrk -> trub1.wrk: every asterisk becomes a blank; when the file ends
// with a line end, its last two bytes become two blanks.
inline constexpr char kPipeMark = '*';

// trub.wrk, the pipe list, as the working directories hold it: the caption
// line, then one row per pipe with its cells between asterisks,
//   "*  1 *   57 *  3.0 *   50 * сталь электросварная     *"
// the type "%3d", Dн (outer diameter, whole mm) "%5d", s (wall, mm) "%5.1f"
// and Ду (the nominal class) "%5d", each followed by a blank; then a blank,
// the name left-aligned in 24 columns and " *". A longer name widens its
// row. In the copy trub1.wrk the asterisks are blanks and the cells stand at
// the same bytes.
inline constexpr std::string_view kPipeCaptionUtf8 = "* №  *  Dн  *   s  *  Ду  * материал                 *";
inline constexpr Columns kPipeType = {1, 4};
inline constexpr Columns kPipeOuter = {6, 11};
inline constexpr Columns kPipeWall = {13, 18};
inline constexpr int kPipeWallDecimals = 1;
inline constexpr Columns kPipeNominal = {20, 25};
inline constexpr Columns kPipeName = {28, 52};  // at least; the row ends " *" behind the name
inline constexpr std::size_t kPipeCells = 5;
inline constexpr std::size_t kPipeLineMax = 128;

}  // namespace workfiles
