/*
 * Turns a network described by ids into a Model addressed by index, and reports what is wrong with
 * the input as a list of messages. build_model checks the description, then fills loads, drop laws
 * and adjacency, and last looks for nodes that no source reaches. take_out then marks an outage on
 * the finished Model and has mark_cut_off find the nodes left without supply. Node and section
 * indices are positions in the network's own lists, so the Model must be used with the network it
 * was built from. The remaining functions convert between pressure and head and give gas
 * velocities.
 */
#include "gascalc/model.hpp"

#include <cmath>
#include <numbers>
#include <queue>
#include <unordered_map>

#include "gascalc/text.hpp"

namespace gascalc {
namespace {

// Added to a gauge pressure to make it absolute; velocity_m_s also takes it as the pressure at
// normal conditions.
constexpr double atmosphere_kpa = 101.325;

// The finiteness test turns away infinity, which would pass v > 0.
bool positive(double v) { return std::isfinite(v) && v > 0; }
// %lld needs a long long, while std::int64_t is plain long on some platforms.
long long ll(std::int64_t v) { return static_cast<long long>(v); }

Message error(Problem p, Subject s, std::int64_t id, std::string t, double value = 0) {
  return {p, s, id, value, std::move(t)};
}

// Goes on after a problem, so that one run reports them all.
void check_general(const Network& net, std::vector<Message>& out) {
  if (!positive(net.gas.density_kg_m3))
    out.push_back(error(Problem::bad_gas, Subject::network, 0,
                        text("Плотность газа должна быть больше нуля (задано %g кг/м³)",
                             net.gas.density_kg_m3)));
  if (!positive(net.gas.viscosity_m2_s))
    out.push_back(error(Problem::bad_gas, Subject::network, 0,
                        text("Вязкость газа должна быть больше нуля (задано %g м²/с)",
                             net.gas.viscosity_m2_s)));
  if (!std::isfinite(net.local_loss_percent) || net.local_loss_percent < 0)
    out.push_back(error(Problem::bad_local_loss, Subject::network, 0,
                        text("Надбавка на местные сопротивления не может быть отрицательной "
                             "(задано %g %%)", net.local_loss_percent)));
  const VelocityLimits& v = net.velocity_limits;
  const std::pair<const char*, double> limits[] = {
      {"низкого", v.low_m_s}, {"среднего", v.medium_m_s}, {"высокого", v.high_m_s}};
  // All three limits are checked, whichever category the network has.
  for (auto [network, limit] : limits)
    if (!positive(limit))
      out.push_back(error(Problem::bad_velocity_limit, Subject::network, 0,
                          text("Допустимая скорость газа в сети %s давления должна быть больше нуля "
                               "(задано %g м/с)", network, limit)));
  if (net.sources.empty())
    out.push_back(error(Problem::no_source, Subject::network, 0,
                        "В сети нет ни одного источника: давление задать негде"));
}

// Numbers the nodes in the order they are listed. The number is the index's size before insertion,
// so it equals the position in net.nodes only while ids are unique: with ids 7, 7, 9 node 9 gets 1
// though it stands at 2. The duplicate's message makes build_model stop before positions and
// numbers are mixed.
void check_nodes(const Network& net, std::unordered_map<std::int64_t, int>& index,
                 std::vector<Message>& out) {
  for (const Node& n : net.nodes) {
    if (!index.emplace(n.id, static_cast<int>(index.size())).second)
      out.push_back(error(Problem::duplicate_node, Subject::node, n.id,
                          text("Узел %lld задан дважды", ll(n.id))));
    if (!std::isfinite(n.load_m3_h) || n.load_m3_h < 0)
      out.push_back(error(Problem::bad_load, Subject::node, n.id,
                          text("Нагрузка узла %lld не может быть отрицательной (задано %g м³/ч)",
                               ll(n.id), n.load_m3_h)));
  }
}

void check_sections(const Network& net, const std::unordered_map<std::int64_t, int>& index,
                    std::vector<Message>& out) {
  std::unordered_map<std::int64_t, int> seen;
  for (const Section& s : net.sections) {
    const long long id = ll(s.id);
    if (!seen.emplace(s.id, 0).second)
      out.push_back(error(Problem::duplicate_section, Subject::section, s.id,
                          text("Участок %lld задан дважды", id)));
    // Both ends are looked up, so a section between two unknown nodes gives two messages.
    for (std::int64_t end : {s.node1, s.node2})
      if (!index.contains(end))
        out.push_back(error(Problem::unknown_node, Subject::section, s.id,
                            text("Участок %lld: узла %lld нет в списке узлов", id, ll(end))));
    if (s.node1 == s.node2)
      out.push_back(error(Problem::self_loop, Subject::section, s.id,
                          text("Участок %lld начинается и кончается в узле %lld", id,
                               ll(s.node1))));
    if (!positive(s.length_m))
      out.push_back(error(Problem::bad_length, Subject::section, s.id,
                          text("Участок %lld: длина должна быть больше нуля (задано %g м)", id,
                               s.length_m)));
    if (!positive(s.inner_diameter_cm))
      out.push_back(error(Problem::bad_diameter, Subject::section, s.id,
                          text("Участок %lld: внутренний диаметр должен быть больше нуля "
                               "(задано %g см)", id, s.inner_diameter_cm)));
    if (!std::isfinite(s.roughness_cm) || s.roughness_cm < 0)
      out.push_back(error(Problem::bad_roughness, Subject::section, s.id,
                          text("Участок %lld: шероховатость не может быть отрицательной "
                               "(задано %g см)", id, s.roughness_cm)));
  }
}

// Records what the sources fix at their nodes; the Model's per-node arrays must already be sized.
// A rejected source is skipped and leaves the Model untouched.
void check_sources(const Network& net, const std::unordered_map<std::int64_t, int>& index,
                   Model& m, std::vector<Message>& out) {
  std::unordered_map<std::int64_t, double> held;
  for (const Source& s : net.sources) {
    const long long id = ll(s.node);
    auto it = index.find(s.node);
    if (it == index.end()) {
      out.push_back(error(Problem::unknown_node, Subject::source, s.node,
                          text("Источник в узле %lld: такого узла нет в списке узлов", id)));
      continue;
    }
    // The pressure is gauge, so absolute zero lies at −101.325 kPa; that value itself is refused
    // too.
    if (!std::isfinite(s.pressure_kpa) || s.pressure_kpa <= -atmosphere_kpa) {
      out.push_back(error(Problem::bad_pressure, Subject::source, s.node,
                          text("Источник в узле %lld: давление %g кПа ниже абсолютного нуля",
                               id, s.pressure_kpa)));
      continue;
    }
    // emplace keeps the first pressure given for a node, and later records are compared with it.
    // Repeating the same pressure is allowed.
    auto [h, fresh] = held.emplace(s.node, s.pressure_kpa);
    if (!fresh && h->second != s.pressure_kpa) {
      out.push_back(error(Problem::conflicting_sources, Subject::source, s.node,
                          text("В узле %lld два источника с разным давлением (%g и %g кПа)", id,
                               h->second, s.pressure_kpa)));
      continue;
    }
    const int i = it->second;
    // A node with several records closes only when none of them may take gas.
    m.non_return[i] = (fresh || m.non_return[i]) && s.non_return;
    // The two flags part ways in an outage: take_out clears fixed, while source_node goes on
    // telling that the node has a source.
    m.fixed[i] = true;
    m.source_node[i] = true;
    m.fixed_head[i] = head_of_pressure(net.category, s.pressure_kpa);
  }
}

// Lists the sections at each node in one array: those of node i stand at adjacency[first[i]] up
// to, not including, adjacency[first[i + 1]]. For sections 0–1 and 1–2 on three nodes the counts
// 0, 1, 2, 1 sum to first = 0, 1, 3, 4, and adjacency is 0, 0, 1, 1.
void build_adjacency(Model& m) {
  m.first.assign(m.nodes + 1, 0);
  for (std::size_t j = 0; j < m.node1.size(); ++j) {
    // Counts go one place further on, so that the running sum leaves each node's start, not its
    // end, at its own index.
    ++m.first[m.node1[j] + 1];
    ++m.first[m.node2[j] + 1];
  }
  for (int i = 0; i < m.nodes; ++i) m.first[i + 1] += m.first[i];
  m.adjacency.resize(m.first[m.nodes]);
  // Write positions that move as the lists fill; first itself must keep the starts.
  std::vector<int> fill(m.first.begin(), m.first.end() - 1);
  for (std::size_t j = 0; j < m.node1.size(); ++j) {
    m.adjacency[fill[m.node1[j]]++] = static_cast<int>(j);
    m.adjacency[fill[m.node2[j]]++] = static_cast<int>(j);
  }
}

// Walks outwards from all the source nodes at once. It needs the adjacency built, and node ids
// known to be unique, because it reads net.nodes by model index.
void check_connected(const Network& net, const Model& m, std::vector<Message>& out) {
  std::vector<bool> reached(m.fixed);
  std::queue<int> queue;
  for (int i = 0; i < m.nodes; ++i)
    if (reached[i]) queue.push(i);
  while (!queue.empty()) {
    const int i = queue.front();
    queue.pop();
    for (int k = m.first[i]; k < m.first[i + 1]; ++k) {
      const int j = m.adjacency[k];
      const int other = m.node1[j] == i ? m.node2[j] : m.node1[j];
      // Marking a node when it is queued, not when it is taken off, keeps it from being queued
      // again through another section in a looped network.
      if (!reached[other]) {
        reached[other] = true;
        queue.push(other);
      }
    }
  }
  for (int i = 0; i < m.nodes; ++i)
    if (!reached[i])
      out.push_back(error(Problem::disconnected, Subject::node, net.nodes[i].id,
                          text("Узел %lld не связан участками ни с одним источником",
                               ll(net.nodes[i].id))));
}

}  // namespace

// Head is the quantity whose difference along a section is the drop of SectionLaw: gauge Pa at low
// pressure, absolute MPa squared otherwise. At medium pressure 300 kPa becomes (0.3 + 0.101325)² ≈
// 0.16106.
double head_of_pressure(Category c, double p) {
  if (c == Category::low) return p * 1000;
  const double abs_mpa = (p + atmosphere_kpa) / 1000;
  return abs_mpa * abs_mpa;
}

// The inverse of head_of_pressure. Outside low pressure h must not be negative, or the square root
// gives NaN; h = 0 gives −101.325 kPa.
double pressure_of_head(Category c, double h) {
  if (c == Category::low) return h / 1000;
  return std::sqrt(h) * 1000 - atmosphere_kpa;
}

// The head at absolute zero pressure, in the units of head_of_pressure: −101325 Pa or 0 MPa².
double lowest_head(Category c) { return c == Category::low ? -atmosphere_kpa * 1000 : 0.0; }

// Scales the normal flow to the mean absolute pressure of the two ends, with no correction for
// temperature; that mean must be above zero. For 100 m³/h in 10 cm the velocity is about 3.54 m/s
// at a mean gauge pressure of 0, and half that at 101.325 kPa, where the absolute pressure has
// doubled. The sign of the flow is dropped.
double velocity_m_s(double inner_diameter_cm, double flow, double p1_kpa, double p2_kpa) {
  const double mean_abs = (p1_kpa + p2_kpa) / 2 + atmosphere_kpa;
  const double d_m = inner_diameter_cm / 100;
  const double area = std::numbers::pi * d_m * d_m / 4;
  return std::abs(flow) / 3600 * (atmosphere_kpa / mean_abs) / area;
}

double velocity_limit(const Network& net) {
  const VelocityLimits& v = net.velocity_limits;
  return net.category == Category::low ? v.low_m_s : net.category == Category::medium ? v.medium_m_s : v.high_m_s;
}

// An empty result means that m is complete. After a message from the first checks m holds no
// loads, laws or adjacency and must not be used for a calculation.
std::vector<Message> build_model(const Network& net, Model& m) {
  std::vector<Message> out;
  check_general(net, out);
  std::unordered_map<std::int64_t, int> index;
  check_nodes(net, index, out);
  check_sections(net, index, out);
  // Starting from an empty Model matters when m is reused: the section ends and laws are appended
  // below and the total load is summed up.
  m = Model{};
  m.category = net.category;
  m.nodes = static_cast<int>(net.nodes.size());
  m.fixed.assign(m.nodes, false);
  m.fixed_head.assign(m.nodes, 0.0);
  m.non_return.assign(m.nodes, false);
  m.source_node.assign(m.nodes, false);
  m.cut_off.assign(m.nodes, false);
  check_sources(net, index, m, out);
  // What follows relies on clean input: index.at would throw on an unknown node, and the laws are
  // built from the lengths and diameters as given.
  if (!out.empty()) return out;

  m.load.resize(m.nodes);
  for (int i = 0; i < m.nodes; ++i) {
    m.load[i] = net.nodes[i].load_m3_h;
    m.total_load += m.load[i];
  }
  // Local losses are counted as extra length: 10 % makes a 200 m section count as 220 m.
  const double surcharge = 1 + net.local_loss_percent / 100;
  m.laws.reserve(net.sections.size());
  for (const Section& s : net.sections) {
    m.node1.push_back(index.at(s.node1));
    m.node2.push_back(index.at(s.node2));
    m.laws.emplace_back(net.category, net.gas, s.length_m * surcharge, s.inner_diameter_cm,
                        s.roughness_cm);
  }
  m.section_out.assign(net.sections.size(), false);
  build_adjacency(m);
  check_connected(net, m, out);
  return out;
}

// Keeps the order of ids and any repeats, and hands ids it can't find to the callback instead of
// stopping. An empty list means every section only when all_if_none is set; otherwise the result
// is empty.
std::vector<int> section_indices(const Network& net, const std::vector<std::int64_t>& ids, bool all_if_none,
                                 const std::function<void(std::int64_t)>& unknown) {
  std::vector<int> which;
  if (ids.empty() && all_if_none) {
    for (std::size_t j = 0; j < net.sections.size(); ++j) which.push_back(static_cast<int>(j));
    return which;
  }
  std::unordered_map<std::int64_t, int> index;
  for (std::size_t j = 0; j < net.sections.size(); ++j) index.emplace(net.sections[j].id, static_cast<int>(j));
  for (std::int64_t id : ids) {
    const auto it = index.find(id);
    if (it == index.end())
      unknown(id);
    else
      which.push_back(it->second);
  }
  return which;
}

// Needs a Model that build_model completed for the same network. Unknown ids are reported, but the
// rest of the outage is still applied. Flags set by an earlier call stay, so outages add up on one
// Model.
std::vector<Message> take_out(const Network& net, const Outage& outage, Model& m) {
  std::vector<Message> out;
  const auto unknown_section = [&out](std::int64_t id) {
    out.push_back(error(Problem::unknown_outage, Subject::section, id, text("Отключение: участка %lld нет в сети", ll(id))));
  };
  for (int j : section_indices(net, outage.sections, false, unknown_section)) m.section_out[j] = true;
  std::unordered_map<std::int64_t, int> node;
  for (std::size_t i = 0; i < net.nodes.size(); ++i) node.emplace(net.nodes[i].id, static_cast<int>(i));
  for (std::int64_t id : outage.sources) {
    const auto it = node.find(id);
    // Tests source_node and not fixed, so a source listed twice, or already out, is not reported
    // as unknown.
    if (it == node.end() || !m.source_node[it->second])
      out.push_back(error(Problem::unknown_outage, Subject::source, id,
                          text("Отключение: источника в узле %lld нет в сети", ll(id))));
    else
      m.fixed[it->second] = false;
  }
  // Must come after both loops, since it reads the section and source flags they change.
  mark_cut_off(m);
  return out;
}

// Starts with every node cut off and clears the flag on those reached from a node still fixed,
// through sections not taken out. With no source left all nodes stay cut off. The result is made
// afresh from the current flags, so it can be called again after they change.
void mark_cut_off(Model& m) {
  m.cut_off.assign(m.nodes, true);
  std::vector<int> queue;
  for (int i = 0; i < m.nodes; ++i)
    if (m.fixed[i]) m.cut_off[i] = false, queue.push_back(i);
  // The vector grows while it is read, so it is walked by index; push_back could invalidate
  // iterators. A node's flag is cleared as it is queued, so it enters once and the walk ends.
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const int i = queue[q];
    for (int k = m.first[i]; k < m.first[i + 1]; ++k) {
      const int j = m.adjacency[k];
      const int other = m.node1[j] == i ? m.node2[j] : m.node1[j];
      if (!m.section_out[j] && m.cut_off[other]) m.cut_off[other] = false, queue.push_back(other);
    }
  }
}

}  // namespace gascalc
