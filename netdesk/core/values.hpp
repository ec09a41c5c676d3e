// A record's fields as text (as the CSV files and the forms give them)
// turned into the values the database stores, checked against the table's
// description, and the stored values written back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/tables.hpp"

namespace netdesk {

struct Value {
  enum Kind { Null, Integer, Real, Text } kind = Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
};

// The text of a number as the files carry it: a decimal point, the shortest
// digits that read back as the same value.
std::string format_real(double value);
std::string format_value(const Value& value);

// How the fraction of a number may be marked: a point always, and a comma
// (as Russian users type and Russian spreadsheets save it) wherever a comma
// cannot be a field separator: a form field, a file separated by «;» or a
// tab. The one rule for numbers typed and imported.
enum class DecimalMark { Point, PointOrComma };

// The value of one column from its text; an empty text is an absent value
// (the column's default when it has one). Errors name the column.
std::vector<FieldError> parse_field(const Column& column, std::string_view text, Value& value,
                                    DecimalMark mark = DecimalMark::PointOrComma);

// Every column of the table from `fields` (absent columns take their default
// or stay empty), in the table's column order.
std::vector<FieldError> parse_record(const Table& table, const Fields& fields, std::vector<Value>& values);

// The texts a column of choices allows, with their Russian titles, and a
// stored one as the screens show it: "среднее (medium)" (any other text as it is).
struct Choice {
  std::string_view word, title;
};
std::vector<Choice> choices_of(const Column& column);
std::string choice_shown(const Column& column, std::string_view word);

// What a column takes, as the help and the forms show it beside the field:
// "целое число; от 1 до 999; обязательное" — read from the same description
// the checks above apply, so that what is shown is what is enforced.
std::string limits_text(const Column& column);

// The fields that name no column of the table.
std::vector<FieldError> unknown_fields(const Table& table, const Fields& fields);

}  // namespace netdesk
