/*
 * Turns the calculation's messages into text lines. warning_groups() gathers the warnings by kind,
 * taking title, unit and sort order from kKinds, and warning_lines() renders the groups: a titled
 * one through group_text(), an untitled one through message_line().
 */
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

// The name must equal CalcMessage::kind exactly. A warning whose kind is not listed still reaches
// the user, ungrouped and with its own text.
constexpr Kind kKinds[] = {
    {"below_min_pressure", "давление ниже наименьшего допустимого", "кПа", true},
    {"source_closed", "источники закрыты: давление в сети выше их давления", "кПа", false},
    {"above_velocity_limit", "скорость газа выше допустимой", "м/с", false},
};

const Kind* kind_of(const std::string& name) {
  for (const Kind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

std::string figure(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f %s", value, unit);
  return text;
}

// Needs at least one warning of the kind, since records.front() is read for the table;
// warning_groups() calls it on meeting such a warning. The figures are filled after the sort so
// that figures[i] belongs to records[i], and the stable sort keeps equal values in their given
// order.
WarningGroup group_of(const Kind& kind, const std::vector<CalcMessage>& warnings) {
  WarningGroup g{kind.title, "", {}, {}};
  for (const CalcMessage& other : warnings)
    if (other.kind == kind.name) g.records.push_back(&other);
  if (kind.lowest_first)
    std::stable_sort(g.records.begin(), g.records.end(), [](auto* a, auto* b) { return a->value < b->value; });
  g.records_word = records_word(g.records.front()->table);
  for (const CalcMessage* m : g.records) g.figures.push_back(figure(m->value, kind.unit));
  return g;
}

}  // namespace

std::vector<WarningGroup> warning_groups(const std::vector<CalcMessage>& warnings) {
  std::vector<WarningGroup> groups;
  std::vector<std::string> seen;
  for (const CalcMessage& w : warnings) {
    const Kind* kind = kind_of(w.kind);
    if (!kind) {
      groups.push_back({"", "", {&w}, {""}});
      continue;
    }
    // group_of() has already collected the later warnings of this kind, so a repeat adds nothing.
    if (std::find(seen.begin(), seen.end(), w.kind) != seen.end()) continue;
    seen.push_back(w.kind);
    groups.push_back(group_of(*kind, warnings));
  }
  return groups;
}

std::string group_text(const WarningGroup& g, const GroupedStyle& style) {
  std::vector<ListedRecord> records;
  for (std::size_t i = 0; i < g.records.size(); ++i) records.push_back({g.records[i]->number, g.figures[i]});
  return grouped_line(g.title, g.records_word, records, style);
}

std::string message_line(const CalcMessage& m) {
  return (m.table.empty() ? "" : m.table + " " + std::to_string(m.number) + ": ") + m.text;
}

std::vector<std::string> warning_lines(const std::vector<CalcMessage>& warnings) {
  std::vector<std::string> lines;
  for (const WarningGroup& g : warning_groups(warnings))
    lines.push_back(!g.title.empty() ? group_text(g) : message_line(*g.records.front()));
  return lines;
}

}  // namespace netdesk::calc
