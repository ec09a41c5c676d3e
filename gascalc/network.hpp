// The input of the flow and pressure calculation: a gas network as plain
// data. Nodes, sections and sources are named by the user's record numbers;
// the solver never reads files and never changes its input.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace gascalc {

// Low pressure: drops in Pa, linear in pressure. Medium and high pressure:
// drops in the squares of absolute pressures (MPa²).
enum class Category { low, medium, high };

struct Gas {
  double density_kg_m3 = 0.73;       // at normal conditions (0 °C, 101.325 kPa)
  double viscosity_m2_s = 14.3e-6;   // kinematic, at normal conditions
};

struct Node {
  std::int64_t id = 0;
  double load_m3_h = 0;              // consumers' take at this node, normal m³/h
};

struct Section {
  std::int64_t id = 0;
  std::int64_t node1 = 0;            // flows are positive from node1 to node2
  std::int64_t node2 = 0;
  double length_m = 0;
  double inner_diameter_cm = 0;      // outer − 2 · wall
  double roughness_cm = 0;           // equivalent roughness n
};

struct Source {
  std::int64_t node = 0;
  double pressure_kpa = 0;           // gauge, held fixed while the source gives gas
  // A regulator station's check valve: where the network's pressure would
  // drive gas into the source, it closes and its node becomes an ordinary one.
  // Off for the rare source that may take gas back.
  bool non_return = true;
};

// The highest velocity allowed per category, m/s: the usual design limits of
// Russian practice for outdoor gas pipelines (see docs/calculation.md).
struct VelocityLimits {
  double low_m_s = 7;
  double medium_m_s = 15;
  double high_m_s = 25;
};

struct Network {
  Category category = Category::low;
  Gas gas;
  double local_loss_percent = 10;    // added to every section's length
  std::optional<double> min_pressure_kpa;  // gauge; below it a warning
  VelocityLimits velocity_limits;          // above its category's limit a warning
  std::vector<Node> nodes;
  std::vector<Section> sections;
  std::vector<Source> sources;
};

// Sections and sources out of service, by record number (a source by its
// node). What they alone fed is cut off: it gets no pressure.
struct Outage {
  std::vector<std::int64_t> sections;
  std::vector<std::int64_t> sources;
};

// sparse: Eigen's simplicial LDLᵀ, the fastest on every town measured; the
// others for comparison (dense on small networks only; cholmod falls back to
// sparse where the library was built without CHOLMOD).
enum class LinearSolver { sparse, dense, cholmod };

struct Options {
  int max_iterations = 100;
  LinearSolver linear = LinearSolver::sparse;
  double imbalance_tolerance = 1e-9;  // of the total load
  double step_tolerance = 1e-10;      // relative change of the last step
};

}  // namespace gascalc
