/*
 * Formats result figures with fixed decimals, and an imbalance below half the last decimal as a
 * bound: 4e-7 gives "< 0.000001", 7e-7 gives "0.000001".
 */
#include "netdesk/calc/numbers.hpp"

#include <cmath>

namespace netdesk::calc {

std::string result_number(double value, int decimals) { return workfiles::report_number(value, decimals); }

std::string imbalance_text(double m3_h) {
  const double step = std::pow(10.0, -decimals::kImbalance);
  if (std::abs(m3_h) < step / 2) return "< " + result_number(step, decimals::kImbalance);
  return result_number(m3_h, decimals::kImbalance);
}

}  // namespace netdesk::calc
