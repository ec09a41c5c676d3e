// A generated city gas-distribution network, held in memory: the tables a
// network's input data consists of, shaped as real networks are (a dense old
// centre and sparse outskirts, a jittered street grid with rings, mains fed
// from stations at the edge, dead-end service lines, valve nodes on the
// coordinates of another node, second lines beside a main). No file is read
// or written here; csv.hpp and the work-file writers turn it into files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netgen {

// The pressure class of the network.
enum class Category { Low, Medium, High };

std::string_view category_name(Category c);  // "low", "medium", "high"
std::optional<Category> parse_category(std::string_view text);

struct General {
  std::string name;
  Category category = Category::Low;
  double density_kg_m3 = 0.73;
  double viscosity_m2_s = 1.43e-05;
  double local_loss_percent = 10.0;
  double min_pressure_kpa = 0.0;  // gauge
};

struct Pipe {
  int type = 0;
  std::string name;  // "Ст 159x4.5", "ПЭ 110x10.0"
  double outer_mm = 0;
  double wall_mm = 0;
  double roughness_mm = 0;
  int nominal_mm = 0;     // the nominal bore the pipe list gives beside the outer diameter
  std::string material;   // "сталь электросварная", "полиэтилен ПЭ100"
  double inner_mm() const { return outer_mm - 2 * wall_mm; }
};

struct District {
  int number = 0;
  std::string name;
};

struct Node {
  long number = 0;
  int x = 0;  // drawing coordinates, -9999..32767
  int y = 0;
  std::string name;  // a street address or a station's name; empty for most
};

// Node references are indices into City::nodes.
struct Section {
  long number = 0;
  std::size_t node1 = 0;  // the end the gas comes from in the generator's estimate
  std::size_t node2 = 0;
  double length_m = 0;    // the pipe's real length, never 0
  int pipe_type = 0;
  int district = 0;
};

struct Source {
  std::size_t node = 0;
  double pressure_kpa = 0;  // gauge
  std::string name;
};

struct Consumer {
  long number = 0;  // record number, 1..
  std::size_t node = 0;
  double load_m3_h = 0;
  std::string name;
};

// What the generator estimated when it sized the pipes: the flows of a
// spanning tree from the sources (the rings carrying none) and the pressures
// along it. Plausible figures for the work files, not a calculation.
struct Estimate {
  std::vector<double> flow_m3_h;     // per section, from node1 to node2
  std::vector<double> pressure_kpa;  // per node, gauge
};

struct City {
  General general;
  double metres_per_unit = 1.0;  // drawing scale
  std::vector<Pipe> pipes;
  std::vector<District> districts;
  std::vector<Node> nodes;
  std::vector<Section> sections;
  std::vector<Source> sources;
  std::vector<Consumer> consumers;
  Estimate estimate;
};

struct CityOptions {
  long nodes = 0;  // exactly this many, 1..kMaxCityNodes
  std::uint64_t seed = 1;
  Category category = Category::Low;
};

inline constexpr long kMaxCityNodes = 100000;

// The network for the options; the same for the same options everywhere.
// Up to 10,999 nodes the n-th node gets node_number(n), the numbers the work
// files' four columns hold; above that the nodes are numbered 1..N.
City generate_city(const CityOptions& options);

// Empty when the city's nodes fit the work files' numbers; otherwise why not.
std::string workfile_limit_error(const City& city);

}  // namespace netgen
