/*
 * Cuts a report line into its comma-separated fields and builds such lines for writing. For
 * reading, a Fields object records comma positions once; operator[] answers from them, or goes
 * through field and comma_beyond_kept for quoted and later fields. For writing, report_line checks
 * the field count against the layout, puts each text through check_field before put_field, and
 * checks the length last. Fields are handed out as views into the caller's line, which must
 * outlive them.
 */
#include "workfiles/report.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "dosrt/bytescan.hpp"
#include "dosrt/scan.hpp"

namespace workfiles {

const BlockLayout* block_of(std::string_view line) {
  for (const BlockLayout& block : kBlocks)
    if (line.starts_with(block.keyword)) return &block;
  return nullptr;
}

const BlockLayout& layout_of(Block kind) {
  return *std::find_if(kBlocks.begin(), kBlocks.end(), [kind](const BlockLayout& b) { return b.kind == kind; });
}

// The first column holds the keyword's opening quote: the search for the
// first comma begins behind it. Commas stand a few characters apart, so the
// line is looked at sixteen characters at a time, without a branch per character.
Fields::Fields(std::string_view line, int last_field) : line_(line), kept_limit_(std::min(last_field + 1, kKept)) {
  commas_[0] = 0;
  const std::size_t size = line_.size();
  std::size_t at = 1;
  if (size >= dosrt::kScanBlock + 1) {
    const auto keep = [this](std::size_t from, std::uint32_t mask) {
      // Clearing the lowest set bit steps from comma to comma; bit 5 of the first block is column
      // 6 of the line, as blocks start at column 1. A block's commas are all stored even past the
      // limit: at most 23 are kept before it and 16 come with it, so the last index used is 39,
      // which the 40 places of commas_ hold.
      for (; mask != 0; mask &= mask - 1)
        commas_[static_cast<std::size_t>(++kept_)] = 1 + from + static_cast<std::size_t>(std::countr_zero(mask));
      return kept_ < kept_limit_;
    };
    at += dosrt::for_each_block(line_.data() + 1, size - 1, dosrt::block_mask<','>, keep);
  }
  for (; at < size && kept_ < kept_limit_; ++at)
    if (line_[at] == ',') commas_[static_cast<std::size_t>(++kept_)] = at;
  scanned_ = at;
}

std::size_t Fields::comma_beyond_kept(int k) const {
  if (scanned_ >= line_.size()) return std::string_view::npos;  // the line has no more
  // Starts on the last scanned character, so the first find begins at scanned_. With 24 commas
  // kept, a call for the 26th searches twice.
  std::size_t at = scanned_ - 1;
  for (int i = kept_; i < k && at != std::string_view::npos; ++i) at = line_.find(',', at + 1);
  return at;
}

// Commas inside a quoted field still count for the fields behind it: in 'K','a,b',5 field 1 is a,b
// while field 2 is b' and field 3 is 5.
std::string_view Fields::field(int n) const {
  const std::size_t at = comma(n);
  if (at == std::string_view::npos || at + 1 >= line_.size()) return {};
  const char* field = line_.data() + at + 1;
  const char* end = line_.data() + line_.size();
  if (*field == '\'') {
    ++field;
    return {field, field + dosrt::find_any<'\''>(field, static_cast<std::size_t>(end - field))};
  }
  const std::size_t next = comma(n + 1);
  return {field, next == std::string_view::npos ? end : line_.data() + next};
}

bool Fields::same_with_line_end(int first, int last) const {
  // A comma behind the last of them ends every plain one before the line end.
  if (last + 1 > kept_) return false;
  for (int n = first; n <= last; ++n) {
    // Another comma is kept behind field n, so the character after comma n lies inside the line
    // and can be read.
    const char* field = line_.data() + commas_[static_cast<std::size_t>(n)] + 1;
    if (*field != '\'') continue;
    const auto rest = static_cast<std::size_t>(line_.data() + line_.size() - field - 1);
    if (dosrt::find_any<'\''>(field + 1, rest) == rest) return false;  // open to the end
  }
  return true;
}

std::string_view getfield(std::string_view line, int n) { return Fields(line, n)[n]; }

namespace {

[[noreturn]] void refuse(int field, const std::string& why) {
  throw std::invalid_argument("report field " + std::to_string(field) + ": " + why);
}

// The whole text is one decimal number as the conversions read it.
bool is_number(std::string_view text) {
  float value = 0;
  const auto r = dosrt::scan(text, "%f", {&value});
  return r.assigned == 1 && r.consumed == text.size() && text.front() != ' ';
}

void check_field(int n, std::string_view text) {
  if (text.size() > kReportFieldMax) refuse(n, "longer than 29 characters");
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == ',') refuse(n, "holds a comma, which would start a new field");
    if (u < 0x20 || u == 0x7F) refuse(n, "holds a control character");
  }
  if (!text.empty() && text.front() == '\'') refuse(n, "begins with a quote");
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) refuse(n, "begins or ends with a blank");
  if (text.find(kSeparator) != std::string_view::npos) refuse(n, "holds two blanks in a row");
}

void put_field(std::string& line, std::string_view text, bool plain) {
  line += ',';
  // A quote inside the text would close a quoted field early, so such a text goes plain;
  // check_field has refused a leading one by then.
  if (plain || text.empty() || is_number(text) || text.find('\'') != std::string_view::npos) {
    line += text;
    return;
  }
  line.append("'").append(text).append("'");
}

}  // namespace

std::string report_line(Block kind, std::span<const std::string> fields) {
  const BlockLayout& block = layout_of(kind);
  const auto taken = static_cast<std::size_t>(block.last_field - block.first_field + 1);
  if (fields.size() != taken)
    throw std::invalid_argument("a " + std::string(block.keyword) + " block takes " + std::to_string(taken) +
                                " fields, not " + std::to_string(fields.size()));
  std::string line(block.keyword);
  // For a first field 8 this writes seven zeros, which puts the first text behind the eighth
  // comma.
  for (int n = 1; n < block.first_field; ++n) line += ",0";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const int n = block.first_field + static_cast<int>(k);
    check_field(n, fields[k]);
    put_field(line, fields[k], kind == Block::General && n == block.last_field);
  }
  if (kind != Block::General) line += ",0";
  if (line.size() > kReportMax - 1)
    throw std::invalid_argument("a " + std::string(block.keyword) + " line of " + std::to_string(line.size()) +
                                " characters: a report line holds at most 138 and its line end");
  return line;
}

std::string report_number(double value, int decimals) {
  if (!std::isfinite(value)) throw std::invalid_argument("a report number that is not finite");
  if (decimals < 0 || decimals > 20) throw std::invalid_argument("a report number with " + std::to_string(decimals) + " decimals");
  char text[400];  // "%.*f" of the largest double: 309 digits and the decimals
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // -0.004 with two decimals gives -0.00, which is only sign, zeros and point and loses the sign;
  // -0.006 gives -0.01 and keeps it.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace workfiles
