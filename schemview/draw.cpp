/*
 * Turns a finished Plan into calls on a Canvas, one page at a time, and names no output format
 * itself. draw_sheet() asks which tile a page shows: a tile gets its grid, its part of the network
 * and the references to its neighbours, while a page without a tile gets the overview of all
 * sheets. The band with legend, furniture, key map and title block follows in both cases. The
 * order of calls matters, since later shapes must cover earlier ones. The plan is only read, so
 * pages do not depend on each other.
 */
#include "draw.hpp"

#include <cmath>
#include <map>
#include <numbers>

#include "furniture.hpp"
#include "legend.hpp"
#include "metrics.hpp"
#include "titleblock.hpp"

namespace schemview {

namespace {

constexpr double kLeaderWidth = 0.18;

std::string_view role_class(Role r) {
  return r == Role::Source ? "source" : r == Role::Consumer ? "consumer" : "junction";
}

std::string_view placement_class(Placement p) {
  switch (p) {
    case Placement::Near: return "near";
    case Placement::Leader: return "leader";
    case Placement::OverPipe: return "overpipe";
    case Placement::LeftOut: return "unplaced";
  }
  // Not reached for the four placements above. Leaving out a default case lets compilers warn when
  // a new placement has no name here.
  return "";
}

// The plane moved so that a tile's window lies on the plot.
struct Shift {
  // A shift and no factor, because plan coordinates already have the size they take on the sheet.
  // With a window starting at 380 and a plot at 20, dx is -360 and a point at 400 lands at 40.
  double dx = 0, dy = 0;
  Point operator()(Point p) const { return {p.x + dx, p.y + dy}; }
};

void symbol(const NodeMark& n, Point c, Canvas& canvas) {
  // The junction's white filling hides the pipe ends that meet under it, which works only because
  // plot() draws the nodes after the pipes.
  switch (n.role) {
    case Role::Source:
      canvas.rect(Box{c.x - Style::kSourceHalf, c.y - Style::kSourceHalf, c.x + Style::kSourceHalf, c.y + Style::kSourceHalf},
                  kInk, std::nullopt, "symbol");
      break;
    case Role::Consumer: canvas.circle(c, Style::kNodeRadius, kInk, std::nullopt); break;
    case Role::Junction: canvas.circle(c, Style::kNodeRadius, kWhite, Pen{kInk, 0.25}); break;
  }
}

void node(const Plan& plan, const NodeMark& n, const Shift& s, Canvas& canvas, bool labelled, bool inward = false) {
  // The classes tell what this sheet shows, not just what the plan holds. A node whose label
  // stands on another sheet gets "q0" and "elsewhere", while one whose label found no place
  // anywhere gets "q0" and "unplaced".
  std::string cls = "node q" + std::to_string(labelled ? n.label.quadrant : 0);
  cls += " " + std::string(role_class(n.role)) + " " +
         std::string(labelled || n.label.how == Placement::LeftOut ? placement_class(n.label.how) : "elsewhere");
  if (inward) cls += " inward";
  canvas.begin_group(cls, n.tooltip);
  symbol(n, s(n.centre), canvas);
  if (labelled) {
    if (n.label.how == Placement::Leader)
      canvas.line(s(n.label.leader_from), s(n.label.leader_to), Pen{kInk, kLeaderWidth}, "leader");
    canvas.text(s(n.first_line),
                {{n.number_text, Style::kNumberSize, true, kInk, "number"},
                 {n.pressure_text, Style::kPressureSize, false, pressure_ink(plan.options), "pressure", Style::kRunGap}},
                "label", true);
    if (!n.remark.empty())
      canvas.text(s(n.second_line), {{n.remark, Style::kRemarkSize, false, kInk, "remark"}}, "remark", true);
  }
  canvas.end_group();
}

bool near_window(Point p, const Box& w, double by) {
  // The edges count as inside, so a node exactly on the border of two windows is drawn on both
  // sheets.
  return p.x >= w.left - by && p.x <= w.right + by && p.y >= w.top - by && p.y <= w.bottom + by;
}

void plot(const Plan& plan, const Tile& t, Canvas& c) {
  const Box& p = plan.sheet.plot;
  const Shift s{p.left - t.window.left, p.top - t.window.top};
  // The group is handed the plot's box because pipes that merely cross the window are drawn from
  // end to end and so reach beyond it.
  c.begin_group("plot", {}, &p);
  // The window is widened by the stroke before the test, so a pipe whose axis runs just outside
  // still shows the part of its width that falls inside.
  c.begin_group("sections");
  for (const PipeStroke& st : plan.pipes)
    if (crosses(st.a, st.b, t.window.grown(st.width)))
      c.line(s(st.a), s(st.b), Pen{st.colour, st.width}, "section dn" + std::to_string(st.klass));
  c.end_group();
  if (!plan.arrows.empty()) {
    c.begin_group("arrows");
    for (const Arrow& a : plan.arrows)
      if (overlap(arrow_box(a), t.window)) c.polygon({s(a.tip), s(a.left), s(a.right)}, kInk, "arrow");
    c.end_group();
  }
  if (!plan.category_marks.empty()) {
    c.begin_group("category-marks");
    const std::string text = category_text(*plan.category);
    const double w = text_width(text, kMarkSize, false);
    for (const CategoryMark& m : plan.category_marks) {
      if (!overlap(m.box, t.window)) continue;
      const double a = m.degrees * std::numbers::pi / 180;
      // Sheet y grows downwards, hence the minus sign. At 90 degrees u is (0, -1) and v is (1, 0):
      // the text climbs the sheet and its underside faces right.
      const Point u{std::cos(a), -std::sin(a)}, v{std::sin(a), std::cos(a)};  // along and down the letters
      const Point centre = s(m.centre);
      const double down = kMarkSize * kCapHeight / 2;
      // The line's gap: a white bar over the line under the letters (cheaper
      // to print than a halo around them).
      const double half = w / 2 + Style::kHalo;
      c.line({centre.x - u.x * half, centre.y - u.y * half}, {centre.x + u.x * half, centre.y + u.y * half},
             Pen{kWhite, m.height, false}, "category-gap");
      c.text({centre.x - u.x * w / 2 + v.x * down, centre.y - u.y * w / 2 + v.y * down},
             {{text, kMarkSize, false, kInk, "category"}}, "category", false, m.degrees);
    }
    c.end_group();
  }
  if (!plan.pipe_labels.empty()) {
    c.begin_group("pipe-labels");
    for (const PipeLabel& l : plan.pipe_labels) {
      const Turned box = turned(l.centre, l.width, l.height, l.degrees);
      // A deliberately generous test: the box reaches the full label width plus the leader's reach
      // in every direction, so it holds at any angle. It may let through a label just outside the
      // window but does not lose one that shows.
      if (!overlap(Box{l.centre.x, l.centre.y, l.centre.x, l.centre.y}.grown(l.width + kPipeLeaderReach), t.window)) continue;
      if (l.on_leader) c.line(s(l.leader_from), s(l.leader_to), Pen{kInk, kPipeLeaderWidth}, "pipe-leader");
      // The label's width includes a halo at both ends, which is taken off to find where the
      // letters start. The baseline goes below the centre by half the difference of cap height and
      // descent, which centres the span from capital tops to descenders.
      const double w = l.width - 2 * Style::kHalo, down = kPipeLabelSize * (kCapHeight - kDescent) / 2;
      const Point c0 = s(l.centre);
      c.text({c0.x - box.u.x * w / 2 + box.v.x * down, c0.y - box.u.y * w / 2 + box.v.y * down},
             {{l.text, kPipeLabelSize, false, kInk, "pipe-label"}}, "pipe-label", false, l.degrees);
    }
    c.end_group();
  }
  c.begin_group("nodes");
  // The index comes from the address, so t must be the element of plan.tiles itself; a copy of the
  // tile would give a meaningless number.
  const auto tile_index = static_cast<std::size_t>(&t - plan.tiles.data());
  std::map<std::size_t, const PlacedLabel*> inward;
  if (tile_index < plan.inward.size())
    for (const InwardLabel& l : plan.inward[tile_index]) inward[l.node] = &l.label;
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    const NodeMark& n = plan.nodes[i];
    if (n.merged_into) continue;
    // A label stands on the sheets that hold its node and the whole label, never cut at an edge;
    // one that the plan's place would cut stands where it was placed again inside the sheet.
    if (!near_window(n.centre, t.window, n.radius)) continue;
    if (const auto moved = inward.find(i); moved != inward.end()) {
      // The label is moved on a copy, so the other sheets still find the node with the place the
      // plan gave it.
      NodeMark here = n;
      put_label(here, *moved->second);
      node(plan, here, s, c, true, true);
      continue;
    }
    // Here the label must lie wholly inside the window; otherwise the node is drawn as a bare
    // symbol.
    node(plan, n, s, c, n.label.how != Placement::LeftOut && inside(n.label.box, t.window));
  }
  c.end_group();
  c.end_group();
}

void neighbour(Canvas& c, Point at, int number, double degrees, std::string_view arrow) {
  const std::string text = std::string(arrow) + " лист " + std::to_string(number);
  const double w = text_width(text, 2.5, true);
  // Centres the text on the given point. A text 12 wide at (100, 50) starts at (94, 50) when level
  // and at (100, 56) when turned by 90, since it then runs up the sheet.
  const Point start = degrees == 0 ? Point{at.x - w / 2, at.y} : Point{at.x, at.y + w / 2};
  c.text(start, {{text, 2.5, true, kInk, "neighbour-text"}}, "neighbour", false, degrees);
}

// Where the neighbour's sheet begins: a dash-dotted line across the plot at
// the overlap's far side, with the neighbour's number on it.
void match_lines(const Tile& t, const Box& p, Canvas& c) {
  const Pen pen{kInk, 0.35, false, 6};
  const auto say = [&](Point at, int number, double degrees) {
    const std::string text = "совмещать с листом " + std::to_string(number);
    c.text(at, {{text, 2.5, false, kInk, "match-text"}}, "match-text", true, degrees);
  };
  // The lines stand one overlap in from the plot's edge, since the strip beyond them is also on
  // the neighbour's sheet. A neighbour number of 0 means there is none, and that side gets no
  // line.
  const double o = kTileOverlap;
  if (t.right) {
    c.line({p.right - o, p.top}, {p.right - o, p.bottom}, pen, "match-line");
    say({p.right - o - 1, p.top + 30}, t.right, -90);
  }
  if (t.left) {
    c.line({p.left + o, p.top}, {p.left + o, p.bottom}, pen, "match-line");
    say({p.left + o + 1, p.bottom - 30}, t.left, 90);
  }
  if (t.below) {
    c.line({p.left, p.bottom - o}, {p.right, p.bottom - o}, pen, "match-line");
    say({p.left + 30, p.bottom - o - 1}, t.below, 0);
  }
  if (t.above) {
    c.line({p.left, p.top + o}, {p.right, p.top + o}, pen, "match-line");
    say({p.right - 80, p.top + o + 1 + 2.5 * kCapHeight}, t.above, 0);
  }
}

void neighbours(const Plan& plan, const Tile& t, Canvas& c) {
  if (!has_overview(plan)) return;
  const Box& p = plan.sheet.plot;
  c.rect(p, std::nullopt, Pen{kGrey, 0.18, false}, "plot-edge");
  if (t.above) neighbour(c, {p.centre().x, p.top - 2}, t.above, 0, "↑");
  // Text is placed by its baseline, so below the plot the height of the capitals is added to keep
  // the same gap of 2 as above it.
  if (t.below) neighbour(c, {p.centre().x, p.bottom + 2 + 2.5 * kCapHeight}, t.below, 0, "↓");
  if (t.left) neighbour(c, {p.left - 2, p.centre().y}, t.left, 90, "↑");  // turned, it points left
  if (t.right) neighbour(c, {p.right + 2 + 2.5 * kCapHeight, p.centre().y}, t.right, 90, "↓");  // and right
  match_lines(t, p, c);
}

// The overview: the whole network at its own standard scale with every
// sheet's outline and number in 5 mm type.
void overview(const Plan& plan, Canvas& c) {
  const Box& p = plan.sheet.plot;
  // Converts sheet lengths at the plan's scale into lengths at the overview's: with 1:500 and
  // 1:2000 the factor is 0.25, and 400 mm becomes 100 mm. The offsets then put the middle of the
  // network's area on the middle of the plot.
  const double k = static_cast<double>(plan.scale) / static_cast<double>(overview_scale(plan));
  const Box& a = plan.area;
  const double ox = p.centre().x - a.centre().x * k, oy = p.centre().y - a.centre().y * k;
  const auto to = [&](Point q) { return Point{ox + q.x * k, oy + q.y * k}; };
  // Pipes are thinned to half their width but not below 0.18, so they stay visible: 0.6 becomes
  // 0.3, while 0.25 would give 0.125 and is held at 0.18.
  c.begin_group("overview", {}, &p);
  for (const PipeStroke& s : plan.pipes)
    c.line(to(s.a), to(s.b), Pen{s.colour, std::max(0.18, s.width * 0.5)}, "overview-pipe");
  constexpr double kNumber = 5;
  for (const Tile& t : plan.tiles) {
    const Point lt = to({t.window.left, t.window.top}), rb = to({t.window.right, t.window.bottom});
    c.rect(Box{lt.x, lt.y, rb.x, rb.y}, std::nullopt, Pen{kInk, 0.35, false}, "overview-sheet");
    const std::string n = std::to_string(t.number);
    const Point m{(lt.x + rb.x) / 2, (lt.y + rb.y) / 2};
    c.text({m.x - text_width(n, kNumber, true) / 2, m.y + kNumber * kCapHeight / 2}, {{n, kNumber, true, kInk, "overview-number"}},
           "overview-number", true);
  }
  c.end_group();
}

// A box as a key of what is drawn the same within it.
std::string box_key(const Box& b) {
  // to_string() writes six decimals, so boxes that differ by less than that can share a key and
  // count as the same.
  return std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) + " " + std::to_string(b.bottom);
}

}  // namespace

