#include "netdesk/core/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"

namespace netdesk {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// Characters of a UTF-8 text, or -1 when it is not valid UTF-8.
long utf8_chars(std::string_view text) {
  long chars = 0;
  for (std::size_t i = 0; i < text.size(); ++chars) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t extra = byte < 0x80 ? 0 : (byte >> 5) == 6 ? 1 : (byte >> 4) == 14 ? 2 : (byte >> 3) == 30 ? 3 : 9;
    if (extra == 9 || (extra == 1 && byte < 0xC2) || i + extra >= text.size() + (extra ? 0 : 1)) return -1;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return -1;
    i += extra + 1;
  }
  return chars;
}

// Whether every character of a (valid UTF-8) text has a CP866 byte; no copy
// is made, the import asks it of every name.
bool in_cp866(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    if (dosrt::cp866_detail::byte_of(dosrt::cp866_detail::next_code_point(text.data(), text.size(), i)) < 0) return false;
  }
  return true;
}

bool has_control(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string range_text(const Column& column) {
  if (column.min && column.max && column.min_exclusive)
    return "больше " + format_real(*column.min) + " и не больше " + format_real(*column.max);
  if (column.min && column.max) return "от " + format_real(*column.min) + " до " + format_real(*column.max);
  if (column.min) return (column.min_exclusive ? "больше " : "не меньше ") + format_real(*column.min);
  return "не больше " + format_real(*column.max);
}

bool in_range(const Column& column, double value) {
  if (column.min && (column.min_exclusive ? value <= *column.min : value < *column.min)) return false;
  if (column.max && value > *column.max) return false;
  return true;
}

// The n-th of the texts between bars, empty past the last.
std::string_view nth_choice(std::string_view choices, std::size_t n) {
  for (; n > 0 && !choices.empty(); --n) {
    auto bar = choices.find('|');
    choices = bar == std::string_view::npos ? std::string_view() : choices.substr(bar + 1);
  }
  return choices.substr(0, choices.find('|'));
}

// "низкое (low), среднее (medium), высокое (high)"; the CSV words alone without titles.
std::string choices_text(const Column& column) {
  std::string text;
  for (std::size_t i = 0; !nth_choice(column.choices, i).empty(); ++i) {
    const std::string_view word = nth_choice(column.choices, i), title = nth_choice(column.choice_titles, i);
    if (i) text += ", ";
    if (title.empty())
      text += word;
    else
      text.append(title).append(" (").append(word).append(")");
  }
  return text;
}

// The CSV word a text stands for: the word itself or its Russian title.
std::optional<std::string_view> choice_of(const Column& column, std::string_view text) {
  for (std::size_t i = 0; !nth_choice(column.choices, i).empty(); ++i)
    if (text == nth_choice(column.choices, i) || (!text.empty() && text == nth_choice(column.choice_titles, i)))
      return nth_choice(column.choices, i);
  return std::nullopt;
}

// The byte length of a digit-group separator at the start of `text`: a
// space, a no-break space (U+00A0, as Russian Excel and LibreOffice write
// "1 000") or a narrow no-break space (U+202F); 0 for anything else.
std::size_t group_separator(std::string_view text) {
  if (text.starts_with(' ')) return 1;
  if (text.starts_with("\xC2\xA0")) return 2;
  if (text.starts_with("\xE2\x80\xAF")) return 3;
  return 0;
}

// "1 000,5", "-12 345": digits grouped by threes, as Russian users and
// spreadsheets write them where the decimal mark is a comma, into `plain`
// without the separators; a form that could be read two ways ("1 00",
// "1.000,5") is refused with what the rule is. Called only for a text with
// a separator or with both marks in it; empty: nothing to say.
std::string ungrouped(std::string_view text, DecimalMark mark, bool spaced, std::string& plain) {
  if (mark == DecimalMark::PointOrComma && !spaced)
    return quoted(text) + " — не число: в нём и точка, и запятая, и не ясно, какая отделяет дробную часть; "
                          "разряды отделяются пробелом (1 000,5)";
  if (mark == DecimalMark::Point)
    return quoted(text) + " — не число: в файле, разделённом запятыми, разряды пробелом не отделяются; "
                          "уберите пробелы или сохраните файл с разделителем «;»";
  if (text.find('.') != std::string_view::npos && text.find(',') != std::string_view::npos)
    return ungrouped(text, mark, false, plain);
  std::size_t at = 0;
  if (text[0] == '-' || text[0] == '+') plain.push_back(text[at++]);
  for (std::size_t group = 0;; ++group) {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') plain.push_back(text[at++]);
    const std::size_t length = at - start;
    if (length == 0 || length > 3 || (group > 0 && length != 3)) break;
    const std::size_t gap = group_separator(text.substr(at));
    if (gap == 0) {
      if (group == 0) break;  // a separator only after the fraction: "1,5 000"
      if (at < text.size() && (text[at] == ',' || text[at] == '.')) {
        plain.push_back('.');
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9';) plain.push_back(text[at++]);
      }
      if (at == text.size()) return "";
      break;
    }
    at += gap;
  }
  return quoted(text) + " — не число: разряды отделяются одним пробелом по три цифры (1 000, 12 345,5), "
                        "дробная часть — после запятой, без пробелов";
}

// The number `text` is as it stands; `shown` is what the user wrote, for
// the messages.
std::string read_number(const Column& column, std::string_view shown, std::string_view text, Value& value,
                        DecimalMark mark) {
  std::string_view digits = text;
  std::string pointed;  // "300,5" as "300.5"
  if (mark == DecimalMark::PointOrComma && column.type == ColumnType::Real &&
      std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string_view::npos) {
    pointed.assign(text);
    pointed[pointed.find(',')] = '.';
    digits = pointed;
  }
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  if (column.type == ColumnType::Integer) {
    std::int64_t number = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), end, number);
    if (ec == std::errc::result_out_of_range) return quoted(shown) + " — слишком большое число";
    if (ec != std::errc() || ptr != end || digits.empty()) return quoted(shown) + " — не целое число";
    value.kind = Value::Integer;
    value.integer = number;
    return in_range(column, static_cast<double>(number)) ? "" : "значение должно быть " + range_text(column);
  }
  double number = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), end, number);
  if (ec != std::errc() || ptr != end || digits.empty() || !std::isfinite(number)) {
    if (text.find(',') != std::string_view::npos && mark == DecimalMark::Point)
      return quoted(shown) + " — не число (дробная часть отделяется точкой): в файле, разделённом запятыми, "
                            "десятичная запятая не ставится; сохраните его с разделителем «;»";
    return quoted(shown) + " — не число";
  }
  value.kind = Value::Real;
  value.real = number;
  return in_range(column, number) ? "" : "значение должно быть " + range_text(column);
}

