// ressplit on arbitrary talvo.wk1, razbor.txt and trub.wrk, against a model
// of the whole run written from the layouts: the header integers, every report
// line as the read with the limit 140 cuts it, each block's fields by the field
// rules, the four work files line by line with the closing line and its
// counts, the messages, the pipe-list copy and the exit status. Whatever the
// files hold:
//  - it ends with 6, 1 or 100;
//  - it never changes talvo.wk1, razbor.txt or trub.wrk;
//  - every work file holds exactly the lines the report's blocks give, so the
//    counts in the closing line are the numbers of lines in potr.wrk, uch.wrk
//    and istk.wrk, and every potr.wrk line is field 8, two blanks and field 9
//    of a 'USEL' line;
//  - the stream operations of a run grow at most linearly with the input.
//
// Input: the options byte, then talvo.wk1, razbor.txt and trub.wrk parted by
// the separator.
#include "ressplit.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "decimal.hpp"
#include "dosrt/cp866.hpp"
#include "dosrt/scan.hpp"
#include "fields.hpp"
#include "input.hpp"
#include "programs.hpp"
#include "textmode.hpp"
#include "workdir.hpp"

namespace {

using namespace dosrt::literals;
using fuzzkit::field_of;
using fuzzkit::require;

constexpr std::array<std::string_view, 5> kOutputs = {"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk", "trub1.wrk"};
enum Output { Talvo, Potr, Uch, Istk, Trub1 };

struct Expected {
  int code = 6;
  std::string err;                                  // in memory, LF line ends
  std::array<std::optional<std::string>, 5> files;  // in memory; nullopt: not created
};

bool c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the standard decimal conversion of a field gives 0: no number at its
// beginning, or one whose value is zero.
bool reads_as_zero(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && c_space(t[i])) ++i;
  const std::size_t j = fuzzkit::decimal_end(t, i);
  if (j == i) return true;
  const std::string number(t.substr(i, j - i));
  return std::strtod(number.c_str(), nullptr) == 0.0;
}

std::string join(std::string_view line, std::initializer_list<int> numbers) {
  std::string out;
  bool first = true;
  for (const int n : numbers) {
    if (!first) out += "  ";
    out += field_of(line, n);
    first = false;
  }
  return out;
}

std::string copy_of_pipe_list(std::string_view raw) {
  const std::string s = fuzzkit::text_content(raw);
  std::string out;
  char last = 0;
  for (const char c : s) {
    out += c == '*' ? ' ' : c;
    if (c != '*') last = c;
  }
  out = fuzzkit::crlf(out);
  if (last == '\n') out.replace(out.size() - 2, 2, "  ");
  return out;
}

struct Report {
  std::string talvo, potr, uch, istk, summary, err;
  long nuch = 0, nistk = 0, npotr = 0;
};

void take_block(Report& r, std::string_view line, std::int16_t hdr2) {
  if (line.starts_with("'USEL'")) {
    if (reads_as_zero(field_of(line, 9))) return;
    ++r.npotr;
    r.potr += join(line, {8, 9}) + "\n";
  } else if (line.starts_with("'UCHAST'")) {
    ++r.nuch;
    r.uch += (hdr2 > 1 ? join(line, {7, 1, 2, 4, 3, 5, 6}) : join(line, {1, 2, 4, 3, 5, 6})) + "  \n";
  } else if (line.starts_with("'ISTK'")) {
    ++r.nistk;
    r.istk += join(line, {8, 10, 9}) + "\n";
  } else if (line.starts_with("'OBS'")) {
    for (int n = 11; n <= 17; ++n) r.talvo += std::string(field_of(line, n)) + "\n";
    r.summary = join(line, {18, 19, 20, 21, 22});
    r.summary.pop_back();  // the line end behind field 22, or whatever stands last
    r.summary += "  ";
  } else {
    r.err += std::string("Неопознанное имя блока \n"_cp866) + std::string(line);
  }
}

