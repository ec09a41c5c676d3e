#include "units.hpp"

#include <array>

namespace schemview {

namespace {

// CP866 and ASCII letters to lower case, so that "КПА", "кПа" and "kPa" match.
char lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 && b <= 0x8F) return static_cast<char>(b + 0x20);  // А-П
  if (b >= 0x90 && b <= 0x9F) return static_cast<char>(b + 0x50);  // Р-Я
  if (b == 0xF0) return static_cast<char>(0xF1);                    // Ё
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

bool is_letter(char c) {
  const auto b = static_cast<unsigned char>(lower(c));
  return (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1 || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

struct Spelling {
  std::string_view lower_cp866;  // the start of the unit's name, lower case
  std::string_view unit;         // UTF-8, as printed
};

// "кгс/см" covers "кгс/см2" and "кгс/см^2".
constexpr std::array<Spelling, 6> kSpellings = {{
    {"\xAA\xAF\xA0", "кПа"},                      // кпа
    {"kpa", "кПа"},
    {"\xAC\xAF\xA0", "МПа"},                      // мпа
    {"mpa", "МПа"},
    {"\xAA\xA3\xE1/\xE1\xAC", "кгс/см²"},         // кгс/см
    {"kgf/cm", "кгс/см²"},
}};

// A spelling counts where it starts a word: "МПа" is not "кПа", nor "гкПа" either.
bool names(std::string_view lowered, const std::string& original, std::string_view spelling) {
  for (std::size_t at = lowered.find(spelling); at != std::string_view::npos; at = lowered.find(spelling, at + 1)) {
    const bool starts = at == 0 || !is_letter(original[at - 1]);
    const std::size_t end = at + spelling.size();
    const bool ends = end >= original.size() || !is_letter(original[end]);
    if (starts && ends) return true;
  }
  return false;
}

std::optional<std::string> unit_of_line(const std::string& line) {
  std::string lowered = line;
  for (char& c : lowered) c = lower(c);
  std::optional<std::string> found;
  for (const Spelling& s : kSpellings) {
    if (!names(lowered, line, s.lower_cp866)) continue;
    if (found && *found != s.unit) return std::nullopt;  // two units: the line decides nothing
    found = std::string(s.unit);
  }
  return found;
}

}  // namespace

std::optional<std::string> pressure_unit_named(const std::vector<std::string>& comments) {
  for (const std::string& line : comments)
    if (auto unit = unit_of_line(line)) return unit;
  return std::nullopt;
}

}  // namespace schemview
