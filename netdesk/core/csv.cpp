/*
 * Turns the bytes of a CSV file into UTF-8 text, splits that text into records, and writes records
 * back as lines. Decoding comes first, since the reader looks for separators and quotes byte by
 * byte, which works in UTF-8 because no byte of a longer character equals an ASCII one. The reader
 * keeps its position and line number between calls and fills a row that the caller passes in
 * again. Bad input raises SyntaxError with the line to look at. The version for Excel joins both
 * halves: it reads each record, changes its decimal numbers and writes it out again.
 */
#include "netdesk/core/csv.hpp"
#include "netdesk/core/system.hpp"


#include <algorithm>
#include <cerrno>
#include <memory>

namespace netdesk::csv {
namespace {

// The quote is among the stops so that one inside an unquoted field halts the scan and is
// reported, not taken as text.
bool ends_field(char c, char separator) { return c == separator || c == '\r' || c == '\n' || c == '"'; }

// The line of the file a byte stands on, from 1.
int line_of(std::string_view text, std::size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Where the text stops being UTF-8, or npos when it is UTF-8 throughout.
std::size_t invalid_utf8_at(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // The leading bits give the number of continuation bytes: 0xD0 is 110 10000, so one follows. A
    // stray continuation byte matches no pattern, gets 0 and is rejected below.
    std::size_t extra = (byte >> 5) == 6 ? 1 : (byte >> 4) == 14 ? 2 : (byte >> 3) == 30 ? 3 : 0;
    // 0xC0 and 0xC1 could only start an overlong form of an ASCII character. A character cut off
    // by the end of the text is reported at its first byte, which also keeps text[i + k] within
    // bounds.
    if (extra == 0 || (extra == 1 && byte < 0xC2) || i + extra >= text.size()) return i;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return i;
    i += extra + 1;
  }
  return std::string_view::npos;
}

// Whether the bytes above ASCII are those of Russian text in Windows-1251:
// letters (А–я, Ё, ё) and the signs Russian text uses (dashes, «», №, NBSP).
// Text saved by DOS (CP866) has most of them in 0x80–0xAF and is not taken.
bool looks_like_1251(std::string_view text) {
  std::size_t high = 0, russian = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) continue;
    ++high;
    if (byte >= 0xC0 || byte == 0xA8 || byte == 0xB8 || byte == 0x96 || byte == 0x97 || byte == 0xAB ||
        byte == 0xBB || byte == 0xB9 || byte == 0xA0)
      ++russian;
  }
  // At least nine in ten, in whole numbers: of 20 high bytes 18 are enough (180 >= 180) and 17 are
  // not (170 < 180). Text without high bytes gives no evidence and returns false.
  return high > 0 && russian * 10 >= high * 9;
}

std::string from_1251(std::string_view bytes) {
  system::Recoded recoded = system::utf8_from_1251(bytes);
  switch (recoded.result) {
    case system::Recoded::unavailable:
      throw SyntaxError(1, "перекодировка из Windows-1251 недоступна в системе");
    case system::Recoded::bad_byte: {
      const auto bad = static_cast<unsigned char>(bytes[recoded.at]);
      throw SyntaxError(line_of(bytes, recoded.at),
                        "байт 0x" + std::string{"0123456789ABCDEF"[bad >> 4], "0123456789ABCDEF"[bad & 15]} +
                            " не знак кодировки Windows-1251; сохраните файл в UTF-8 («CSV UTF-8» в Excel)");
    }
    case system::Recoded::done: break;
  }
  return std::move(recoded.text);
}

}  // namespace

Reader::Reader(std::string_view text, char separator) : text_(text), separator_(separator) {
  // A byte order mark left in place would become part of the first field, and the first column's
  // name would match nothing.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
}

void Reader::too_long(const Row& row, std::string_view what) const {
  throw SyntaxError(row.line, std::string(what) + "; так длинно не бывает ни одно поле таблиц сети: проверьте, тот ли это файл");
}

