// The work files that ressplit writes from the report (talvo.wrk, potr.wrk,
// uch.wrk, istk.wrk), the pipe list trub.wrk and its copy trub1.wrk: a writer
// of each line and a reader of each file, for the programs that check
// ressplit's output and read it back.
//
// ressplit copies the report's field texts unchanged, two blanks apart, so a
// line splits back into its fields where the fields neither begin nor end
// with a blank nor hold two blanks in a row; report_line() writes only such
// fields. A reader gives nullopt, with the line and what is wrong in the
// error, for a file that is not in its form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workfiles/layout.hpp"
#include "workfiles/textfile.hpp"

namespace workfiles {

// potr.wrk: field 8 (the node) and field 9 (its load) of every node block
// whose load reads as a non-zero number.
struct ConsumerLine {
  std::string node, load;
  bool operator==(const ConsumerLine&) const = default;
};
std::string consumer_line(const ConsumerLine& c);
Parsed<std::vector<ConsumerLine>> read_consumer_file(std::string_view bytes);

// uch.wrk: fields 1 to 6 of every section block, field 7 too when hdr2 is 2
// or more (written first). The fields are kept in field order.
struct SectionResultLine {
  std::array<std::string, 7> fields;  // fields[k] is field k + 1; field 7 empty without it
  bool operator==(const SectionResultLine&) const = default;
};
bool has_field_seven(std::int16_t hdr2);
std::string section_result_line(const SectionResultLine& s, std::int16_t hdr2);
Parsed<std::vector<SectionResultLine>> read_section_result_file(std::string_view bytes, std::int16_t hdr2);

// istk.wrk: fields 8, 10 and 9 of every source block, in that order.
struct SourceLine {
  std::string field8, field9, field10;
  bool operator==(const SourceLine&) const = default;
};
std::string source_line(const SourceLine& s);
Parsed<std::vector<SourceLine>> read_source_file(std::string_view bytes);

// talvo.wrk: fields 11 to 17 of every general-data block, a line each, then
// the closing line with the counts and, from the last general-data block,
// fields 18 to 22 (field 22 as the report had it before its line end).
struct GeneralLines {
  std::array<std::string, kGeneralLines> fields;  // fields 11 to 17
  bool operator==(const GeneralLines&) const = default;
};
struct ClosingLine {
  long sections = 0;                                       // nuch
  std::optional<std::array<std::string, 5>> summary;      // fields 18 to 22; nullopt: no general-data block
  long sources = 0, consumers = 0;                         // nistk, npotr
  std::int16_t hdr2 = 0, hdr3 = 0;
  bool operator==(const ClosingLine&) const = default;
};
struct GeneralFile {
  std::vector<GeneralLines> blocks;
  ClosingLine closing;
  bool operator==(const GeneralFile&) const = default;
};
// The section count is parted from what follows only below 10^8: a count of
// nine digits or more fills its nine columns and runs into the next item.
std::string closing_line(const ClosingLine& c);
std::optional<ClosingLine> read_closing_line(std::string_view line);
Parsed<GeneralFile> read_general_file(std::string_view bytes);

// trub.wrk, the pipe list, in the table the working directories hold
// (layout.hpp: kPipeCaptionUtf8 and the kPipe columns): the caption line, then
// a row per pipe, its cells between asterisks in fixed columns.
struct PipeRow {
  int type = 0;          // "%3d"
  double outer_mm = 0;   // Dн, a whole number of mm, "%5d"
  double wall_mm = 0;    // s, "%5.1f": a value that one decimal gives exactly
  int nominal = 0;       // Ду, the nominal class, "%5d"
  std::string name;      // CP866
  bool operator==(const PipeRow&) const = default;
};
// The caption line, CP866.
std::string pipe_caption();
// Throws std::invalid_argument, with the reason, for a value its columns
// cannot hold so that it reads back: a number wider than its cells, an outer
// diameter not whole, a wall not at one decimal, a name with an asterisk, a
// control character or a blank at either end, a row over 128 characters.
std::string pipe_row(const PipeRow& row);
// A row in the table form or in the older form below; nullopt for anything
// else (the caption among them).
std::optional<PipeRow> read_pipe_row(std::string_view line);
// The caption of either form: a line of the pipe list whose first cell is not
// a number.
bool is_pipe_caption(std::string_view line);
// The whole file: the caption, then a row per pipe, CR LF.
std::string pipe_list_file(std::span<const PipeRow> rows);
// A caption on the first line is passed over; every other line is a row.
Parsed<std::vector<PipeRow>> read_pipe_list(std::string_view bytes);
// ressplit's copy trub1.wrk of a file in the table form: the asterisks
// blanked, the final line end made two blanks; the cells read at their bytes.
Parsed<std::vector<PipeRow>> read_pipe_list_copy(std::string_view bytes);

// The older form of the pipe list, which netdesk wrote before the table: one
// line per pipe, an asterisk and then its fields, each behind a blank (the
// caption "* № Dн s Ду материал"; a blank inside a name was CP866's no-break
// space 0xFF). ressplit's copy trub1.wrk has the asterisks blanked and the
// final line end made two blanks. A field holds no blank, no asterisk and no
// control character, and is not empty; a line holds at most 128 characters.
// Throws std::invalid_argument otherwise.
std::string pipe_line(std::span<const std::string> fields);
Parsed<std::vector<std::vector<std::string>>> read_pipe_file(std::string_view bytes);
Parsed<std::vector<std::vector<std::string>>> read_pipe_copy(std::string_view bytes);

}  // namespace workfiles
