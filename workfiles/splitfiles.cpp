/*
 * Converts between records and the text lines of the split work files. Readers first cut the bytes
 * into lines at CR LF, then turn each line into a record; one line that does not fit fails the
 * whole file, and the Parsed result gives its number. Writers of the files with two blanks between
 * fields join the texts as given, while pipe_line and pipe_row throw on values their line form
 * cannot hold. No state is kept between calls, so what a reader needs beyond the bytes, such as
 * hdr2, comes from the caller.
 */
#include "workfiles/splitfiles.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"

namespace workfiles {

namespace {

// The texts of a line written two blanks apart, split back.
std::vector<std::string_view> split(std::string_view text) {
  // The views point into the text, which must outlive them. An empty text gives one empty part,
  // and a separator at the very end gives an empty part behind it, so "a  b  " gives three.
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(kSeparator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + kSeparator.size());
  }
}

// Texts are not checked: one that ends in a blank shifts the cut, as "a " and "b" are written with
// three blanks between the letters and split returns "a" and " b".
std::string join(std::span<const std::string_view> texts) {
  std::string line;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) line += kSeparator;
    line += texts[k];
  }
  return line;
}

// Line numbers count from 1; 0 stands for a failure that belongs to no single line.
template <typename T>
Parsed<T> failed(std::size_t line, std::string why) {
  Parsed<T> p;
  p.line = line;
  p.error = std::move(why);
  return p;
}

// Every line of a file read with `read_line`; the first that gives nullopt
// fails the file.
template <typename Line, typename Read>
Parsed<std::vector<Line>> read_lines(std::string_view bytes, Read read_line, std::string_view what) {
  const auto lines = crlf_lines(bytes);
  if (!lines) return failed<std::vector<Line>>(0, "a line is not ended by CR LF");
  std::vector<Line> out;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    auto line = read_line((*lines)[i]);
    if (!line) return failed<std::vector<Line>>(i + 1, "not " + std::string(what));
    out.push_back(std::move(*line));
  }
  Parsed<std::vector<Line>> p;
  p.value = std::move(out);
  return p;
}

