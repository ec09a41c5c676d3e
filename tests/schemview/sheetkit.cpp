/*
 * Turns a drawn SVG sheet into boxes, segments and labels, and then judges the placement of the
 * labels from those numbers. read_sheet() finds the marks by element and class, has a Ruler
 * measure the text, and fills a Sheet; faults() works from that Sheet and does not go back to the
 * SVG. When a pipe crosses a label, faults() searches the surroundings of the node for a place
 * that was plainly free, since a crossing counts as a breach only then. Lengths are taken in the
 * units of the SVG, which the messages call millimetres.
 */
#include "sheetkit.hpp"

#include <cairo.h>
#include <pugixml.hpp>

#include <cmath>
#include <memory>

#include "labels.hpp"

namespace sheetkit {

namespace {

constexpr double kHalo = 0.35;    // the white edge that the sheet promises around a label
constexpr double kSlack = 0.02;   // for the two decimals of the SVG's numbers

// An absent attribute, or a null node, reads as 0, so a tspan without dx adds no shift.
double num(const pugi::xml_node& n, const char* a) { return n.attribute(a).as_double(); }

// Text extents as cairo measures them in DejaVu Sans.
class Ruler {
 public:
  // The surface is only there to give cairo a context to measure in; nothing is drawn on it, so 4
  // by 4 pixels are enough.
  Ruler()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4), cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {
    // Unhinted, as at the sizes of a sheet: hinting would round a 2.5 mm
    // glyph's advance to whole units of this surface.
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_.get(), o);
    // cairo_set_font_options() copies the options, so they can be destroyed at once.
    cairo_font_options_destroy(o);
  }
  // Advance, and the ink above and below the baseline.
  struct Extent {
    double advance, above, below;
  };
  Extent measure(const std::string& text, double size, bool bold) {
    cairo_select_font_face(cr_.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_.get(), size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_.get(), text.c_str(), &e);
    // Cairo's y grows downwards, so ink above the baseline has a negative bearing: a bearing of
    // -1.8 with a height of 2.3 gives 1.8 above and 0.5 below. The second value is negative for
    // ink that ends above the baseline.
    return {e.x_advance, -e.y_bearing, e.height + e.y_bearing};
  }

 private:
  // Must stay declared before cr_: members are initialised in the order of declaration, and the
  // context is created from this surface.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_;
};

// The ink box of one text element: its tspans one after the other.
Box text_box(const pugi::xml_node& text, Ruler& ruler) {
  double x = num(text, "x");
  const double y = num(text, "y");
  // Starts as a point on the baseline, so the box includes the baseline whatever the glyphs reach.
  Box b{x, y, x, y};
  for (const pugi::xml_node t : text.children("tspan")) {
    // dx moves the pen before the tspan is set, its advance afterwards: from x = 10, an advance of
    // 4, then dx = 1 and an advance of 3 end at 18. Size and weight are read from the tspan
    // itself, not inherited from the text element.
    x += num(t, "dx");
    const auto e = ruler.measure(t.text().get(), num(t, "font-size"), std::string(t.attribute("font-weight").value()) == "bold");
    b.top = std::min(b.top, y - e.above);
    b.bottom = std::max(b.bottom, y + e.below);
    x += e.advance;
  }
  b.right = x;
  return b;
}

