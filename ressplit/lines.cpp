#include "lines.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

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

namespace {

// The bytes of an eight-byte word of text that are commas: the high bit of each
// such byte set, nothing else. Exact, as no step carries from one byte into the next.
std::uint64_t comma_bytes(std::uint64_t word) {
  constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2CULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ kCommas;  // a comma is a zero byte now
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace

// The first column holds the keyword's opening quote: the search for the
// first comma begins behind it. Commas stand a few characters apart, so the
// line is looked at eight characters at a time, without a branch per character.
Fields::Fields(std::string_view line) : line_(line) {
  commas_[0] = 0;
  std::size_t at = 1;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= line_.size() && kept_ < kKept; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, line_.data() + at, 8);
      for (std::uint64_t m = comma_bytes(word); m != 0; m &= m - 1)
        commas_[static_cast<std::size_t>(++kept_)] = at + static_cast<std::size_t>(std::countr_zero(m) / 8);
    }
  }
  for (; at < line_.size() && kept_ < kKept; ++at)
    if (line_[at] == ',') commas_[static_cast<std::size_t>(++kept_)] = at;
  scanned_ = at;
}

std::size_t Fields::comma_beyond_kept(int k) const {
  if (scanned_ >= line_.size()) return std::string_view::npos;  // the line has no more
  std::size_t at = scanned_ - 1;
  for (int i = kept_; i < k && at != std::string_view::npos; ++i) at = line_.find(',', at + 1);
  return at;
}

std::string_view Fields::operator[](int n) const {
  const std::size_t at = comma(n);
  if (at == std::string_view::npos || at + 1 >= line_.size()) return {};
  const char* field = line_.data() + at + 1;
  const char* end = line_.data() + line_.size();
  if (*field == '\'') {
    ++field;
    const auto* quote = static_cast<const char*>(std::memchr(field, '\'', static_cast<std::size_t>(end - field)));
    return {field, quote != nullptr ? quote : end};
  }
  const std::size_t next = comma(n + 1);
  return {field, next == std::string_view::npos ? end : line_.data() + next};
}

std::string_view getfield(std::string_view line, int n) { return Fields(line)[n]; }

void report_write_failure(dosrt::Runtime& rt, std::string_view name) {
  rt.print_err("Не могу записать в файл "_cp866);
  rt.print_err(name);
  rt.print_err("\n");
}

void writestr(dosrt::Runtime& rt, std::string_view text, dosrt::Stream& out, std::string_view name) {
  if (out.write_line(text)) return;
  report_write_failure(rt, name);
  rt.exit(kStatusIoFailure);
}

}  // namespace ressplit
