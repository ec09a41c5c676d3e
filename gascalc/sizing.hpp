// Pipe sizing: for the chosen sections, the cheapest pipe types of a
// catalogue such that every node stays at or above the minimum pressure and
// every section's velocity within its category's limit. A type's cost per
// metre is the catalogue's where every type has one, else its inner
// diameter (the smaller pipe is the cheaper). No I/O.
//
// The method (docs/calculation.md): every chosen section at its largest type
// first, which must be feasible; for a large set, groups of sections a type
// down at once while that stays feasible; then a greedy descent that steps
// down the section whose step lets a node's head fall least per unit of cost
// saved, with full network solves warm-started from the current state (none
// for a section on a tree the solver folds) and the candidates evaluated on a
// pool of threads; then a local improvement: single steps down again, and
// pairs, one section up a step and another down, while that saves. Every
// state handed out is a solved feasible one; the choice does not depend on
// the count of threads.
//
// Exports size_pipes(); imports calculate() for the final state and the model
// and Newton solver (model.hpp, newton.hpp) for the candidates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "gascalc/network.hpp"
#include "gascalc/results.hpp"

namespace gascalc {

struct PipeType {
  std::int64_t id = 0;
  double inner_diameter_cm = 0;
  double roughness_cm = 0;
  std::optional<double> cost_per_m;  // in the catalogue's money; nullopt: not given
};

struct SizingRun {
  std::vector<std::int64_t> sections;  // the sections to size; empty: every section
  std::vector<PipeType> catalogue;     // the types they may take
  int jobs = 0;                        // threads; 0: one per core
  Options options;
  // Called from the calling thread after each round of candidates, with the
  // sections' steps taken so far and the most there could be: for a progress line.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

struct SizedSection {
  std::int64_t section = 0;
  std::int64_t type = 0;               // the catalogue type chosen
};

struct Sizing {
  bool ok = false;                      // a feasible choice was found (errors empty)
  std::vector<Message> errors;          // input errors, or why no choice is feasible
  std::vector<SizedSection> chosen;     // per sized section, in the network's section order
  double cost = 0;                      // Σ cost per metre · length of the sized sections
  bool by_cost = false;                 // the catalogue's costs were used (else inner diameters)
  // Not sized, faster than the limit even with every sized section at its
  // largest type: sizing cannot help them, so the velocity rule leaves them out.
  std::vector<std::int64_t> exempt_sections;
  Outcome state;                        // the network calculated with the chosen types
  int solves = 0;                       // network solves the search took
  // The choice is the cheapest of every combination of types (a small set of
  // sections and types, searched in full after the descent); else a local
  // optimum of the descent.
  bool exact = false;
};

Sizing size_pipes(const Network& network, const SizingRun& run);

}  // namespace gascalc