Box join(const Box& a, const Box& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Boxes must share more than kSlack in both directions: a right edge at 10.00 and a left edge at
// 9.99 only touch.
bool ink_overlap(const Box& a, const Box& b) {
  return a.left < b.right - kSlack && b.left < a.right - kSlack && a.top < b.bottom - kSlack && b.top < a.bottom - kSlack;
}

double symbol_distance(const Symbol& s, const Box& b) {
  if (!s.square) return schemview::distance(s.centre, b) - s.radius;
  const Box sq{s.centre.x - s.radius, s.centre.y - s.radius, s.centre.x + s.radius, s.centre.y + s.radius};
  const double dx = std::max({sq.left - b.right, 0.0, b.left - sq.right});
  const double dy = std::max({sq.top - b.bottom, 0.0, b.top - sq.bottom});
  return std::hypot(dx, dy);
}

std::string name(const Label& l) { return "the label of node " + std::to_string(l.number); }

// Whether a box of the label's size, with room to spare, lies free within
// reach of its node: the engine should have found such a place.
bool free_place_within_reach(const Sheet& s, const Label& l) {
  // The engine looks on a bitmap of 0.5 mm cells, every third cell, and marks
  // a cell that anything could touch: a place with 2 mm to spare all round it
  // is one it cannot miss.
  constexpr double kMargin = 2.0, kStep = 0.5;
  // The box sought includes the halo on both sides: ink of 10 by 3 needs 10.7 by 3.7.
  const double w = l.ink.width() + 2 * kHalo, h = l.ink.height() + 2 * kHalo;
  const double far = l.symbol.radius + schemview::kReach;
  // Only what lies near the node can stand in the way.
  const Box near{l.symbol.centre.x - far - w - 2 * kMargin, l.symbol.centre.y - far - h - 2 * kMargin,
                 l.symbol.centre.x + far + w + 2 * kMargin, l.symbol.centre.y + far + h + 2 * kMargin};
  // This filter cannot change the answer. `near` holds every candidate with its margin, and a pipe
  // is dropped only when it is at least its full width away, while the test below asks for less
  // than half the width.
  std::vector<const Pipe*> pipes;
  for (const Pipe& p : s.pipes)
    if (schemview::distance(p.a, p.b, near) < p.width) pipes.push_back(&p);
  // Chosen by the symbol's position with 20 mm added, because a node's label and leader stand away
  // from its symbol.
  std::vector<const Label*> others;
  for (const Label& o : s.labels)
    if (&o != &l && schemview::distance(o.symbol.centre, near.grown(20)) == 0) others.push_back(&o);
  // x and y are the top left corner of the candidate, so the scan starts a whole box height and
  // width before the reach, to include places above and to the left of the node.
  for (double y = l.symbol.centre.y - far - h; y <= l.symbol.centre.y + far; y += kStep)
    for (double x = l.symbol.centre.x - far - w; x <= l.symbol.centre.x + far; x += kStep) {
      const Box b{x, y, x + w, y + h};
      const double d = schemview::distance(l.symbol.centre, b);
      // Distances run from the centre of the node, so the radius is part of both limits; the
      // margin narrows the ring at its inner and outer edge.
      if (d < l.symbol.radius + kMargin || d > far - kMargin) continue;
      const Box room = b.grown(kMargin);
      if (!schemview::inside(room, s.plot)) continue;
      bool free = true;
      for (const Pipe* p : pipes)
        if (schemview::distance(p->a, p->b, room) < p->width / 2) { free = false; break; }
      if (symbol_distance(l.symbol, room) < 0) free = false;
      for (const Label* o : others) {
        if (!free) break;
        if (symbol_distance(o->symbol, room) < 0) free = false;
        if (o->shown && ink_overlap(o->ink.grown(kHalo), room)) free = false;
        if (o->has_leader && schemview::distance(o->leader_a, o->leader_b, room) < 0.1) free = false;
        // The leader to that place would pass another node or label.
        const Point to{std::clamp(l.symbol.centre.x, b.left, b.right), std::clamp(l.symbol.centre.y, b.top, b.bottom)};
        // A symbol on the same centre is exempt, as the leader starts there and its distance would
        // be 0. The factor 1.42 is just over the square root of 2 and so covers the corners of a
        // square symbol.
        if (!(o->symbol.centre.x == l.symbol.centre.x && o->symbol.centre.y == l.symbol.centre.y) &&
            schemview::point_segment_distance(o->symbol.centre, l.symbol.centre, to) < o->symbol.radius * 1.42 + 0.1 + kMargin)
          free = false;
        if (o->shown && schemview::distance(l.symbol.centre, to, o->ink.grown(kHalo + kMargin)) < 0.1) free = false;
      }
      if (free) return true;
    }
  return false;
}

}  // namespace

Sheet read_sheet(const std::filesystem::path& svg) {
  pugi::xml_document doc;
  Sheet s;
  // A file that does not load gives an empty Sheet, in which faults() finds nothing, so a caller
  // has to check that labels were read.
  if (!doc.load_file(svg.c_str())) return s;
  Ruler ruler;
  const pugi::xml_node root = doc.child("svg");
  const pugi::xml_node clip = root.select_node("//clipPath/rect").node();
  s.plot = {num(clip, "x"), num(clip, "y"), num(clip, "x") + num(clip, "width"), num(clip, "y") + num(clip, "height")};
  for (const auto& x : root.select_nodes("//g[@class='sections']/line"))
    s.pipes.push_back({{num(x.node(), "x1"), num(x.node(), "y1")}, {num(x.node(), "x2"), num(x.node(), "y2")},
                       num(x.node(), "stroke-width")});
  for (const auto& x : root.select_nodes("//g[starts-with(@class,'node ')]")) {
    const pugi::xml_node g = x.node();
    Label l;
    l.cls = g.attribute("class").value();
    // Nodes on one spot share a group, its tooltip naming each ("узел 7, …; узел 8, …").
    const std::string title = g.child("title").text().get();
    // The count starts at 1 and grows with each further name, so the title quoted above gives 2.
    // Stepping 2 bytes past each match keeps the search from finding it again.
    for (std::size_t at = 0; (at = title.find("; узел ", at)) != std::string::npos; at += 2) ++l.nodes;
    if (const pugi::xml_node c = g.child("circle")) {
      l.symbol = {{num(c, "cx"), num(c, "cy")}, num(c, "r"), false};
    } else {
      const pugi::xml_node r = g.child("rect");
      l.symbol = {{num(r, "x") + num(r, "width") / 2, num(r, "y") + num(r, "height") / 2}, num(r, "width") / 2, true};
    }
    // Without a label text the entry keeps shown = false and number = 0; its symbol still counts
    // as an obstacle.
    if (const pugi::xml_node t = g.find_child_by_attribute("text", "class", "label")) {
      l.shown = true;
      l.number = t.find_child_by_attribute("tspan", "class", "number").text().as_int();
      l.ink = text_box(t, ruler);
      if (const pugi::xml_node r = g.find_child_by_attribute("text", "class", "remark")) l.ink = join(l.ink, text_box(r, ruler));
    }
    if (const pugi::xml_node ld = g.find_child_by_attribute("line", "class", "leader")) {
      l.has_leader = true;
      l.leader_a = {num(ld, "x1"), num(ld, "y1")};
      l.leader_b = {num(ld, "x2"), num(ld, "y2")};
    }
    s.labels.push_back(l);
  }
  if (const pugi::xml_node note = root.select_node("//text[@class='unplaced-note']").node()) {
    const std::string t = note.child("tspan").text().get();  // "не показано N подпис…"
    // Takes the first run of digits, so a note that leaves out 12 labels gives 12. A note without
    // a digit makes substr() throw.
    s.unplaced_note = std::stol(t.substr(t.find_first_of("0123456789")));
  }
  for (const auto& x : root.select_nodes("//text[@class='neighbour']")) s.neighbour_notes.emplace_back(x.node().child("tspan").text().get());
  s.key_map = root.select_node("//g[@class='keymap']") != nullptr;
  return s;
}