std::string sheet_title(const Plan& plan, std::size_t page) {
  std::string t = "Схема газораспределительной сети";
  if (!plan.name.empty()) t += " «" + plan.name + "»";
  // The overview, when there is one, is the first page, so its number is written as a plain 1; on
  // the other sheets page counts from zero and gets 1 added.
  if (tile_of_page(plan, page) == nullptr)
    return t + ", схема расположения листов, масштаб 1:" + std::to_string(overview_scale(plan)) + ", лист 1 из " +
           std::to_string(sheet_count(plan));
  return t + ", масштаб 1:" + std::to_string(plan.scale) + ", лист " + std::to_string(page + 1) + " из " +
         std::to_string(sheet_count(plan));
}

void draw_sheet(const Plan& plan, std::size_t page, Canvas& c) {
  const SheetGeometry& g = plan.sheet;
  c.begin_page(g.format.width(), g.format.height(), sheet_title(plan, page));
  c.rect(g.frame, std::nullopt, Pen{kInk, 0.5, false}, "frame");
  const Tile* t = tile_of_page(plan, page);
  if (t != nullptr) {
    draw_grid(plan, *t, c);
    plot(plan, *t, c);
    neighbours(plan, *t, c);
  } else {
    overview(plan, c);
  }
  const BandBoxes b = band_boxes(plan, page);
  // The legend and the furniture are the same on every sheet of one scale:
  // a PDF holds each once. Their bounds take in the boxes' own strokes.
  const long scale = t != nullptr ? plan.scale : overview_scale(plan);
  // What the callback draws must depend only on the plan and on what the key names, or one sheet's
  // drawing would stand for a different one. The furniture changes with the scale, so its key
  // carries the scale, which keeps the overview's apart from the tiles'.
  c.same_on_every_page("legend " + box_key(b.legend), b.legend.grown(1),
                       [&](Canvas& into) { draw_legend(plan, b.legend, into); });
  c.same_on_every_page("furniture " + std::to_string(scale) + " " + box_key(b.furniture), b.furniture.grown(1),
                       [&](Canvas& into) { draw_furniture(plan, scale, b.furniture, into); });
  // The key map and the title block take the page as an argument and can differ from sheet to
  // sheet, so they are drawn directly and not shared like the two above.
  if (b.key_map && t != nullptr) draw_key_map(plan, page, *b.key_map, c);
  draw_title_block(plan, page, b.title_block, c);
  draw_format(plan, c);
  c.end_page();
}

}  // namespace schemview
