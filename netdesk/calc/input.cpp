/*
 * Converts a snapshot of the input tables into the solver's network. input_from() takes general
 * data, nodes, sections and sources in turn, and gaps it finds are added to in.errors instead of
 * thrown, so that one pass reports them together. A network that comes with errors may be
 * incomplete, so errors must be looked at before it is used.
 */
#include "netdesk/calc/input.hpp"

#include "netdesk/core/network.hpp"

namespace netdesk::calc {
namespace {

// Text other than medium or high, an empty one included, gives low.
gascalc::Category category_of(const std::string& text) {
  if (text == "medium") return gascalc::Category::medium;
  if (text == "high") return gascalc::Category::high;
  return gascalc::Category::low;
}

void take_general(const NetworkInput& data, Input& in) {
  if (!data.general) {
    in.errors.push_back({"general", 0, "Общие данные сети не заданы: неизвестны категория давления и свойства газа"});
    return;
  }
  const GeneralData& g = *data.general;
  gascalc::Network& net = in.network;
  in.name = g.name;
  net.category = category_of(g.category);
  net.gas.density_kg_m3 = g.density_kg_m3;
  net.gas.viscosity_m2_s = g.viscosity_m2_s;
  net.local_loss_percent = g.local_loss_percent;
  // Without a minimum in the data the network keeps its own default.
  if (g.min_pressure_kpa) net.min_pressure_kpa = *g.min_pressure_kpa;
  net.velocity_limits = {g.velocity_low_m_s, g.velocity_medium_m_s, g.velocity_high_m_s};
}

// A consumer on a node that is not in the node table cannot be delivered.
void take_lost_consumers(const NetworkInput& data, Input& in) {
  for (const LostConsumer& c : data.lost_consumers)
    in.errors.push_back({"consumers", c.consumer,
                         "Потребитель " + std::to_string(c.consumer) + ": узла " + std::to_string(c.node) +
                             " нет в таблице узлов"});
}

void take_sections(const NetworkInput& data, Input& in) {
  for (const SectionData& s : data.sections) {
    // Without a pipe the diameter is unknown, so the section is left out of the network; the loop
    // goes on to report further ones.
    if (!s.pipe) {
      in.errors.push_back({"sections", s.number,
                           "Участок " + std::to_string(s.number) + ": трубы типа " + std::to_string(s.pipe_type) +
                               " нет в таблице труб"});
      continue;
    }
    // The wall counts twice: 57 mm outside with a 3.5 mm wall leaves 50 mm. Dividing by 10 turns
    // mm into cm, so the network gets 5; the roughness is scaled alike.
    const double inner_mm = s.pipe->outer_mm - 2 * s.pipe->wall_mm;
    in.network.sections.push_back({s.number, s.node1, s.node2, s.length_m, inner_mm / 10, s.pipe->roughness_mm / 10});
  }
}

}  // namespace

Input read_input(const Database& db) { return input_from(read_network_input(db)); }

Input input_from(const NetworkInput& data) {
  Input in;
  in.version = data.version;
  take_general(data, in);
  for (const NodeLoad& n : data.nodes) in.network.nodes.push_back({n.node, n.load_m3_h});
  take_lost_consumers(data, in);
  take_sections(data, in);
  for (const SourceData& s : data.sources) in.network.sources.push_back({s.node, s.pressure_kpa, s.non_return});
  return in;
}

std::string table_of(gascalc::Subject subject) {
  switch (subject) {
    case gascalc::Subject::node: return "nodes";
    case gascalc::Subject::section: return "sections";
    case gascalc::Subject::source: return "sources";
    // A message about the network as a whole gets an empty table name, which message_line() prints
    // without a prefix.
    case gascalc::Subject::network: break;
  }
  return "";
}

}  // namespace netdesk::calc
