#include "netdesk/calc/console.hpp"

#include <algorithm>
#include <cstdio>

namespace netdesk::calc {
namespace {

struct Kind {
  const char* name;
  const char* title;  // what the warnings of this kind say
  const char* unit;   // of CalcMessage::value
  bool lowest_first;
};

constexpr Kind kKinds[] = {
    {"below_min_pressure", "давление ниже наименьшего допустимого", "кПа", true},
    {"consumers_on_high_category",
     "потребители в сети среднего или высокого давления (потребители задаются для низкого давления)", "м³/ч",
     false},
};

const Kind* kind_of(const std::string& name) {
  for (const Kind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

std::string records_word(const std::string& table) { return table == "nodes" ? "узлов" : "записей"; }

std::string figure(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f %s", value, unit);
  return text;
}

std::string grouped_line(const Kind& kind, std::vector<const CalcMessage*> group) {
  if (kind.lowest_first)
    std::stable_sort(group.begin(), group.end(), [](auto* a, auto* b) { return a->value < b->value; });
  std::string line = std::string(kind.title) + " — " + records_word(group.front()->table) + " " +
                     std::to_string(group.size()) + ": ";
  const std::size_t listed = std::min(group.size(), kListedRecords);
  for (std::size_t i = 0; i < listed; ++i)
    line += (i ? ", " : "") + std::to_string(group[i]->number) + " (" + figure(group[i]->value, kind.unit) + ")";
  if (group.size() > listed) line += " и ещё " + std::to_string(group.size() - listed);
  return line;
}

}  // namespace

std::vector<std::string> warning_lines(const std::vector<CalcMessage>& warnings) {
  std::vector<std::string> lines;
  std::vector<std::string> seen;
  for (const CalcMessage& w : warnings) {
    const Kind* kind = kind_of(w.kind);
    if (!kind) {
      lines.push_back((w.table.empty() ? "" : w.table + " " + std::to_string(w.number) + ": ") + w.text);
      continue;
    }
    if (std::find(seen.begin(), seen.end(), w.kind) != seen.end()) continue;
    seen.push_back(w.kind);
    std::vector<const CalcMessage*> group;
    for (const CalcMessage& other : warnings)
      if (other.kind == w.kind) group.push_back(&other);
    lines.push_back(grouped_line(*kind, group));
  }
  return lines;
}

}  // namespace netdesk::calc
