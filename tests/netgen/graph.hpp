// Facts about a generated city that the tests check, computed from its
// tables alone.
#pragma once

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "netgen/city.hpp"

namespace netgen_test {

// Nodes that no chain of sections joins to a source.
inline std::vector<std::size_t> unreached(const netgen::City& c) {
  std::vector<std::vector<std::size_t>> adj(c.nodes.size());
  for (const netgen::Section& s : c.sections) {
    adj[s.node1].push_back(s.node2);
    adj[s.node2].push_back(s.node1);
  }
  std::vector<bool> seen(c.nodes.size(), false);
  std::vector<std::size_t> stack;
  for (const netgen::Source& s : c.sources) {
    seen[s.node] = true;
    stack.push_back(s.node);
  }
  while (!stack.empty()) {
    const std::size_t u = stack.back();
    stack.pop_back();
    for (std::size_t v : adj[u])
      if (!seen[v]) seen[v] = true, stack.push_back(v);
  }
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < seen.size(); ++k)
    if (!seen[k]) out.push_back(k);
  return out;
}

// Independent rings: distinct node pairs joined, less a spanning tree's
// count, so that a second line beside a pipe does not count as a ring.
inline long rings(const netgen::City& c) {
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (const netgen::Section& s : c.sections) pairs.insert(std::minmax(s.node1, s.node2));
  return static_cast<long>(pairs.size()) - static_cast<long>(c.nodes.size()) + 1;
}

inline std::vector<int> degrees(const netgen::City& c) {
  std::vector<int> d(c.nodes.size(), 0);
  for (const netgen::Section& s : c.sections) ++d[s.node1], ++d[s.node2];
  return d;
}

}  // namespace netgen_test