// Reads one record into row and returns false at the end of the text. Each turn of the outer loop
// takes one field and then the character after it: a separator leads to another field, a line end
// or the end of the text closes the record. So "a," gives two fields, the second empty.
bool Reader::next(Row& row) {
  // Lines holding nothing (a blank last line, a gap a hand edit left) are no records.
  while (at_ < text_.size() && (text_[at_] == '\n' || text_[at_] == '\r')) {
    if (text_[at_] == '\n') ++line_;
    ++at_;
  }
  if (at_ >= text_.size()) return false;
  // Kept apart from line_, which moves on inside a quoted field with line breaks; errors about the
  // whole record name the line where it began.
  row.line = line_;
  const std::size_t begin = at_;
  std::size_t count = 0;  // fields of the row so far; the row's strings are reused
  const std::size_t size = text_.size();
  while (true) {
    // Tested before a field is added, so a row of exactly kMaxFields passes and the separator
    // after its last field leads to the error.
    if (count == kMaxFields)
      too_long(row, "в строке больше " + std::to_string(kMaxFields) + " полей");
    if (row.fields.size() <= count) row.fields.emplace_back();
    std::string& field = row.fields[count++];
    field.clear();
    if (at_ < size && text_[at_] == '"') {
      ++at_;
      while (true) {
        std::size_t quote = text_.find('"', at_);
        if (quote == std::string_view::npos) throw SyntaxError(row.line, "кавычка поля не закрыта до конца файла");
        std::string_view part = text_.substr(at_, quote - at_);
        // Checked before the append, so an unclosed quote early in a large file does not pull the
        // text up to the next quote into memory.
        if (field.size() + part.size() > kMaxFieldBytes)
          too_long(row, "поле длиннее " + std::to_string(kMaxFieldBytes) + " байт");
        line_ += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
        field.append(part);
        at_ = quote + 1;
        // A doubled quote stands for one: "x""y" is read as x, then a quote, then y. A single
        // quote ends the field.
        if (at_ < size && text_[at_] == '"') {
          field += '"';
          ++at_;
          continue;
        }
        break;
      }
      if (at_ < size && !ends_field(text_[at_], separator_))
        throw SyntaxError(line_, "после закрывающей кавычки поля должен стоять разделитель " + separator_name(separator_));
    } else {
      std::size_t end = at_;
      while (end < size && !ends_field(text_[end], separator_)) ++end;
      if (end - at_ > kMaxFieldBytes) too_long(row, "поле длиннее " + std::to_string(kMaxFieldBytes) + " байт");
      field.assign(text_.data() + at_, end - at_);
      at_ = end;
      if (at_ < size && text_[at_] == '"')
        throw SyntaxError(line_, "кавычка внутри поля: поле с кавычками заключается в кавычки целиком, "
                                 "а кавычка в нём удваивается");
    }
    // Counts the bytes as they stand in the file, quotes and separators included, so many fields
    // of permitted length still cannot add up to an endless record.
    if (at_ - begin > kMaxRecordBytes) too_long(row, "строка длиннее " + std::to_string(kMaxRecordBytes) + " байт");
    if (at_ >= size) break;
    char c = text_[at_++];
    if (c == separator_) continue;
    // "\r\n" is one line end and must raise line_ once; a lone "\r" ends the record too.
    if (c == '\r' && at_ < size && text_[at_] == '\n') ++at_;
    ++line_;
    break;
  }
  // Drops the strings left from a longer row before: after five fields, a row of three must not
  // keep the old fourth and fifth.
  row.fields.resize(count);
  return true;
}

// Looks at the first line only, outside quotes. A tab decides at once, and a semicolon wins over
// commas, which may be decimal ones: "a,b;c" gives ';'. A quoted "x;y" followed by ,z gives ','. A
// doubled quote flips the state twice and so changes nothing.
char find_separator(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool quoted = false, semicolon = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\r' || c == '\n') break;
    if (c == '\t') return '\t';
    if (c == ';') semicolon = true;
  }
  return semicolon ? ';' : ',';
}