Expected model(const std::optional<std::string_view>& wk1, const std::optional<std::string_view>& razbor,
               const std::optional<std::string_view>& trub) {
  Expected e;
  if (!wk1) return {1, std::string("Файл TALVO.WK1 не найден\n"_cp866), {}};
  fuzzkit::TextCursor at;
  const auto header = fuzzkit::read_text_line(*wk1, at, 140);
  if (!header) return {100, std::string("Конец файла"_cp866), {}};
  std::string text(fuzzkit::before_nul(header->text));
  if (!text.empty()) text.pop_back();
  std::int16_t hdr2 = 0, hdr3 = 0;
  if (dosrt::scan(text, "%d%d%d", {&hdr3, &hdr2, &hdr3}).out_of_range)
    return {100, std::string("Число вне диапазона в заголовке TALVO.WK1\n"_cp866), {}};
  if (!razbor) return {1, std::string("Файл razbor.txt не найден\n"_cp866), {}};

  Report r;
  for (const auto& line : fuzzkit::text_lines(*razbor, 140, 140)) take_block(r, fuzzkit::before_nul(line.text), hdr2);
  std::string closing = std::to_string(r.nuch);
  closing.resize(std::max<std::size_t>(closing.size(), 9), ' ');
  closing += r.summary + std::to_string(r.nistk) + "  " + std::to_string(r.npotr) + "  " + std::to_string(hdr2) + "  " +
             std::to_string(hdr3);
  e.files[Talvo] = r.talvo + closing + "\n";
  e.files[Potr] = r.potr;
  e.files[Uch] = r.uch;
  e.files[Istk] = r.istk;
  e.err = r.err;
  if (!trub) {
    e.err += "Не могу открыть файл trub.wrk\n"_cp866;
    e.code = 1;
    e.files[Trub1] = "";
  } else {
    e.files[Trub1] = copy_of_pipe_list(*trub);
  }
  return e;
}

void compare(const Expected& want, const fuzzkit::Outcome& got, const fuzzkit::WorkDir& dir) {
  require(got.code == 6 || got.code == 1 || got.code == 100,
          [&] { return std::string("exit status " + std::to_string(got.code)); });
  require(got.code == want.code, [&] {
    return std::string("exit status " + std::to_string(got.code) + ", the model says " + std::to_string(want.code) +
                       "; messages " + fuzzkit::printable(got.err));
  });
  require(got.out.empty(), "ressplit printed on standard output");
  const std::string err = fuzzkit::crlf(want.err);
  require(got.err == err, [&] {
    return std::string("messages " + fuzzkit::printable(got.err) + ", the model says " + fuzzkit::printable(err));
  });
  for (std::size_t k = 0; k < kOutputs.size(); ++k) {
    const auto bytes = dir.read(kOutputs[k]);
    const std::string name(kOutputs[k]);
    if (!want.files[k]) {
      require(!bytes, [&] { return std::string(name + " was created"); });
      continue;
    }
    // trub1.wrk is a byte copy with its own line-end rule; the others are text written line by line.
    const std::string expected = k == Trub1 ? *want.files[k] : fuzzkit::crlf(*want.files[k]);
    require(bytes.has_value(), [&] { return std::string(name + " was not created"); });
    require(*bytes == expected, [&] {
      return std::string(name + " holds " + fuzzkit::printable(*bytes) + ", the layouts give " +
                         fuzzkit::printable(expected));
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzkit::WorkDir dir;
  const fuzzkit::ProgramInput in = fuzzkit::split_input(data, size, 3);
  const bool lower = fuzzkit::lower_case_names(in.options);
  const std::array<std::string_view, 3> names = {lower ? "talvo.wk1" : "TALVO.WK1", lower ? "razbor.txt" : "RAZBOR.TXT",
                                                 lower ? "trub.wrk" : "TRUB.WRK"};
  std::array<std::optional<std::string_view>, 3> inputs;
  dir.reset();
  for (std::size_t k = 0; k < in.files.size(); ++k) {
    dir.write(names[k], in.files[k]);
    inputs[k] = in.files[k];
  }

  const fuzzkit::Outcome run = fuzzkit::run_program(dir, ressplit::run, fuzzkit::window_of(in.options));
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto bytes = dir.read(names[k]);
    require(bytes.has_value() == inputs[k].has_value() && (!bytes || *bytes == *inputs[k]),
            [&] { return std::string(std::string(names[k]) + " changed"); });
  }
  require(run.operations <= fuzzkit::operation_bound(size), [&] {
    return std::string(std::to_string(run.operations) + " stream operations for " + std::to_string(size) + " bytes");
  });
  compare(model(inputs[0], inputs[1], inputs[2]), run, dir);
  return 0;
}