std::vector<std::string> faults(const Sheet& s, bool whole) {
  std::vector<std::string> out;
  long unplaced = 0;
  for (const Label& l : s.labels) {
    if (!l.shown) {
      // Other hidden labels, such as those of class "elsewhere", are not counted against the
      // legend.
      unplaced += l.cls.find(" unplaced") != std::string::npos ? 1 : 0;
      continue;
    }
    for (const Label& o : s.labels) {
      // Comparing addresses within the one vector reports each overlapping pair once.
      if (&o != &l && o.shown && &o < &l && ink_overlap(o.ink, l.ink))
        out.push_back(name(l) + " overlaps " + name(o) + " [" + std::to_string(l.ink.left) + "," + std::to_string(l.ink.top) + "," + std::to_string(l.ink.right) + "," + std::to_string(l.ink.bottom) + "] [" + std::to_string(o.ink.left) + "," + std::to_string(o.ink.top) + "," + std::to_string(o.ink.right) + "," + std::to_string(o.ink.bottom) + "]");
      if (symbol_distance(o.symbol, l.ink) < -kSlack) out.push_back(name(l) + " covers the symbol of a node");
      // The label's own leader is exempt, since it has to reach the label.
      if (&o != &l && o.has_leader && schemview::distance(o.leader_a, o.leader_b, l.ink) < 0.05)
        out.push_back("the leader of node " + std::to_string(o.number) + " crosses " + name(l));
    }
    bool crossed = false;
    for (const Pipe& p : s.pipes) crossed = crossed || schemview::distance(p.a, p.b, l.ink) < p.width / 2 - kSlack;
    // The search is costly, so it runs once for a label, and only after a pipe was found across
    // it.
    if (crossed && free_place_within_reach(s, l)) out.push_back("a pipe crosses " + name(l) + " though a free place lies within reach");
    // The engine keeps a square source off by the circle around it.
    const double circle = l.symbol.square ? l.symbol.radius * std::sqrt(2.0) : l.symbol.radius;
    const double gap = schemview::distance(l.symbol.centre, l.ink.grown(kHalo)) - circle;
    if (gap > schemview::kLeaderFrom + 0.05 && !l.has_leader)
      out.push_back(name(l) + " stands " + std::to_string(gap) + " mm from its node without a leader");
    if (l.has_leader) {
      if (std::abs(std::hypot(l.leader_a.x - l.symbol.centre.x, l.leader_a.y - l.symbol.centre.y) - l.symbol.radius) > 0.6)
        out.push_back("the leader of node " + std::to_string(l.number) + " does not start at its symbol");
      if (schemview::distance(l.leader_b, l.ink.grown(kHalo)) > 0.15)
        out.push_back("the leader of node " + std::to_string(l.number) + " does not reach its label");
    }
  }
  // On a sheet of an atlas the legend may name more labels than this sheet lacks: 3 left out here
  // and 5 in the legend pass, but fail when `whole` is set. A missing note is -1 and fails either
  // way.
  if (unplaced > 0 && (whole ? s.unplaced_note != unplaced : s.unplaced_note < unplaced))
    out.push_back(std::to_string(unplaced) + " labels left out, but the legend says " + std::to_string(s.unplaced_note));
  if (whole && unplaced == 0 && s.unplaced_note > 0) out.push_back("the legend names labels left out where none is");
  return out;
}

}  // namespace sheetkit
