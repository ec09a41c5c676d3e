// The network as the sheet shows it, in drawing coordinates (y up): each node
// with its number, pressure, free-quadrant digit, remark and role, each section
// with its end coordinates, class and results, the sections between the same
// two nodes numbered side by side. Built from the work files once schemgeo has
// written its geometry; knows nothing of sheets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network.hpp"

namespace schemview {

// What the flows of TALVO.WK2 say a node is: gas only leaves a source (whose
// pressure no neighbour exceeds) and only enters a consumer.
enum class Role { Junction, Source, Consumer };

struct SceneNode {
  std::size_t line = 0;  // in TALVO.WK1
  std::int16_t number = 0;
  double x = 0, y = 0;
  float pressure = 0;  // as schemgeo wrote it
  int digit = 0;       // free-quadrant digit as schemgeo wrote it
  std::string remark;  // UTF-8, from byte 36 on
  Role role = Role::Junction;
};

struct ScenePipe {
  std::size_t line = 0;  // in TALVO.WK2
  std::optional<std::size_t> from, to;  // the end nodes, indexes into Scene::nodes
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // as schemgeo wrote them
  std::int16_t klass = 0;
  std::int16_t diameter = 0;
  float flow = 0;          // field 6, from the first end to the second
  float dav1 = 0, dav2 = 0;  // fields 7 and 8
  int lane = 0, lanes = 1;   // among the sections between the same two nodes
};

struct Scene {
  std::vector<SceneNode> nodes;
  std::vector<ScenePipe> pipes;
  std::string name;          // UTF-8, from the header line after its numbers
  bool has_results = false;  // the sections hold flows and pressures
  double minx = 0, miny = 0, maxx = 0, maxy = 0;  // of everything drawn
};

// The network name of the header line: its text from byte 58 on, after the
// numbers that stand there.
std::string network_name(const Network& network);

// The scene of a network for which cannot_draw() is empty.
Scene make_scene(const Network& network);

}  // namespace schemview