std::string parse_number(const Column& column, std::string_view text, Value& value, DecimalMark mark) {
  std::string problem = read_number(column, text, text, value, mark);
  // Only a text that is no number as it stands (no value taken, not even
  // one out of range) may be one with its digits grouped or one that reads
  // two ways: the numbers of an import pass by this untouched.
  if (problem.empty() || value.kind != Value::Null) return problem;
  const bool spaced = text.find(' ') != std::string_view::npos || text.find("\xC2\xA0") != std::string_view::npos ||
                      text.find("\xE2\x80\xAF") != std::string_view::npos;
  const bool both = text.find('.') != std::string_view::npos && text.find(',') != std::string_view::npos;
  if (!spaced && !(both && mark == DecimalMark::PointOrComma)) return problem;
  std::string plain;  // "1 000,5" as "1000.5"
  if (std::string why = ungrouped(text, mark, spaced, plain); !why.empty()) return why;
  return read_number(column, text, plain, value, DecimalMark::Point);
}

// "EPSG:32637" (any case, stored in upper case), as the column's CHECK and
// GDAL take it; a GIS names the same system so.
std::string parse_epsg(std::string_view text, Value& value) {
  const std::size_t digits = text.size() > 5 ? text.size() - 5 : 0;
  if (digits == 0 || digits > 9 || !dosrt::equal_ignoring_case(text.substr(0, 5), "EPSG:") ||
      text.substr(5).find_first_not_of("0123456789") != std::string_view::npos)
    return quoted(text) + " — система координат задаётся кодом EPSG, например EPSG:32637 (UTM, зона 37N); "
                          "оставьте пустым, если координаты в единицах чертежа";
  value.kind = Value::Text;
  value.text = "EPSG:" + std::string(text.substr(5));
  return "";
}

