#include "netdesk/core/csv.hpp"

namespace netdesk::csv {

Reader::Reader(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
}

bool Reader::next(Row& row) {
  // Lines holding nothing (a blank last line, a gap a hand edit left) are no records.
  while (at_ < text_.size() && (text_[at_] == '\n' || text_[at_] == '\r')) {
    if (text_[at_] == '\n') ++line_;
    ++at_;
  }
  if (at_ >= text_.size()) return false;
  row.fields.clear();
  row.line = line_;
  std::string field;
  bool quoted = false;   // inside a quoted field
  bool was_quoted = false;
  while (true) {
    if (at_ >= text_.size()) {
      if (quoted) throw SyntaxError(row.line, "кавычка поля не закрыта до конца файла");
      row.fields.push_back(std::move(field));
      return true;
    }
    char c = text_[at_++];
    if (quoted) {
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          field += '"';
          ++at_;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line_;
        field += c;
      }
      continue;
    }
    if (c == ',') {
      row.fields.push_back(std::move(field));
      field.clear();
      was_quoted = false;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
      ++line_;
      row.fields.push_back(std::move(field));
      return true;
    } else if (c == '"') {
      if (!field.empty() || was_quoted)
        throw SyntaxError(line_, "кавычка внутри поля: поле с кавычками заключается в кавычки целиком, "
                                 "а кавычка в нём удваивается");
      quoted = was_quoted = true;
    } else {
      if (was_quoted) throw SyntaxError(line_, "после закрывающей кавычки поля должна стоять запятая");
      field += c;
    }
  }
}

std::string line(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& field = fields[i];
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out + "\r\n";
}

}  // namespace netdesk::csv