// from_chars takes no leading blank and no plus sign, and the end test refuses anything behind the
// digits: "12" and "-3" pass, " 12", "+12" and "12a" do not. A number too large for long comes
// back as an error code and gives nullopt.
std::optional<long> whole_number(std::string_view text) {
  long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int16_t> int16_text(std::string_view text) {
  const auto v = whole_number(text);
  if (!v || *v < -32768 || *v > 32767) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

}  // namespace

// ---------------------------------------------------------------- potr.wrk

std::string consumer_line(const ConsumerLine& c) {
  const std::array<std::string_view, 2> texts = {c.node, c.load};
  return join(texts);
}

Parsed<std::vector<ConsumerLine>> read_consumer_file(std::string_view bytes) {
  return read_lines<ConsumerLine>(
      bytes,
      [](std::string_view line) -> std::optional<ConsumerLine> {
        const auto parts = split(line);
        if (parts.size() != kConsumerFields.size()) return std::nullopt;
        return ConsumerLine{std::string(parts[0]), std::string(parts[1])};
      },
      "a consumer line: the node, two blanks, its load");
}

// ---------------------------------------------------------------- uch.wrk

bool has_field_seven(std::int16_t hdr2) { return hdr2 > 1; }

// The table lists field numbers from 1 in the order written, hence the index n - 1. The last field
// gets its separator too, unlike in consumer and source lines, and the reader demands it.
std::string section_result_line(const SectionResultLine& s, std::int16_t hdr2) {
  std::vector<std::string_view> texts;
  const auto order = has_field_seven(hdr2) ? std::span<const int>(kSectionResultFieldsWithSeven)
                                           : std::span<const int>(kSectionResultFields);
  for (const int n : order) texts.push_back(s.fields[static_cast<std::size_t>(n - 1)]);
  return join(texts) + std::string(kSeparator);
}

// Needs the hdr2 the file was written with, or one on the same side of has_field_seven, since it
// alone decides how many fields a line must have.
Parsed<std::vector<SectionResultLine>> read_section_result_file(std::string_view bytes, std::int16_t hdr2) {
  const auto order = has_field_seven(hdr2) ? std::span<const int>(kSectionResultFieldsWithSeven)
                                           : std::span<const int>(kSectionResultFields);
  return read_lines<SectionResultLine>(
      bytes,
      [order](std::string_view line) -> std::optional<SectionResultLine> {
        if (!line.ends_with(kSeparator)) return std::nullopt;
        // One separator is cut off first, because split would give an empty part behind it and the
        // count would be one too high.
        line.remove_suffix(kSeparator.size());
        const auto parts = split(line);
        if (parts.size() != order.size()) return std::nullopt;
        SectionResultLine s;
        for (std::size_t k = 0; k < parts.size(); ++k) s.fields[static_cast<std::size_t>(order[k] - 1)] = parts[k];
        return s;
      },
      has_field_seven(hdr2) ? "a section line of seven fields, each followed by two blanks"
                            : "a section line of six fields, each followed by two blanks");
}

// ---------------------------------------------------------------- istk.wrk

std::string source_line(const SourceLine& s) {
  // Field 10 goes before field 9 in the file, and the reader swaps them back: from "5  0.3  12" it
  // takes 5 as field 8, 0.3 as field 10 and 12 as field 9.
  const std::array<std::string_view, 3> texts = {s.field8, s.field10, s.field9};
  return join(texts);
}

Parsed<std::vector<SourceLine>> read_source_file(std::string_view bytes) {
  return read_lines<SourceLine>(
      bytes,
      [](std::string_view line) -> std::optional<SourceLine> {
        const auto parts = split(line);
        if (parts.size() != kSourceFields.size()) return std::nullopt;
        return SourceLine{std::string(parts[0]), std::string(parts[2]), std::string(parts[1])};
      },
      "a source line: fields 8, 10 and 9, two blanks apart");
}

// ---------------------------------------------------------------- talvo.wrk

std::string closing_line(const ClosingLine& c) {
  // The count is padded to its column and not followed by a separator: 12 gets seven blanks behind
  // it. Then come four texts, or nine with the summary, which is how the reader tells the two
  // forms apart.
  std::string line = dosrt::format_int(c.sections, 0);
  if (line.size() < kCountColumn) line.append(kCountColumn - line.size(), ' ');
  if (c.summary) {
    for (const std::string& field : *c.summary) line.append(field).append(kSeparator);
  }
  for (const long v : {c.sources, c.consumers, static_cast<long>(c.hdr2)})
    line.append(dosrt::format_int(v, 0)).append(kSeparator);
  line += dosrt::format_int(c.hdr3, 0);
  return line;
}

std::optional<ClosingLine> read_closing_line(std::string_view line) {
  ClosingLine c;
  // The count's digits; a count of nine digits or more runs into field 18.
  std::size_t digits = line.starts_with('-') ? 1 : 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // A short count must be filled up with blanks to the ninth column; a line that ends before it is
  // refused.
  if (digits < kCountColumn) {
    if (line.size() < kCountColumn || line.substr(digits, kCountColumn - digits).find_first_not_of(' ') !=
                                          std::string_view::npos)
      return std::nullopt;
  }
  const auto sections = whole_number(line.substr(0, digits));
  if (!sections) return std::nullopt;
  c.sections = *sections;
  // Cutting at the column keeps the padding out of split. If "3  40  2  1" stands there, the four
  // parts are 3 sources, 40 consumers, hdr2 of 2 and hdr3 of 1; with nine parts the first five are
  // the summary and the counts start at index 5.
  const auto parts = split(line.substr(std::max(digits, kCountColumn)));
  if (parts.size() != 4 && parts.size() != 9) return std::nullopt;
  const std::size_t counts = parts.size() - 4;
  if (counts == 5) {
    std::array<std::string, 5> summary;
    for (std::size_t k = 0; k < 5; ++k) summary[k] = parts[k];
    c.summary = std::move(summary);
  }
  const auto sources = whole_number(parts[counts]), consumers = whole_number(parts[counts + 1]);
  const auto hdr2 = int16_text(parts[counts + 2]), hdr3 = int16_text(parts[counts + 3]);
  if (!sources || !consumers || !hdr2 || !hdr3) return std::nullopt;
  c.sources = *sources;
  c.consumers = *consumers;
  c.hdr2 = *hdr2;
  c.hdr3 = *hdr3;
  return c;
}

Parsed<GeneralFile> read_general_file(std::string_view bytes) {
  const auto lines = crlf_lines(bytes);
  if (!lines) return failed<GeneralFile>(0, "a line is not ended by CR LF");
  if (lines->empty()) return failed<GeneralFile>(0, "the file is empty: there is no closing line");
  // The test for an empty list must come first, since its size less one would wrap around. Of 15
  // lines, 14 stand before the closing line and make two blocks; of 10 lines, 9 do, 9 % 7 is 2,
  // and the file fails.
  const std::size_t last = lines->size() - 1;
  if (last % kGeneralLines != 0)
    return failed<GeneralFile>(lines->size(), "the lines before the closing line are not seven per general-data block");
  GeneralFile file;
  for (std::size_t i = 0; i < last; i += kGeneralLines) {
    GeneralLines block;
    for (std::size_t k = 0; k < block.fields.size(); ++k) block.fields[k] = (*lines)[i + k];
    file.blocks.push_back(std::move(block));
  }
  const auto closing = read_closing_line((*lines)[last]);
  if (!closing)
    return failed<GeneralFile>(lines->size(), "not a closing line: the section count in nine columns, the summary "
                                              "fields, the counts of sources and consumers and two integers");
  file.closing = *closing;
  Parsed<GeneralFile> p;
  p.value = std::move(file);
  return p;
}

// ---------------------------------------------------------------- trub.wrk

std::string pipe_line(std::span<const std::string> fields) {
  std::string line(1, kPipeMark);
  for (const std::string& f : fields) {
    // One blank separates the fields, so pipe_fields could not give back an empty field or one
    // with a blank in it. With no fields at all the line is the asterisk alone.
    if (f.empty()) throw std::invalid_argument("an empty pipe field");
    for (const char c : f) {
      const auto u = static_cast<unsigned char>(c);
      if (c == ' ' || c == kPipeMark || u < 0x20 || u == 0x7F)
        throw std::invalid_argument("a pipe field holds a blank, an asterisk or a control character");
    }
    line.append(" ").append(f);
  }
  if (line.size() > kPipeLineMax) throw std::invalid_argument("a pipe line of more than 128 characters");
  return line;
}

namespace {

// The mark is the character the line must begin with: the asterisk in the list itself, a blank in
// its copy.
std::optional<std::vector<std::string>> pipe_fields(std::string_view line, char mark) {
  if (line.empty() || line.front() != mark) return std::nullopt;
  std::vector<std::string> fields;
  line.remove_prefix(1);
  while (!line.empty()) {
    if (line.front() != ' ') return std::nullopt;
    line.remove_prefix(1);
    const std::size_t end = std::min(line.find(' '), line.size());
    // Exactly one blank goes before each field. A second blank, or the end of the line right
    // behind a blank, gives 0 here and refuses the line.
    if (end == 0) return std::nullopt;
    fields.emplace_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return fields;
}

}  // namespace

// The table form of the pipe list.

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// from_chars also reads inf and nan, which the finiteness test refuses. The decimal mark is a
// point, so 3,5 is not a number here.
std::optional<double> decimal(std::string_view text) {
  text = trim(text);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> integer(std::string_view text) {
  const auto v = whole_number(trim(text));
  if (!v || *v < -99999 || *v > 99999) return std::nullopt;
  return static_cast<int>(*v);
}

// An asterisk in a name would add a cell when the row is read, and blanks at its ends would be
// lost when the reader trims the cell. An empty name passes.
void check_name(std::string_view name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == kPipeMark || u < 0x20 || u == 0x7F)
      throw std::invalid_argument("a pipe name holds an asterisk or a control character");
  }
  if (name != trim(name)) throw std::invalid_argument("a pipe name begins or ends with a blank");
}

// The row from its four numbers' texts and its name; nullopt when one is not a number.
std::optional<PipeRow> row_of(std::string_view type, std::string_view outer, std::string_view wall,
                              std::string_view nominal, std::string name) {
  const auto t = integer(type), n = integer(nominal);
  const auto o = decimal(outer), w = decimal(wall);
  if (!t || !n || !o || !w) return std::nullopt;
  return PipeRow{*t, *o, *w, *n, std::move(name)};
}

// A row of the older form: the fields behind single blanks, a blank inside
// the name written as 0xFF.
std::optional<PipeRow> older_row(std::string_view line) {
  const auto fields = pipe_fields(line, kPipeMark);
  if (!fields || fields->size() < 4) return std::nullopt;
  std::string name;
  // All that stands behind the fourth field is the name, put together again with single blanks;
  // with just four fields the name is empty.
  for (std::size_t k = 4; k < fields->size(); ++k) name += (name.empty() ? "" : " ") + (*fields)[k];
  std::replace(name.begin(), name.end(), '\xFF', ' ');
  return row_of((*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3], std::move(name));
}

// The first text after the line's leading mark, up to a blank or a mark.
std::string_view first_token(std::string_view line, char mark) {
  if (line.empty() || line.front() != mark) return {};
  line.remove_prefix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line.substr(0, std::min(line.find_first_of(" *"), line.size()));
}

// A row begins with its type, a whole number, so a first text that is not one marks the caption. A
// line without the mark, or with nothing behind it, is no caption.
bool caption_behind(std::string_view line, char mark) {
  const std::string_view first = first_token(line, mark);
  return !first.empty() && !whole_number(first);
}

// A row of the copy trub1.wrk, its cells at their bytes, blanks where the
// asterisks stood.
std::optional<PipeRow> copied_row(std::string_view line) {
  // With the asterisks gone the row cannot be split into cells, and a name may hold blanks of its
  // own, so each cell is taken from its byte range. The two blanks at the end are the blank and
  // the former asterisk that pipe_row puts behind the name.
  const auto from = static_cast<std::size_t>(kPipeName.from);
  if (line.size() < from + 2 || !line.ends_with("  ")) return std::nullopt;
  for (const Columns c : {kPipeType, kPipeOuter, kPipeWall, kPipeNominal})
    if (line[static_cast<std::size_t>(c.from - 1)] != ' ') return std::nullopt;
  auto cell = [&](Columns c) { return line.substr(static_cast<std::size_t>(c.from), static_cast<std::size_t>(c.width())); };
  std::string name(trim(line.substr(from, line.size() - from - 2)));
  return row_of(cell(kPipeType), cell(kPipeOuter), cell(kPipeWall), cell(kPipeNominal), std::move(name));
}

}  // namespace

