#include "netdesk/core/grouped.hpp"

#include <algorithm>

namespace netdesk {

std::string records_word(std::string_view table) { return table == "nodes" ? "узлов" : "записей"; }

std::string grouped_line(std::string_view title, std::string_view records_word, std::span<const ListedRecord> records) {
  std::string line = std::string(title) + " — " + std::string(records_word) + " " + std::to_string(records.size()) + ": ";
  const std::size_t listed = std::min(records.size(), kListedRecords);
  for (std::size_t i = 0; i < listed; ++i) {
    line += (i ? ", " : "") + std::to_string(records[i].number);
    if (!records[i].figure.empty()) line += " (" + records[i].figure + ")";
  }
  if (records.size() > listed) line += " и ещё " + std::to_string(records.size() - listed);
  return line;
}

}  // namespace netdesk
