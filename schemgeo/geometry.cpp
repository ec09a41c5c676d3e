/*
 * Section directions add up in a node's code, one octal digit per quadrant, until free_quadrant
 * looks for the first digit still 0.
 */
#include "geometry.hpp"

#include <cmath>

namespace schemgeo {

void naprav(strkoord& a, strkoord& b, float x1, float y1, float x2, float y2) {
  // Quadrant codes: 1 greater x greater y, 8 smaller x greater y,
  // 64 smaller x smaller y, 512 greater x smaller y.
  std::uint16_t to_a = 0, to_b = 0;
  // The comparisons are strict, so a section parallel to an axis adds nothing to either node.
  if (x1 < x2 && y1 < y2) {
    to_a = 1, to_b = 64;
  } else if (x1 < x2 && y1 > y2) {
    to_a = 512, to_b = 8;
  } else if (x1 > x2 && y1 < y2) {
    to_a = 8, to_b = 512;
  } else if (x1 > x2 && y1 > y2) {
    to_a = 64, to_b = 1;
  }
  a.naprav = static_cast<std::uint16_t>(a.naprav + to_a);
  b.naprav = static_cast<std::uint16_t>(b.naprav + to_b);
}

float luch(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x1) - static_cast<double>(x2);
  const double dy = static_cast<double>(y1) - static_cast<double>(y2);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int free_quadrant(std::uint16_t code) {
  int digit = 1;
  // Code 65 is octal 101: the lowest digit is taken, the next is 0, so quadrant 2 is returned.
  while (digit <= 4 && code % 8 != 0) {
    code = static_cast<std::uint16_t>(code / 8);
    ++digit;
  }
  return digit > 4 ? 0 : digit;
}

}  // namespace schemgeo
