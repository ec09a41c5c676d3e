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

Fields::Fields(std::string_view line) : line_(line) {
  // The first column holds the keyword's opening quote: the search for the
  // first comma begins behind it.
  // Commas stand a few characters apart: a plain loop beats a search per comma.
  for (std::size_t at = 1; at < line_.size() && kept_ < kKept; ++at)
    if (line_[at] == ',') commas_[static_cast<std::size_t>(++kept_)] = at;
}

std::size_t Fields::comma(int k) const {
  if (k <= kept_) return commas_[static_cast<std::size_t>(k)];
  if (kept_ < kKept) return std::string_view::npos;  // the line has no more
  std::size_t at = commas_[kKept];
  for (int i = kKept; i < k && at != std::string_view::npos; ++i) at = line_.find(',', at + 1);
  return at;
}

std::string_view Fields::operator[](int n) const {
  const std::size_t at = comma(n);
  if (at == std::string_view::npos || at >= line_.size()) return {};
  std::string_view field = line_.substr(at + 1);
  if (!field.empty() && field.front() == '\'') {
    field.remove_prefix(1);
    return field.substr(0, field.find('\''));
  }
  const std::size_t next = comma(n + 1);
  return next == std::string_view::npos ? field : line_.substr(at + 1, next - at - 1);
}

std::string_view getfield(std::string_view line, int n) { return Fields(line)[n]; }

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
