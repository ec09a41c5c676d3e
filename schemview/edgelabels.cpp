#include "edgelabels.hpp"

#include <algorithm>
#include <cmath>

#include "layout.hpp"
#include "parallel.hpp"

namespace schemview {

namespace {

bool holds(const Box& w, Point p) { return p.x >= w.left && p.x <= w.right && p.y >= w.top && p.y <= w.bottom; }

// The sheet draws the node: its symbol reaches into the window.
bool drawn_on(const NodeMark& n, const Box& w) { return holds(w.grown(n.radius), n.centre); }

// The label of node `n` stands whole on the sheet of window `w`.
bool stands_on(const NodeMark& n, const Box& w) {
  return !n.merged_into && n.label.how != Placement::LeftOut && drawn_on(n, w) && inside(n.label.box, w);
}

Box bounds_of(const PipeLabel& l) {
  const Turned t = turned(l.centre, l.width, l.height, l.degrees);
  const double rx = t.a * std::abs(t.u.x) + t.b * std::abs(t.v.x), ry = t.a * std::abs(t.u.y) + t.b * std::abs(t.v.y);
  return {t.centre.x - rx, t.centre.y - ry, t.centre.x + rx, t.centre.y + ry};
}

std::vector<InwardLabel> inward_on(const Plan& plan, const Box& w) {
  std::vector<std::size_t> cut;
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    const NodeMark& n = plan.nodes[i];
    if (!n.merged_into && n.label.how != Placement::LeftOut && drawn_on(n, w) && !inside(n.label.box, w)) cut.push_back(i);
  }
  if (cut.empty()) return {};
  // What the sheet shows within reach of those labels, as the engine keeps
  // labels off it: only that, since an engine over everything a sheet shows
  // would take longer to build than the labels to place.
  std::vector<Box> zones;
  for (const std::size_t i : cut) {
    const NodeMark& n = plan.nodes[i];
    zones.push_back(Box{n.centre.x, n.centre.y, n.centre.x, n.centre.y}.grown(kReach + n.radius + n.label.box.width() + n.label.box.height()));
  }
  const auto near = [&](const Box& b) {
    return std::any_of(zones.begin(), zones.end(), [&](const Box& z) { return overlap(b, z); });
  };
  LabelProblem p;
  p.area = w;
  for (const PipeStroke& st : plan.pipes)
    if (near(box_of(st.a, st.b).grown(st.width)) &&
        std::any_of(zones.begin(), zones.end(), [&](const Box& z) { return crosses(st.a, st.b, z); }))
      p.pipes.push_back({st.a, st.b, st.width / 2});
  const auto mark = [&](const Box& b) {
    if (near(b)) p.marks.push_back(b);
  };
  for (const NodeMark& n : plan.nodes) {
    if (n.merged_into) continue;
    if (near(Box{n.centre.x, n.centre.y, n.centre.x, n.centre.y}.grown(n.radius))) p.symbols.push_back({n.centre, n.radius});
    if (!stands_on(n, w)) continue;
    mark(n.label.box);
    if (n.label.how == Placement::Leader) mark(box_of(n.label.leader_from, n.label.leader_to).grown(kLeaderHalfWidth));
  }
  for (const Arrow& a : plan.arrows) mark(arrow_box(a));
  for (const CategoryMark& m : plan.category_marks) mark(m.box);
  for (const PipeLabel& l : plan.pipe_labels) {
    mark(bounds_of(l));
    if (l.on_leader) mark(box_of(l.leader_from, l.leader_to).grown(kPipeLeaderWidth / 2));
  }
  for (const std::size_t i : cut) {
    const NodeMark& n = plan.nodes[i];
    p.labels.push_back({n.centre, n.radius, n.label.box.width(), n.label.box.height(), n.digit, {}});
  }
  const LabelResult r = place_labels(p);
  std::vector<InwardLabel> out;
  for (std::size_t k = 0; k < cut.size(); ++k)
    // Only a free place: over a pipe the sheet would need the whole plan's
    // reasons, and the neighbour shows the label whole already.
    if (r.labels[k].how == Placement::Near || r.labels[k].how == Placement::Leader) out.push_back({cut[k], r.labels[k]});
  return out;
}

}  // namespace

std::vector<std::vector<InwardLabel>> move_inward(const Plan& plan, int jobs) {
  std::vector<std::vector<InwardLabel>> out(plan.tiles.size());
  if (plan.tiles.size() < 2) return out;
  // Each sheet's labels are placed against what the plan holds, never against
  // another sheet's: the sheets are independent and take their threads.
  for_each_index(jobs, plan.tiles.size(), [&](std::size_t t) { out[t] = inward_on(plan, plan.tiles[t].window); });
  return out;
}

}  // namespace schemview
