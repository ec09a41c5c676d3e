/*
 * Builds one line of text out of many records, passing each number through style.record and all
 * other text through style.words, so a caller can change the markup without touching the layout.
 */
#include "netdesk/core/grouped.hpp"

#include <algorithm>

namespace netdesk {

std::string records_word(std::string_view table) { return table == "nodes" ? "узлов" : "записей"; }

const GroupedStyle kPlainGrouped{[](std::int64_t number) { return std::to_string(number); },
                                 [](std::string_view words) { return std::string(words); }};

std::string grouped_line(std::string_view title, std::string_view records_word, std::span<const ListedRecord> records,
                         const GroupedStyle& style) {
  std::string line = style.words(std::string(title) + " — " + std::string(records_word) + " " +
                                 std::to_string(records.size()) + ": ");
  // With 12 records the loop names 10 and the tail adds " и ещё 2"; with 10 or fewer there is no
  // tail.
  const std::size_t listed = std::min(records.size(), kListedRecords);
  for (std::size_t i = 0; i < listed; ++i) {
    line += style.words(i ? ", " : "") + style.record(records[i].number);
    if (!records[i].figure.empty()) line += style.words(" (" + records[i].figure + ")");
  }
  if (records.size() > listed) line += style.words(" и ещё " + std::to_string(records.size() - listed));
  return line;
}

}  // namespace netdesk
