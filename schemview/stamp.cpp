/*
 * Reads the title block's settings from text of "key = value" lines into a Stamp. Each line is
 * trimmed, checked for encoding and split at its first equals sign; a sign line is split again at
 * semicolons and adds a signer, while the other keys fill one field each. The first bad line ends
 * the reading with a message, and the partly filled Stamp is dropped.
 */
#include "stamp.hpp"

#include <array>
#include <utility>

namespace schemview {

namespace {

// A carriage return is cut from the end only, which lets files with CRLF line ends through.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

// Whether the text is valid UTF-8 without control characters.
bool clean_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xD0 gives 2, while a stray continuation byte such
    // as 0x80 gives 0 and is refused.
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // The length test must come before the loop below, which reads s[i + k] up to n - 1. Two-byte
    // leads under 0xC2 would be overlong forms of ASCII.
    if (n == 0 || (n == 2 && b < 0xC2) || i + n > s.size() || (n == 1 && b < 0x20 && b != '\t')) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Returns at least one element, empty for empty text, so the caller may read p[0] unchecked. A
// trailing semicolon adds an empty last part.
std::vector<std::string> parts(std::string_view v) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t semi = v.find(';');
    out.emplace_back(trimmed(v.substr(0, semi)));
    if (semi == std::string_view::npos) return out;
    v.remove_prefix(semi + 1);
  }
}

}  // namespace

StampRead parse_stamp(std::string_view text, std::string_view name) {
  const auto fail = [&](std::size_t line, const std::string& why) {
    const std::string at = line == 0 ? std::string(name) : std::string(name) + ":" + std::to_string(line);
    return StampRead{std::nullopt, at + ": " + why};
  };
  if (text.size() > kMostStampBytes)
    return fail(0, "файл штампа больше " + std::to_string(kMostStampBytes / 1024) +
                       " КиБ: это не файл настроек штампа; проверьте имя в --stamp");
  // A byte order mark left in place would become part of the first key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Stamp s;
  // The pointers lead into s, so s must stay where it is until the loop is over.
  const std::array<std::pair<std::string_view, std::string*>, 5> fields = {{{"organisation", &s.organisation},
                                                                           {"designation", &s.designation},
                                                                           {"object", &s.object},
                                                                           {"stage", &s.stage},
                                                                           {"drawing", &s.drawing}}};
  std::size_t line = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++line;
    const std::size_t lf = text.find('\n');
    const std::string_view raw = trimmed(text.substr(0, lf));
    // A last line without a newline empties the text, which ends the loop.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (raw.empty() || raw.front() == '#') continue;
    if (!clean_utf8(raw)) return fail(line, "текст не в UTF-8 или с управляющими символами; сохраните файл в UTF-8");
    const std::size_t eq = raw.find('=');
    if (eq == std::string_view::npos)
      return fail(line, "нет знака «=»: каждая строка — «ключ = значение»; поправьте строку");
    const std::string_view key = trimmed(raw.substr(0, eq)), value = trimmed(raw.substr(eq + 1));
    if (key == "sign") {
      const auto p = parts(value);
      if (p.size() > 3 || p[0].empty())
        return fail(line, "sign — это «должность ; фамилия» или «должность ; фамилия ; дата»; поправьте строку");
      if (s.signers.size() == kMostSigners)
        return fail(line, "в таблице подписей " + std::to_string(kMostSigners) + " строк, больше не помещается; уберите лишние sign");
      s.signers.push_back({p[0], p.size() > 1 ? p[1] : "", p.size() > 2 ? p[2] : ""});
      continue;
    }
    bool known = false;
    for (const auto& [k, field] : fields)
      if (key == k) {
        *field = std::string(value);
        known = true;
      }
    if (!known)
      return fail(line, "неизвестный ключ «" + std::string(key) +
                            "»; ключи: organisation, designation, object, stage, drawing, sign");
  }
  return {std::move(s), {}};
}

}  // namespace schemview
