/*
 * Sizes the network's pipes from the database: the request is checked against the input just read,
 * the pipe table becomes the catalogue for the gascalc library, and the library's choice comes
 * back as changes and totals per type. size_pipes drives this and fills one report, which it
 * returns early with errors when the input or the library's run fails. The version of the input
 * read at the start travels with the changes, so it must come from the same read as the sections
 * they were computed from. number_list stands apart and parses the text of a list.
 */
#include "netdesk/calc/sizing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "gascalc/sizing.hpp"
#include "netdesk/calc/input.hpp"
#include "netdesk/core/network.hpp"
#include "netdesk/core/records.hpp"

namespace netdesk::calc {
namespace {

std::string decimal_comma(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

bool says_polyethylene(const std::string& name) {
  // The search compares bytes, so each letter case needs its own entry; the long word lacks its
  // first letter to match it capitalised or not.
  for (const char* word : {"ПЭ", "пэ", "Пэ", "олиэтилен"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

PipeInfo info_of(const PipeRow& p) {
  PipeInfo i;
  i.label = pipe_label(p.outer_mm, p.wall_mm);
  i.name = p.name;
  i.polyethylene = says_polyethylene(p.name);
  // Millimetres to metres, then the area of the ring times the density. Steel Ø108×4: 0.108 and
  // 0.100 m give 0.001307 m², times 7850 about 10.26 kg/m.
  const double outer = p.outer_mm / 1000, inner = (p.outer_mm - 2 * p.wall_mm) / 1000;
  i.mass_kg_m = (i.polyethylene ? kPolyethyleneDensityKgM3 : kSteelDensityKgM3) * std::numbers::pi / 4 *
                (outer * outer - inner * inner);
  return i;
}

// The numbers asked for that the table does not have: refused by name.
void check_named(const std::vector<std::int64_t>& asked, const std::unordered_set<std::int64_t>& known,
                 const char* what) {
  // Collects the whole set of unknown numbers first, so that one refusal names them together.
  std::vector<std::int64_t> missing;
  for (std::int64_t n : asked)
    if (!known.contains(n)) missing.push_back(n);
  if (!missing.empty())
    throw Refusal(std::string("Подбор диаметров: ") + what + " " + records::numbers_text(missing) + " нет в базе");
}

std::vector<gascalc::PipeType> catalogue_of(const NetworkInput& data, const SizingRequest& request) {
  std::unordered_set<std::int64_t> known;
  for (const PipeRow& p : data.pipes) known.insert(p.type);
  // Must come before the filter below, which would silently drop an unknown number.
  check_named(request.types, known, "типов труб");
  std::vector<gascalc::PipeType> out;
  // Walks the table, not the request: the order is the table's and a type asked for twice enters
  // once. Bore and roughness go from millimetres to centimetres: Ø108×4 gives (108 - 8) / 10 = 10.
  for (const PipeRow& p : data.pipes)
    if (request.types.empty() || std::find(request.types.begin(), request.types.end(), p.type) != request.types.end())
      out.push_back({p.type, (p.outer_mm - 2 * p.wall_mm) / 10, p.roughness_mm / 10, {}});
  return out;
}

std::vector<TypeTotal> totals(const std::map<std::int64_t, PipeInfo>& pipes, const std::vector<SectionData>& sections,
                              const std::unordered_map<std::int64_t, std::int64_t>& type_of, double& mass) {
  std::map<std::int64_t, TypeTotal> by_type;
  mass = 0;
  for (const SectionData& s : sections) {
    const auto it = type_of.find(s.number);
    // Sections without an entry in type_of are left out, which keeps the totals to the sized ones.
    if (it == type_of.end()) continue;
    TypeTotal& t = by_type[it->second];
    t.type = it->second;
    t.length_m += s.length_m;
    const auto p = pipes.find(it->second);
    // A type absent from the pipe table still counts its length, with no weight.
    const double m = p == pipes.end() ? 0 : p->second.mass_kg_m * s.length_m;
    t.mass_kg += m;
    mass += m;
  }
  std::vector<TypeTotal> out;
  for (const auto& [type, t] : by_type) out.push_back(t);
  return out;
}


}  // namespace

std::optional<std::vector<std::int64_t>> number_list(const std::string& text) {
  std::vector<std::int64_t> out;
  std::size_t at = 0;
  // A trailing comma leaves at equal to the size, so one more, empty item is read and refused:
  // "1," is not a list. Empty text skips the loop and gives an empty list.
  while (at <= text.size() && !text.empty()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    long long first = 0, last = 0;
    int used = 0;
    // %n gives the characters consumed; an item counts only when that is its whole length, so
    // "5-9x" fails here and as a single number below.
    if (std::sscanf(item.c_str(), "%lld-%lld%n", &first, &last, &used) == 2 && used == static_cast<int>(item.size())) {
      // A range adds last - first + 1 numbers, hence >= on the difference: "5-9" differs by 4 and
      // adds 5. Tested before the loop, so an oversized range is never expanded.
      if (last < first || last - first > 1000000 || out.size() + static_cast<std::size_t>(last - first) >= kMaxListed)
        return std::nullopt;
      for (long long n = first; n <= last; ++n) out.push_back(n);
    } else if (std::sscanf(item.c_str(), "%lld%n", &first, &used) == 1 && used == static_cast<int>(item.size())) {
      if (out.size() >= kMaxListed) return std::nullopt;
      out.push_back(first);
    } else {
      return std::nullopt;
    }
    at = comma + 1;
  }
  return out;
}

std::string pipe_label(double outer_mm, double wall_mm) {
  // A whole diameter loses its decimals, 108 but 88,9; the wall keeps one, 4,0.
  const bool whole = outer_mm == std::round(outer_mm);
  return "Ø" + decimal_comma(outer_mm, whole ? 0 : 1) + "×" + decimal_comma(wall_mm, 1);
}

SizingReport size_pipes(Database& db, const SizingRequest& request) {
  const NetworkInput data = read_network_input(db);
  SizingReport report;
  std::unordered_set<std::int64_t> sections;
  for (const SectionData& s : data.sections) sections.insert(s.number);
  check_named(request.sections, sections, "участков");
  gascalc::SizingRun run;
  run.sections = request.sections;
  run.catalogue = catalogue_of(data, request);
  run.jobs = request.jobs;
  run.progress = request.progress;
  // Takes the whole table rather than the catalogue: a section may now have a type outside the
  // request, and the totals before need its weight.
  for (const PipeRow& p : data.pipes) report.pipes.emplace(p.type, info_of(p));
  Input in = input_from(data);
  report.errors = in.errors;
  if (!report.errors.empty()) return report;
  const gascalc::Sizing sizing = gascalc::size_pipes(in.network, run);
  for (const gascalc::Message& m : sizing.errors) report.errors.push_back(message_of(m));
  // Provisional count for a report returned without a choice; replaced below by the number chosen.
  report.sized = request.sections.empty() ? data.sections.size() : sizing.chosen.size();
  report.types = run.catalogue.size();
  if (!sizing.ok) return report;

  std::unordered_map<std::int64_t, std::int64_t> before, after;
  for (const gascalc::SizedSection& c : sizing.chosen) after[c.section] = c.type;
  // Following the input's sections, not the library's answer, puts the changes in section order.
  // before gets the same sections as after, so the two totals compare like with like.
  for (const SectionData& s : data.sections)
    if (after.contains(s.number)) {
      before[s.number] = s.pipe_type;
      if (s.pipe_type != after[s.number]) report.changes.push_back({s.number, s.pipe_type, after[s.number]});
    }
  report.sized = sizing.chosen.size();
  report.before = totals(report.pipes, data.sections, before, report.mass_before_kg);
  report.after = totals(report.pipes, data.sections, after, report.mass_after_kg);
  report.lowest_pressure_kpa = sizing.state.summary.lowest_pressure_kpa;
  report.lowest_node = sizing.state.summary.lowest_node;
  report.exempt_sections = sizing.exempt_sections;
  report.input_version = data.version;
  report.ok = true;
  // With nothing to change the database is not written and applied stays false, even when asked
  // for.
  if (request.apply && !report.changes.empty()) {
    apply_pipe_changes(db, report.changes, data.version);
    report.applied = true;
  }
  return report;
}

}  // namespace netdesk::calc
