// Many records that one remark concerns, listed as netdesk lists them on the
// console and the screens: the remark, how many records, the first ten of
// them, each with its figure, and "и ещё N" for the rest. A user reads the
// kind once instead of a screenful of lines that differ in a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace netdesk {

// Records a grouped line names before "и ещё N".
inline constexpr std::size_t kListedRecords = 10;

struct ListedRecord {
  std::int64_t number = 0;
  std::string figure;  // "12.000 м³/ч", "22.4 м"; empty: the number alone
};

// What the records of a table are called in a count: "узлов", "записей".
std::string records_word(std::string_view table);

// How a grouped line shows a record's number and the words around it: the
// console plainly; a screen as a link to the record, the words escaped.
struct GroupedStyle {
  std::function<std::string(std::int64_t number)> record;
  std::function<std::string(std::string_view words)> words;
};
extern const GroupedStyle kPlainGrouped;

// "TITLE — WORD N: 1 (figure), 2 (figure), … и ещё K".
std::string grouped_line(std::string_view title, std::string_view records_word, std::span<const ListedRecord> records,
                         const GroupedStyle& style = kPlainGrouped);

}  // namespace netdesk
