/*
 * Finds the pressure unit that a file's comment lines name, and gives a unit's text for printing.
 * The bytes are cut into lines, those starting with "**" are kept, and each is lowered and
 * searched for a table of spellings until one line yields a single unit. Matching works on CP866
 * bytes, while the printed text is UTF-8.
 */
#include "workfiles/units.hpp"

#include <algorithm>
#include <array>

namespace workfiles {

namespace {

// CP866 and ASCII letters to lower case, so that "КПА", "кПа" and "kPa" match.
char lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 && b <= 0x8F) return static_cast<char>(b + 0x20);  // А-П
  // CP866 parts its small letters: а-п start at 0xA0 but р-я at 0xE0, so Р (0x90) needs the larger
  // step.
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
  PressureUnit unit;
};

// "кгс/см" covers "кгс/см2" and "кгс/см^2".
constexpr std::array<Spelling, 6> kSpellings = {{
    {"\xAA\xAF\xA0", PressureUnit::Kpa},                // кпа
    {"kpa", PressureUnit::Kpa},
    {"\xAC\xAF\xA0", PressureUnit::Mpa},                // мпа
    {"mpa", PressureUnit::Mpa},
    {"\xAA\xA3\xE1/\xE1\xAC", PressureUnit::KgfCm2},   // кгс/см
    {"kgf/cm", PressureUnit::KgfCm2},
}};

// A spelling counts where it starts a word: "МПа" is not "кПа", nor "гкПа" either.
bool names(std::string_view lowered, std::string_view original, std::string_view spelling) {
  for (std::size_t at = lowered.find(spelling); at != std::string_view::npos; at = lowered.find(spelling, at + 1)) {
    // lower() maps byte for byte, so an offset in lowered fits original too. In "кгс/см2" the
    // spelling ends before "2", which is no letter, so it counts.
    const bool starts = at == 0 || !is_letter(original[at - 1]);
    const std::size_t end = at + spelling.size();
    const bool ends = end >= original.size() || !is_letter(original[end]);
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::string_view unit_text(PressureUnit unit) {
  switch (unit) {
    case PressureUnit::Kpa: return "кПа";
    case PressureUnit::Mpa: return "МПа";
    case PressureUnit::KgfCm2: return "кгс/см²";
    case PressureUnit::Unstated: break;
  }
  return {};
}

PressureUnit unit_named(std::string_view line) {
  std::string lowered(line);
  for (char& c : lowered) c = lower(c);
  PressureUnit found = PressureUnit::Unstated;
  for (const Spelling& s : kSpellings) {
    if (!names(lowered, line, s.lower_cp866)) continue;
    // Two spellings of the same unit, such as "кПа" and "kPa", do not clash.
    if (found != PressureUnit::Unstated && found != s.unit) return PressureUnit::Unstated;  // two units
    found = s.unit;
  }
  return found;
}

PressureUnit pressure_unit_named(const std::vector<std::string>& comments) {
  // A line with two units gives Unstated, so it is passed over and a later line may still decide.
  for (const std::string& line : comments)
    if (const PressureUnit unit = unit_named(line); unit != PressureUnit::Unstated) return unit;
  return PressureUnit::Unstated;
}

PressureUnit stated_pressure_unit(std::string_view bytes) {
  std::vector<std::string> comments;
  while (!bytes.empty()) {
    // Without a final LF, find gives npos; min turns that into the rest of the bytes, and the min
    // below keeps remove_prefix in range.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("**")) comments.emplace_back(line);
  }
  return pressure_unit_named(comments);
}

}  // namespace workfiles
