/*
 * Chooses the noun by the count's last two digits: 21 takes one, 22 few, 12 and 25 many.
 */
#include "words.hpp"

namespace schemview {

std::string plural(long n, std::string_view one, std::string_view few, std::string_view many) {
  const long a = n < 0 ? -n : n;
  const long tens = a % 100, ones = a % 10;
  const std::string_view w = (tens >= 11 && tens <= 14) || ones == 0 || ones >= 5 ? many : ones == 1 ? one : few;
  return std::to_string(n) + " " + std::string(w);
}

}  // namespace schemview
