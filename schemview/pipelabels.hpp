// The labels of the pipes, placed once the nodes' labels stand: each along its
// pipe, upright, beside the line (above it, else below), at its middle or
// farther along, wherever it overlaps no symbol, label, leader, arrow,
// category mark, band box or other pipe label and no other pipe crosses it;
// a label with no such place stands level on a leader within 12 mm of the
// pipe's middle where one is free; only one with neither is left out and counted. Overlaps are
// tested on the turned boxes themselves (separating axes), found through a
// grid of 20 mm cells.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geometry.hpp"
#include "labels.hpp"

namespace schemview {

struct Plan;

struct PipeLabel {
  std::size_t pipe = 0;  // index into Plan::pipes
  std::string text;
  Point centre;          // of the text's box
  double degrees = 0;    // counterclockwise, upright
  double width = 0, height = 0;  // of the box, halo included
  // A pipe too short for its label along it, or with no free place there, has
  // it level beside it on a leader from the pipe (its end nodes' symbols'
  // edge, where the pipe is shorter than they are) to the box's nearest point.
  bool on_leader = false;
  Point leader_from, leader_to;
};

inline constexpr double kPipeLeaderReach = 12;  // mm, the longest leader of a pipe label
inline constexpr double kPipeLeaderWidth = 0.18;  // mm

inline constexpr double kPipeLabelSize = 2.5;

struct PipeLabelResult {
  std::vector<PipeLabel> labels;
  std::size_t left_out = 0;
  std::vector<std::size_t> missed;  // of those left out, the pipes worth a second look
};

// The first look: `texts` holds one text a pipe of the plan, empty for none.
PipeLabelResult place_pipe_labels(const Plan& plan, const std::vector<std::string>& texts);

// The second look, for the labels the first left out that no crowding rules
// out: on a leader, every 0.75 mm of gap up to kPipeLeaderReach in sixteen
// directions, against everything the plan holds by then (its pipe labels
// included) and the node labels in `also` (those moved inward at an atlas's
// sheet edges). It runs once every label has had its first look and the
// edges' labels have moved, so that no label placed before moves for these.
// The result's labels are the new ones; `missed` the pipes still without one.
PipeLabelResult place_pipe_labels_again(const Plan& plan, const std::vector<std::string>& texts,
                                        const std::vector<std::size_t>& missed, const std::vector<PlacedLabel>& also);

// A box turned by `degrees` about its centre, as four corners.
struct Turned {
  Point centre;
  Point u, v;  // unit axes: along and across
  double a = 0, b = 0;  // half extents along u and v
};
Turned turned(Point centre, double width, double height, double degrees);
Turned upright(const Box& box);
Turned segment(Point a, Point b, double half_width);
bool overlap(const Turned& p, const Turned& q);

}  // namespace schemview