std::string pipe_caption() { return dosrt::utf8_to_cp866(kPipeCaptionUtf8); }

std::string pipe_row(const PipeRow& row) {
  if (!std::isfinite(row.outer_mm) || std::abs(row.outer_mm) > 1e6 || row.outer_mm != std::floor(row.outer_mm))
    throw std::invalid_argument("a pipe's outer diameter is not a whole number of mm");
  // A wall too large or not finite becomes an empty text, for which decimal gives nullopt, so the
  // comparison below throws for it too. That comparison reads the text back: 3.5 returns as 3.5
  // and passes, while 3.25 loses its second decimal, no longer equals the value and throws.
  const std::string wall = std::isfinite(row.wall_mm) && std::abs(row.wall_mm) < 1e6
                               ? dosrt::format_fixed(row.wall_mm, kPipeWall.width(), kPipeWallDecimals)
                               : std::string();
  if (decimal(wall) != row.wall_mm) throw std::invalid_argument("a pipe's wall is not given by one decimal");
  check_name(row.name);
  // Blanks fill the line up to the name's first byte, so put replaces characters without changing
  // the length and the name can simply be appended. A number too wide for its cell throws;
  // otherwise it would push later cells off the bytes from which copied_row takes them.
  std::string line(static_cast<std::size_t>(kPipeName.from), ' ');
  auto put = [&](Columns c, const std::string& text, const char* what) {
    if (text.size() != static_cast<std::size_t>(c.width()))
      throw std::invalid_argument(std::string(what) + " does not fit the pipe list's " + std::to_string(c.width()) +
                                  " columns");
    line.replace(static_cast<std::size_t>(c.from), text.size(), text);
    line[static_cast<std::size_t>(c.from - 1)] = kPipeMark;
  };
  put(kPipeType, dosrt::format_int(row.type, kPipeType.width()), "the pipe type");
  put(kPipeOuter, dosrt::format_int(static_cast<long>(row.outer_mm), kPipeOuter.width()), "the outer diameter");
  put(kPipeWall, wall, "the wall");
  put(kPipeNominal, dosrt::format_int(row.nominal, kPipeNominal.width()), "the nominal diameter");
  line[static_cast<std::size_t>(kPipeName.from - 2)] = kPipeMark;
  line += row.name;
  // Padding keeps the closing asterisk in one column for short names; a longer name moves it to
  // the right, up to the 128 characters allowed.
  if (row.name.size() < static_cast<std::size_t>(kPipeName.width()))
    line.append(static_cast<std::size_t>(kPipeName.width()) - row.name.size(), ' ');
  line.append(" ").push_back(kPipeMark);
  if (line.size() > kPipeLineMax) throw std::invalid_argument("a pipe line of more than 128 characters");
  return line;
}