std::string separator_name(char separator) {
  if (separator == '\t') return "«табуляция»";
  return "«" + std::string(1, separator) + "»";
}

std::string_view encoding_name(Encoding encoding) {
  return encoding == Encoding::Utf8 ? "UTF-8" : "Windows-1251";
}

// Ignores case and accepts both names that encoding_name() returns. An unknown name gives nullopt,
// which the caller has to tell apart from no choice made: decode() takes nullopt as leave to
// detect.
std::optional<Encoding> encoding_named(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "utf-8" || lower == "utf8") return Encoding::Utf8;
  if (lower == "windows-1251" || lower == "cp1251" || lower == "win1251") return Encoding::Windows1251;
  return std::nullopt;
}

Decoded decode(std::string_view bytes, std::optional<Encoding> forced) {
  Decoded out;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    out.bom = true;
  }
  const std::size_t bad = invalid_utf8_at(bytes);
  // A forced encoding is obeyed even if the text is valid UTF-8. Without one, Windows-1251 is
  // tried only for text that is not UTF-8, has no byte order mark and looks Russian; plain ASCII
  // therefore counts as UTF-8.
  if (forced == Encoding::Windows1251 || (!forced && bad != std::string_view::npos && !out.bom && looks_like_1251(bytes))) {
    out.encoding = Encoding::Windows1251;
    out.text = from_1251(bytes);
    return out;
  }
  if (bad != std::string_view::npos) {
    std::string what = "текст не в кодировке UTF-8";
    if (forced) what += " (указана --encoding utf-8)";
    else if (!out.bom) what += " и не в Windows-1251 (возможно, в кодировке DOS CP866)";
    throw SyntaxError(line_of(bytes, bad), what + ": сохраните файл в UTF-8 («CSV UTF-8» в Excel)" +
                                               (out.bom ? "" : " или укажите кодировку: --encoding windows-1251"));
  }
  out.encoding = Encoding::Utf8;
  out.text.assign(bytes);
  return out;
}

std::string line(const std::vector<std::string>& fields, char separator) {
  std::string out;
  // The closing zero is needed because find_first_of() takes the array as a C string.
  const char special[] = {separator, '"', '\r', '\n', '\0'};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += separator;
    const std::string& field = fields[i];
    if (field.find_first_of(special) == std::string::npos) {
      out += field;
      continue;
    }
    out += '"';
    // With ';' the fields a;b and 5" become "a;b";"5""" and Reader gives back the same two values.
    for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out + "\r\n";
}

namespace {

// "12.5", "-0.25", "1.43e-05": digits, one point with digits on both sides,
// an exponent perhaps; nothing else is touched (a date, a name, "v1.2").
bool decimal_number(std::string_view field) {
  std::size_t i = 0;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
  auto digits = [&] {
    std::size_t from = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    return i > from;
  };
  if (!digits() || i >= field.size() || field[i] != '.') return false;
  ++i;
  if (!digits()) return false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
    if (!digits()) return false;
  }
  // Something left over means it was no number: "1.2.3" stops at the second point and is left as
  // it is.
  return i == field.size();
}

}  // namespace

// The byte order mark lets Excel recognise UTF-8. Decimal commas go with ';' as the separator, so
// 12.5 becomes 12,5 without needing quotes. A malformed text raises the Reader's SyntaxError and
// no partial result is returned.
std::string for_excel(std::string_view text) {
  Reader reader(text);
  Row row;
  std::string out = "\xEF\xBB\xBF";
  while (reader.next(row)) {
    for (std::string& field : row.fields)
      if (decimal_number(field)) field[field.find('.')] = ',';
    out += line(row.fields, ';');
  }
  return out;
}

}  // namespace netdesk::csv
