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
    rt.exit(kStatusIoFailure);
  }
  if (line->empty()) return *line;
  buf[line->size() - 1] = '\0';
  return line->substr(0, line->size() - 1);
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
  std::size_t at = scanned_ - 1;
  for (int i = kept_; i < k && at != std::string_view::npos; ++i) at = line_.find(',', at + 1);
  return at;
}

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
    const char* field = line_.data() + commas_[static_cast<std::size_t>(n)] + 1;
    if (*field != '\'') continue;
    const auto rest = static_cast<std::size_t>(line_.data() + line_.size() - field - 1);
    if (dosrt::find_any<'\''>(field + 1, rest) == rest) return false;  // open to the end
  }
  return true;
}

std::string_view getfield(std::string_view line, int n) { return Fields(line, n)[n]; }

void report_write_failure(dosrt::Runtime& rt, std::string_view name) {
  rt.print_err("Не могу записать в файл "_cp866);
  rt.print_err(name);
  rt.print_err("\n");
}

void write_failed(dosrt::Runtime& rt, std::string_view name) {
  report_write_failure(rt, name);
  rt.exit(kStatusIoFailure);
}

void writestr(dosrt::Runtime& rt, std::string_view text, dosrt::Stream& out, std::string_view name) {
  if (!out.write_line(text)) write_failed(rt, name);
}

}  // namespace ressplit
