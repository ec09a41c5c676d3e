/*
 * Reads text lines into a buffer the caller owns and writes lines out, ending the run when a
 * required read or a write fails. A returned line is valid only until the buffer's next use.
 */
#include "lines.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dosrt/bytescan.hpp"
#include "dosrt/cp866.hpp"

namespace ressplit {

using namespace dosrt::literals;

std::optional<std::string_view> read_line(dosrt::Stream& in, LineBuffer& buf) {
  const auto line = in.gets(buf.data(), buf.size());
  if (!line) return std::nullopt;
  return dosrt::before_nul(*line);
}

std::string_view readstr(dosrt::Runtime& rt, LineBuffer& buf, dosrt::Stream& in) {
  const auto line = read_line(in, buf);
  if (!line) {
    rt.print_err("Конец файла"_cp866);
    rt.exit(kExitIoFailure);
  }
  // Without this test, size() - 1 would wrap round for an empty line. Below, the NUL replaces the
  // dropped character, so "ab" and its LF become "ab".
  if (line->empty()) return *line;
  buf[line->size() - 1] = '\0';
  return line->substr(0, line->size() - 1);
}

void report_write_failure(dosrt::Runtime& rt, std::string_view name) {
  rt.print_err("Не могу записать в файл "_cp866);
  rt.print_err(name);
  rt.print_err("\n");
}

void write_failed(dosrt::Runtime& rt, std::string_view name) {
  report_write_failure(rt, name);
  rt.exit(kExitIoFailure);
}

void writestr(dosrt::Runtime& rt, std::string_view text, dosrt::Stream& out, std::string_view name) {
  if (!out.write_line(text)) write_failed(rt, name);
}

}  // namespace ressplit
