// Points, boxes and segments on a sheet, in millimetres with y pointing down,
// and the distances between them that the label engine and the tests use.
#pragma once

#include <algorithm>

namespace schemview {

struct Point {
  double x = 0, y = 0;
};

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Point centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
  Box grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
  Box moved(double dx, double dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

// The box around two points.
inline Box box_of(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Whether the boxes share interior; `gap` widens the test by that much.
inline bool overlap(const Box& a, const Box& b, double gap = 0) {
  return a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap && b.top < a.bottom + gap;
}

inline bool inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

double distance(Point p, const Box& box);
double point_segment_distance(Point p, Point a, Point b);
// The distance between the segment a-b and a box; 0 when they meet.
double distance(Point a, Point b, const Box& box);
// Whether the segment passes through the box.
bool crosses(Point a, Point b, const Box& box);

}  // namespace schemview
