#include "scene.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "dosrt/cp866.hpp"

namespace schemview {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

bool is_number(std::string_view word) {
  if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Sources and consumers from the flows of the sections (field 6, positive
// from the first end to the second): gas only leaves a source, which also
// holds a pressure no neighbour exceeds, and only enters a consumer. A section
// without flow says nothing. Magnitudes are not compared: the flows of a work
// file are rounded, and not every file's balance holds at every node.
void assign_roles(Scene& scene) {
  const std::size_t n = scene.nodes.size();
  std::vector<int> in(n, 0), out(n, 0);
  std::vector<float> highest_neighbour(n, -1e30F);
  for (const ScenePipe& p : scene.pipes) {
    if (!p.from || !p.to || *p.from == *p.to) continue;
    highest_neighbour[*p.from] = std::max(highest_neighbour[*p.from], scene.nodes[*p.to].pressure);
    highest_neighbour[*p.to] = std::max(highest_neighbour[*p.to], scene.nodes[*p.from].pressure);
    if (p.flow == 0) continue;
    ++out[p.flow > 0 ? *p.from : *p.to];
    ++in[p.flow > 0 ? *p.to : *p.from];
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (out[i] > 0 && in[i] == 0 && scene.nodes[i].pressure >= highest_neighbour[i]) scene.nodes[i].role = Role::Source;
    if (in[i] > 0 && out[i] == 0) scene.nodes[i].role = Role::Consumer;
  }
}

// The sections between the same two nodes, each given its lane.
void number_lanes(Scene& scene) {
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> between;
  for (std::size_t k = 0; k < scene.pipes.size(); ++k) {
    const ScenePipe& p = scene.pipes[k];
    if (!p.from || !p.to || *p.from == *p.to) continue;
    between[{std::min(*p.from, *p.to), std::max(*p.from, *p.to)}].push_back(k);
  }
  for (const auto& [ends, pipes] : between)
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      scene.pipes[pipes[i]].lane = static_cast<int>(i);
      scene.pipes[pipes[i]].lanes = static_cast<int>(pipes.size());
    }
}

}  // namespace

std::string network_name(const Network& network) {
  if (!network.header) return {};
  std::string_view t = network.header->record.text;
  if (t.size() <= 58) return {};
  t = trimmed(t.substr(58));
  // Skip the numbers that stand before the name (ressplit reads two of them).
  while (!t.empty()) {
    const std::size_t end = std::min(t.find_first_of(" \t"), t.size());
    if (!is_number(t.substr(0, end))) break;
    t = trimmed(t.substr(end));
  }
  return dosrt::cp866_to_utf8(t);
}

Scene make_scene(const Network& net) {
  Scene scene;
  scene.name = network_name(net);
  const std::size_t counted = net.counted_nodes();
  for (std::size_t i = 0; i < counted; ++i) {
    const Node& n = net.nodes[i];
    scene.nodes.push_back({n.record.line, n.fields.nn, static_cast<double>(n.fields.xx),
                           static_cast<double>(n.fields.yy), n.dav, n.digit, dosrt::cp866_to_utf8(n.remark()),
                           Role::Junction});
  }
  const NodeIndex index(net);
  bool flows = false, pressures = false;
  for (const Section& s : net.sections) {
    ScenePipe p;
    p.line = s.record.line;
    p.from = index.find(s.fields.t1).node;
    p.to = index.find(s.fields.t2).node;
    if (p.from && *p.from >= counted) p.from.reset();
    if (p.to && *p.to >= counted) p.to.reset();
    p.x1 = s.x1;
    p.y1 = s.y1;
    p.x2 = s.x2;
    p.y2 = s.y2;
    p.klass = s.klass;
    p.diameter = s.fields.diam;
    p.flow = s.fields.rashod;
    p.dav1 = s.fields.dav1;
    p.dav2 = s.fields.dav2;
    flows = flows || p.flow != 0;
    pressures = pressures || p.dav1 != 0 || p.dav2 != 0;
    scene.pipes.push_back(p);
  }
  scene.has_results = flows && pressures;
  assign_roles(scene);
  number_lanes(scene);

  bool first = true;
  const auto take = [&](double x, double y) {
    if (first) {
      scene.minx = scene.maxx = x;
      scene.miny = scene.maxy = y;
      first = false;
    }
    scene.minx = std::min(scene.minx, x);
    scene.maxx = std::max(scene.maxx, x);
    scene.miny = std::min(scene.miny, y);
    scene.maxy = std::max(scene.maxy, y);
  };
  for (const SceneNode& n : scene.nodes) take(n.x, n.y);
  for (const ScenePipe& p : scene.pipes) {
    take(p.x1, p.y1);
    take(p.x2, p.y2);
  }
  return scene;
}

}  // namespace schemview
