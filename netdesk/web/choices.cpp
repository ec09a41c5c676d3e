/*
 * Builds the pick lists for fields that refer to another table: the column names the table, one
 * page of its records is read, and each record gets a title, pipes by their dimensions and the
 * rest by number and name. An absent field reads as empty text, so incomplete records still get a
 * title.
 */
#include "netdesk/web/choices.hpp"

#include <cmath>
#include <cstdio>

namespace netdesk::web {
namespace {

// With 0 decimals a fraction still shows one digit: 108 stays 108, 88.5 becomes 88,5. With 1, 4
// becomes 4,0. Unparsable text is returned unchanged.
std::string millimetres(const std::string& text, int decimals) {
  double value = 0;
  try {
    value = std::stod(text);
  } catch (const std::exception&) {
    return text;
  }
  if (decimals == 0 && value == std::floor(value)) decimals = 0;
  else if (decimals == 0) decimals = 1;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string out = buffer;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string field(const Fields& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

std::string title_of(const Table& table, const Record& record) {
  if (table.name == "pipes") return pipe_title(record.fields);
  std::string name = field(record.fields, "name");
  return std::to_string(record.number) + (name.empty() ? "" : " — " + name);
}

}  // namespace

std::string pipe_title(const Fields& pipe) {
  std::string name = field(pipe, "name");
  return "Ø" + millimetres(field(pipe, "outer_mm"), 0) + "×" + millimetres(field(pipe, "wall_mm"), 1) +
         (name.empty() ? "" : " " + name);
}

std::vector<RecordChoice> choices_for(const Database& db, const Column& column) {
  std::vector<RecordChoice> choices;
  if (column.references.empty()) return choices;
  const Table& table = table_named(column.references);
  Page page = db.list(table.name, 1, static_cast<int>(kMaxChoices));
  // A total of 501 gives no list rather than a truncated one.
  if (page.total > kMaxChoices) return choices;
  for (const Record& record : page.records) choices.push_back({record.number, title_of(table, record)});
  return choices;
}

}  // namespace netdesk::web
