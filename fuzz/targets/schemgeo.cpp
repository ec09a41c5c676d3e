// schemgeo on arbitrary TALVO.WK1 and TALVO.WK2. Whatever the files hold:
//  - it ends with 0 and prints nothing, or with 100 and prints one line;
//  - neither file changes its length, no file is created;
//  - a changed byte lies in a column the program owns, in a line that holds
//    the whole column before its line end: header bytes 5 to 57, bytes 26 to
//    35 of the first nuzl node lines (the count read from bytes 0 to 4), bytes
//    85 to 124 of a section line, with
//    lines as the limits of the reads cut them (120 for the header, then 100;
//    130 in TALVO.WK2) and positions counted in the file; and what it wrote
//    there is number text;
//  - a second run on the output of a successful run succeeds and changes nothing;
//  - the stream operations of a run grow at most linearly with the input.
//
// Input: the options byte, then TALVO.WK1, the separator, TALVO.WK2.
#include "schemgeo.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "input.hpp"
#include "programs.hpp"
#include "textmode.hpp"
#include "workdir.hpp"

namespace {

using fuzzkit::require;

struct Region {
  std::size_t from, to;  // raw offsets, [from, to)
};

// The columns [from, to) of every given line that holds them whole before its line end.
void own(std::vector<Region>& regions, const fuzzkit::TextLine& line, std::size_t from, std::size_t to) {
  if (line.start + to <= line.text_end) regions.push_back({line.start + from, line.start + to});
}

// The node count as "  %d" reads it; nullopt when no number converts or it
// does not fit 16 bits.
std::optional<long> node_count(std::string_view header) {
  std::size_t i = 0;
  while (i < header.size() && (header[i] == ' ' || (header[i] >= '\t' && header[i] <= '\r'))) ++i;
  const bool negative = i < header.size() && header[i] == '-';
  if (i < header.size() && (header[i] == '-' || header[i] == '+')) ++i;
  long v = 0;
  std::size_t digits = 0;
  for (; i < header.size() && header[i] >= '0' && header[i] <= '9'; ++i, ++digits)
    v = std::min(v * 10 + (header[i] - '0'), 100000L);
  if (digits == 0 || v > 32767) return std::nullopt;
  return negative ? -v : v;
}

std::vector<Region> wk1_columns(std::string_view raw) {
  const auto lines = fuzzkit::text_lines(raw, 120, 100);
  std::vector<Region> regions;
  if (lines.empty()) return regions;
  own(regions, lines[0], 5, 58);
  // The count stands in bytes 0 to 4 of the file, in front of the columns.
  const std::string_view front = raw.substr(0, std::min<std::size_t>(5, lines[0].text_end));
  const long nuzl = front.find('\r') == std::string_view::npos ? node_count(fuzzkit::before_nul(front)).value_or(0) : 0;
  for (long n = 1; n <= nuzl && n < static_cast<long>(lines.size()); ++n)
    own(regions, lines[static_cast<std::size_t>(n)], 26, 36);
  return regions;
}

std::vector<Region> wk2_columns(std::string_view raw) {
  std::vector<Region> regions;
  for (const auto& line : fuzzkit::text_lines(raw, 130, 130)) {
    const std::string_view text = fuzzkit::before_nul(line.text);
    if (!text.empty() && text[0] == '*' && (text.size() < 2 || text[1] != '*')) own(regions, line, 85, 125);
  }
  return regions;
}

bool number_text(char c) { return c == ' ' || c == '.' || c == '-' || (c >= '0' && c <= '9'); }

void check_in_place(std::string_view name, std::string_view before, const std::optional<std::string>& after,
                    const std::vector<Region>& owned) {
  const std::string file(name);
  require(after.has_value(), [&] { return std::string(file + " disappeared"); });
  require(after->size() == before.size(), [&] {
    return std::string(file + " changed its length from " + std::to_string(before.size()) + " to " +
                       std::to_string(after->size()));
  });
  std::size_t r = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == (*after)[i]) continue;
    while (r < owned.size() && owned[r].to <= i) ++r;
    require(r < owned.size() && owned[r].from <= i, [&] {
      return std::string(file + ": byte " + std::to_string(i) + " changed outside the columns the program owns");
    });
    require(number_text((*after)[i]), [&] {
      return std::string(file + ": byte " + std::to_string(i) + " became " +
                         fuzzkit::printable(std::string_view(&(*after)[i], 1)));
    });
  }
}

void check_console(const fuzzkit::Outcome& run) {
  require(run.code == 0 || run.code == 100, [&] { return std::string("exit code " + std::to_string(run.code)); });
  if (run.code == 0) {
    require(run.out.empty(), [&] { return std::string("a successful run printed " + fuzzkit::printable(run.out)); });
  } else {
    const std::size_t end = run.out.find("\r\n");
    require(!run.out.empty() && run.out[0] == ' ' && end == run.out.size() - 2,
            [&] { return std::string("a failed run printed not one message line: " + fuzzkit::printable(run.out)); });
  }
  require(run.err.empty(), "schemgeo printed on standard error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzkit::WorkDir dir;
  const fuzzkit::ProgramInput in = fuzzkit::split_input(data, size, 2);
  const bool lower = fuzzkit::lower_case_names(in.options);
  const std::string_view wk1 = lower ? "talvo.wk1" : "TALVO.WK1";
  const std::string_view wk2 = lower ? "talvo.wk2" : "TALVO.WK2";
  const std::size_t window = fuzzkit::window_of(in.options);
  dir.reset();
  for (std::size_t k = 0; k < in.files.size(); ++k) dir.write(k == 0 ? wk1 : wk2, in.files[k]);

  const fuzzkit::Outcome first = fuzzkit::run_program(dir, schemgeo::run, window);
  check_console(first);
  require(first.operations <= fuzzkit::operation_bound(size), [&] {
    return std::string(std::to_string(first.operations) + " stream operations for " + std::to_string(size) + " bytes");
  });
  const auto out1 = dir.read(wk1);
  const auto out2 = dir.read(wk2);
  if (in.files.empty()) require(!out1, "TALVO.WK1 was created");
  if (in.files.size() < 2) require(!out2, "TALVO.WK2 was created");
  if (!in.files.empty()) check_in_place("TALVO.WK1", in.files[0], out1, wk1_columns(in.files[0]));
  if (in.files.size() > 1) check_in_place("TALVO.WK2", in.files[1], out2, wk2_columns(in.files[1]));
  if (first.code != 0) return 0;

  const fuzzkit::Outcome second = fuzzkit::run_program(dir, schemgeo::run, window);
  require(second.code == 0, [&] { return std::string("a second run failed: " + fuzzkit::printable(second.out)); });
  require(second.out.empty(), [&] { return std::string("a second run printed " + fuzzkit::printable(second.out)); });
  require(dir.read(wk1) == out1 && dir.read(wk2) == out2, "a second run changed the files");
  return 0;
}