std::string parse_text(const Column& column, std::string_view text, Value& value) {
  if (column.epsg) return parse_epsg(text, value);
  long chars = utf8_chars(text);
  if (chars < 0) return "текст не в кодировке UTF-8";
  if (has_control(text)) return "управляющие знаки (перевод строки, табуляция) в тексте недопустимы";
  if (column.max_chars && chars > column.max_chars)
    return "текст длиннее " + std::to_string(column.max_chars) + " знаков";
  if (column.cp866 && !in_cp866(text))
    return "в тексте есть знаки, которых нет в кодировке рабочих файлов (CP866)";
  value.kind = Value::Text;
  value.text = std::string(text);
  if (column.choices.empty()) return "";
  const auto word = choice_of(column, text);
  if (!word) return quoted(text) + " — допустимые значения: " + choices_text(column);
  value.text = std::string(*word);
  return "";
}

}  // namespace

std::string format_real(double value) {
  char buffer[400];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ptr);
  // Whole numbers as people write them: 1000000, not 1e+06.
  if (text.find('e') != std::string::npos && value == std::trunc(value) && std::fabs(value) < 1e16) {
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    text.assign(buffer, end);
  }
  return text;
}

std::string format_value(const Value& value) {
  switch (value.kind) {
    case Value::Integer: return std::to_string(value.integer);
    case Value::Real: return format_real(value.real);
    case Value::Text: return value.text;
    case Value::Null: break;
  }
  return "";
}

std::vector<FieldError> parse_field(const Column& column, std::string_view text, Value& value, DecimalMark mark) {
  value = Value{};
  std::string_view given = column.type == ColumnType::Text ? text : trimmed(text);
  if (given.empty()) given = column.default_value;
  if (given.empty()) {
    if (column.required) return {{std::string(column.name), "обязательное поле не заполнено"}};
    if (column.type == ColumnType::Text) value.kind = Value::Text;
    return {};
  }
  std::string problem =
      column.type == ColumnType::Text ? parse_text(column, given, value) : parse_number(column, given, value, mark);
  if (problem.empty()) return {};
  return {{std::string(column.name), problem}};
}

std::vector<FieldError> parse_record(const Table& table, const Fields& fields, std::vector<Value>& values) {
  std::vector<FieldError> errors;
  values.assign(table.columns.size(), Value{});
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    auto it = fields.find(table.columns[i].name);
    auto found = parse_field(table.columns[i], it == fields.end() ? std::string_view() : it->second, values[i]);
    errors.insert(errors.end(), found.begin(), found.end());
  }
  return errors;
}

std::string limits_text(const Column& column) {
  std::vector<std::string> parts;
  if (!column.references.empty()) {
    const Table* target = find_table(column.references);
    parts.push_back("номер записи таблицы «" + std::string(target ? target->title : column.references) + "»");
  } else if (!column.choices.empty()) {
    parts.push_back("одно из: " + choices_text(column));
  } else {
    parts.push_back(column.type == ColumnType::Integer ? "целое число" : column.type == ColumnType::Real ? "число" : "текст");
  }
  if (column.min || column.max) parts.push_back(range_text(column));
  if (column.max_chars) parts.push_back("не длиннее " + std::to_string(column.max_chars) + " знаков");
  if (column.cp866) parts.push_back("только знаки кодировки CP866");
  if (!column.default_value.empty()) parts.push_back("по умолчанию " + std::string(column.default_value));
  parts.push_back(column.required && column.default_value.empty() ? "обязательное" : "можно не заполнять");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

std::vector<FieldError> unknown_fields(const Table& table, const Fields& fields) {
  std::vector<FieldError> errors;
  for (const auto& [name, text] : fields)
    if (!find_column(table, name)) errors.push_back({name, "в таблице «" + std::string(table.title) + "» нет такого поля"});
  return errors;
}

std::vector<Choice> choices_of(const Column& column) {
  std::vector<Choice> all;
  for (std::size_t i = 0; !nth_choice(column.choices, i).empty(); ++i)
    all.push_back({nth_choice(column.choices, i), nth_choice(column.choice_titles, i)});
  return all;
}

std::string choice_shown(const Column& column, std::string_view word) {
  for (const Choice& c : choices_of(column))
    if (c.word == word && !c.title.empty()) return std::string(c.title) + " (" + std::string(word) + ")";
  return std::string(word);
}

}  // namespace netdesk
