// The output of the flow and pressure calculation. A run either converged
// (ok, every result filled) or failed with errors (no results at all): a
// non-converged state is never handed out as a result.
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
  bad_pressure,         // a source below absolute zero
  disconnected,         // no path joins the node to a source
  not_deliverable,      // the loads would take the pressure below absolute zero
  not_converged,
  // warnings
  below_min_pressure,
  source_outside_category,  // a source's pressure outside its network's category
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
  double pressure_kpa = 0;   // gauge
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
  double flow_m3_h = 0;      // what the source gives into the network
};

struct Summary {
  bool converged = false;
  int iterations = 0;
  double max_imbalance_m3_h = 0;
  double last_step = 0;      // relative change of the last step
  double lowest_pressure_kpa = 0;
  std::int64_t lowest_node = 0;
  double total_load_m3_h = 0;
};

struct Outcome {
  bool ok = false;
  Summary summary;
  std::vector<Message> errors;    // non-empty exactly when !ok
  std::vector<Message> warnings;  // below-minimum nodes lowest first
  std::vector<NodeResult> nodes;          // in input order
  std::vector<SectionResult> sections;    // in input order
  std::vector<SourceResult> sources;      // in input order
};

}  // namespace gascalc