std::optional<PipeRow> read_pipe_row(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty() || line.front() != kPipeMark) return std::nullopt;
  // Blanks at the end are already removed, as pipe_fields would refuse them and the test of the
  // last character would miss the asterisk. A single asterisk, the leading one, marks the older
  // form.
  if (std::count(line.begin(), line.end(), kPipeMark) == 1) return older_row(line);
  if (line.back() != kPipeMark) return std::nullopt;
  std::vector<std::string_view> cells;
  // Cells are told apart by the asterisks, not by their bytes, so an unpadded *1*57*3.5*50*A* is
  // read as well: type 1, outer diameter 57, wall 3.5, nominal 50 and name A.
  for (std::string_view rest = line.substr(1, line.size() - 2);;) {
    const std::size_t at = rest.find(kPipeMark);
    cells.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  if (cells.size() != kPipeCells) return std::nullopt;
  return row_of(cells[0], cells[1], cells[2], cells[3], std::string(trim(cells[4])));
}

bool is_pipe_caption(std::string_view line) { return caption_behind(line, kPipeMark); }

std::string pipe_list_file(std::span<const PipeRow> rows) {
  std::vector<std::string> lines{pipe_caption()};
  // A row that pipe_row cannot write throws out of here, so no list with rows left out is
  // returned.
  for (const PipeRow& row : rows) lines.push_back(pipe_row(row));
  return crlf_file(lines);
}

