// The output of the flow and pressure calculation. A run either converged
// (ok, every result filled) or failed with errors (no results at all, but the
// warnings found before the failure): a non-converged state is never handed
// out as a result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gascalc {

// What a message is about: the network as a whole or one record.
enum class Subject { network, node, section, source };

enum class Problem {
  // errors
  no_source,
  unknown_node,         // a section or source names a node that is not in the list
  duplicate_node,
  duplicate_section,
  conflicting_sources,  // two sources on one node with different pressures
  self_loop,            // a section whose two ends are the same node
  bad_length,
  bad_diameter,
  bad_roughness,
  bad_load,
  bad_gas,
  bad_local_loss,
  bad_velocity_limit,   // a velocity limit not above zero
  bad_pressure,         // a source below absolute zero
  disconnected,         // no path joins the node to a source
  not_deliverable,      // the loads would take the pressure below absolute zero
  not_converged,
  unknown_outage,       // an outage names a section or source that is not in the network
  // sizing
  no_min_pressure,      // sizing needs the lowest pressure allowed
  bad_catalogue,        // a pipe type the sizing may not use as given
  unknown_sized_section,  // sizing names a section that is not in the network
  not_sizable,          // even the largest types leave a node too low or a section too fast
  // warnings
  below_min_pressure,
  source_outside_category,  // a source's pressure outside its network's category
  source_closed,            // a non-return source closed: the network's pressure is above its own
  above_velocity_limit,     // a section faster than its category's limit
  cut_off,                  // a node left without any source by an outage
};

struct Message {
  Problem problem;
  Subject subject = Subject::network;
  std::int64_t id = 0;       // record number of the subject
  double value = 0;          // the figure the message is about (a pressure, a shortfall...)
  std::string text;          // Russian, for the user
};

struct NodeResult {
  std::int64_t id = 0;
  double pressure_kpa = 0;   // gauge; NaN where the node is cut off
  bool supplied = true;      // false: an outage cut the node off from every source
};

struct SectionResult {
  std::int64_t id = 0;
  double flow_m3_h = 0;      // normal m³/h, positive from node1 to node2
  double velocity_m_s = 0;   // at the section's mean absolute pressure
  double dp_kpa = 0;         // pressure at node1 minus pressure at node2
  double reynolds = 0;
  double lambda = 0;         // drop / (coefficient · Q²); 0 for a section without flow
  bool at_regime_boundary = false;  // flow held where λ steps up (see docs/calculation.md)
};

struct SourceResult {
  std::int64_t node = 0;
  double flow_m3_h = 0;      // what the source gives into the network, ≥ 0 for a non-return one
  bool closed = false;       // a non-return source the network's pressure closed
  bool in_service = true;    // false: taken out by an outage (gives 0)
};

// Why a converged run needed no iteration.
enum class Direct {
  iterated,          // it did iterate
  no_loops,          // every section lies on a tree hanging off a source
  between_sources,   // the loops run only through sources: every other section joins two of them
};

struct Summary {
  bool converged = false;
  int iterations = 0;
  double max_imbalance_m3_h = 0;
  double last_step = 0;      // relative change of the last step
  double lowest_pressure_kpa = 0;
  std::int64_t lowest_node = 0;
  double total_load_m3_h = 0;
  Direct direct = Direct::iterated;
  int nodes_cut_off = 0;
  double load_cut_off_m3_h = 0;   // the consumers' load at the nodes cut off
  int nodes_below_min = 0;        // supplied nodes below the minimum pressure
};

struct Outcome {
  bool ok = false;
  Summary summary;
  std::vector<Message> errors;    // non-empty exactly when !ok
  std::vector<Message> warnings;  // grouped by kind; below-minimum nodes lowest first
  std::vector<NodeResult> nodes;          // in input order
  std::vector<SectionResult> sections;    // in input order
  std::vector<SourceResult> sources;      // in input order
};

}  // namespace gascalc
