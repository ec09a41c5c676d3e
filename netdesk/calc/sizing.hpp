// Pipe sizing on the database: the sections and pipe types chosen, the
// library's sizing run on the current input, a report of every change with
// the length and the metal weight per pipe type, and, when asked, the new
// types written with the old ones kept for the undo
// (netdesk/core/sizing_record.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/sizing_record.hpp"

namespace netdesk::calc {

// Steel's density, and polyethylene's for a type whose name says ПЭ or
// полиэтилен (the pipe table has no material column).
inline constexpr double kSteelDensityKgM3 = 7850;
inline constexpr double kPolyethyleneDensityKgM3 = 950;

struct SizingRequest {
  std::vector<std::int64_t> sections;  // empty: every section
  std::vector<std::int64_t> types;     // empty: every type of the pipe table
  bool apply = false;
  int jobs = 0;                        // threads; 0: one per core
  std::function<void(std::size_t done, std::size_t total)> progress;
};

struct PipeInfo {
  std::string label;                   // «Ø108×4,0»
  std::string name;                    // the pipe table's
  bool polyethylene = false;
  double mass_kg_m = 0;                // metal per metre
};

struct TypeTotal {
  std::int64_t type = 0;
  double length_m = 0;
  double mass_kg = 0;
};

struct SizingReport {
  bool ok = false;                     // a feasible choice was found (errors empty)
  std::vector<CalcMessage> errors;
  std::size_t sized = 0;               // sections sized
  std::size_t types = 0;               // pipe types to choose from
  std::vector<PipeChange> changes;     // the sections whose type changes, in section order
  std::map<std::int64_t, PipeInfo> pipes;
  std::vector<TypeTotal> before, after;  // the sized sections, per type
  double mass_before_kg = 0, mass_after_kg = 0;
  double lowest_pressure_kpa = 0;      // with the new types
  std::int64_t lowest_node = 0;
  std::vector<std::int64_t> exempt_sections;  // not sized and too fast whatever the sized ones take
  bool applied = false;
  std::int64_t input_version = 0;      // of the input the sizing read: its apply is refused over a later one
};

// Refused with a Refusal when the request names a section or type the
// database does not have; the library's refusals come back in errors.
SizingReport size_pipes(Database& db, const SizingRequest& request);

// "1,2,5-9": numbers and ranges separated by commas, empty for none;
// nullopt when the text is not such a list, a range spans more than 10⁶ or
// the whole list more than kMaxListed numbers (a screen's form is anybody's text).
inline constexpr std::size_t kMaxListed = 2000000;
std::optional<std::vector<std::int64_t>> number_list(const std::string& text);

// «Ø108×4,0»: the outer diameter and the wall in mm, a decimal comma.
std::string pipe_label(double outer_mm, double wall_mm);

}  // namespace netdesk::calc
