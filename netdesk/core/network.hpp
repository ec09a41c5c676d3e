// The network's input as the calculation and its report read it: general
// data, the nodes with their consumers' loads summed, the sections with
// their pipes, the sources; read in one transaction, so that every part is
// of the same version of the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk {

struct GeneralData {
  std::string name;
  std::string category;           // "low", "medium", "high"
  double density_kg_m3 = 0;
  double viscosity_m2_s = 0;
  double local_loss_percent = 0;
  std::optional<double> min_pressure_kpa;
  double velocity_low_m_s = 7, velocity_medium_m_s = 15, velocity_high_m_s = 25;
};

struct NodeLoad {
  std::int64_t node = 0;
  double load_m3_h = 0;           // the node's consumers' loads summed; 0 without consumers
};

// A consumer on a node that is not in the node table.
struct LostConsumer {
  std::int64_t consumer = 0, node = 0;
};

struct PipeData {
  double outer_mm = 0, wall_mm = 0, roughness_mm = 0;
};

// A pipe type of the pipe table, as the sizing chooses among them.
struct PipeRow {
  std::int64_t type = 0;
  std::string name;
  double outer_mm = 0, wall_mm = 0, roughness_mm = 0;
};

struct SectionData {
  std::int64_t number = 0, node1 = 0, node2 = 0;
  double length_m = 0;
  std::int64_t pipe_type = 0;
  std::optional<PipeData> pipe;   // nullopt: no pipe of this type in the pipe table
};

struct SourceData {
  std::int64_t node = 0;
  double pressure_kpa = 0;
  bool non_return = true;         // its check valve closes against gas flowing back
};

struct NetworkInput {
  std::int64_t version = 0;       // the input's version this read holds
  std::optional<GeneralData> general;
  std::vector<NodeLoad> nodes;             // in node order
  std::vector<LostConsumer> lost_consumers;
  std::vector<SectionData> sections;       // in number order
  std::vector<SourceData> sources;         // in node order
  std::vector<PipeRow> pipes;              // in type order
  double total_length_m = 0;               // of every section
};

NetworkInput read_network_input(const Database& db);

}  // namespace netdesk
