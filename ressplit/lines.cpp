#include "lines.hpp"

#include "dosrt/cp866.hpp"

namespace ressplit {

using namespace dosrt::literals;

std::optional<std::string_view> read_line(dosrt::Stream& in, LineBuffer& buf) {
  const auto line = in.gets(buf.data(), buf.size());
  if (!line) return std::nullopt;
  return line->substr(0, line->find('\0'));
}

std::string_view readstr(dosrt::Runtime& rt, LineBuffer& buf, dosrt::Stream& in) {
  const auto line = read_line(in, buf);
  if (!line) {
    rt.print_err("Конец файла"_cp866);
    rt.exit(kStatusIoFailure);
  }
  if (line->empty()) return *line;
  buf[line->size() - 1] = '\0';
  return line->substr(0, line->size() - 1);
}

std::string_view getfield(std::string_view line, int n) {
  // The first column holds the keyword's opening quote: the search for the
  // first comma begins behind it.
  std::size_t at = 0;
  for (int k = 0; k < n; ++k) {
    at = line.find(',', at + 1);
    if (at == std::string_view::npos) return {};
  }
  std::string_view field = line.substr(at + 1);
  if (!field.empty() && field.front() == '\'') {
    field.remove_prefix(1);
    return field.substr(0, field.find('\''));
  }
  return field.substr(0, field.find(','));
}

void report_write_failure(dosrt::Runtime& rt, std::string_view name) {
  rt.print_err("Не могу записать в файл "_cp866);
  rt.print_err(name);
  rt.print_err("\n");
}

void writestr(dosrt::Runtime& rt, std::string_view text, dosrt::Stream& out, std::string_view name) {
  if (out.write(text) && out.write("\n")) return;
  report_write_failure(rt, name);
  rt.exit(kStatusIoFailure);
}

}  // namespace ressplit