Parsed<std::vector<PipeRow>> read_pipe_list(std::string_view bytes) {
  const auto lines = crlf_lines(bytes);
  if (!lines) return failed<std::vector<PipeRow>>(0, "a line is not ended by CR LF");
  std::vector<PipeRow> rows;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    if (i == 0 && is_pipe_caption((*lines)[i])) continue;
    auto row = read_pipe_row((*lines)[i]);
    if (!row) return failed<std::vector<PipeRow>>(i + 1, "not a row of the pipe list: the type, outer diameter, wall, nominal class and name between asterisks");
    rows.push_back(std::move(*row));
  }
  Parsed<std::vector<PipeRow>> p;
  p.value = std::move(rows);
  return p;
}

Parsed<std::vector<PipeRow>> read_pipe_list_copy(std::string_view bytes) {
  std::string text(bytes);
  if (!text.empty()) {
    if (!text.ends_with("  ")) return failed<std::vector<PipeRow>>(0, "the copy does not end in two blanks");
    // Two blanks are as long as the CR LF put in their place, so no cell moves. The blanks that
    // end the last row itself stay in front of it, where copied_row expects them.
    text.replace(text.size() - 2, 2, "\r\n");
  }
  const auto lines = crlf_lines(text);
  if (!lines) return failed<std::vector<PipeRow>>(0, "a line is not ended by CR LF");
  std::vector<PipeRow> rows;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    if (i == 0 && caption_behind((*lines)[i], ' ')) continue;
    auto row = copied_row((*lines)[i]);
    if (!row) return failed<std::vector<PipeRow>>(i + 1, "not a copied row of the pipe list: its cells at their bytes");
    rows.push_back(std::move(*row));
  }
  Parsed<std::vector<PipeRow>> p;
  p.value = std::move(rows);
  return p;
}

Parsed<std::vector<std::vector<std::string>>> read_pipe_file(std::string_view bytes) {
  return read_lines<std::vector<std::string>>(
      bytes, [](std::string_view line) { return pipe_fields(line, kPipeMark); },
      "a pipe line: an asterisk and the fields, each behind a blank");
}

Parsed<std::vector<std::vector<std::string>>> read_pipe_copy(std::string_view bytes) {
  // The last line ends in two blanks instead of its line end.
  std::string text(bytes);
  if (!text.empty()) {
    if (!text.ends_with("  ")) return failed<std::vector<std::vector<std::string>>>(0, "the copy does not end in two blanks");
    text.replace(text.size() - 2, 2, "\r\n");
  }
  // With the asterisk turned into a blank, a line begins with two blanks, the mark and the first
  // separator: "  1 57" gives the fields 1 and 57.
  return read_lines<std::vector<std::string>>(
      text, [](std::string_view line) { return pipe_fields(line, ' '); },
      "a copied pipe line: a blank and the fields, each behind a blank");
}

}  // namespace workfiles
