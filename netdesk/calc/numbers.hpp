// How netdesk writes the calculation's results: the console, the calculation
// screen and the CSV export alike. Every quantity has a fixed number of
// decimals (plain decimal, never an exponent, no "-0.000"), so that rounding
// noise of the solver (5.449999999999999, 4.44e-16) never reaches the user.
#pragma once

#include <string>

#include "workfiles/report.hpp"

namespace netdesk::calc {

namespace decimals {
inline constexpr int kPressure = workfiles::report_decimals::kPressure;  // kPa: 0.001 kPa, as in razbor.txt
inline constexpr int kDrop = 4;        // kPa: 0.1 Pa, a service line's drop at low pressure
inline constexpr int kFlow = workfiles::report_decimals::kFlow;          // m³/h: 0.001 m³/h, flows and loads
inline constexpr int kVelocity = 3;    // m/s
inline constexpr int kReynolds = 0;    // a whole number
inline constexpr int kLambda = 6;      // λ about 0.01–0.1: four to five digits
inline constexpr int kImbalance = 6;   // m³/h: the balance is 10⁻⁹ of the load, shown to 10⁻⁶
}  // namespace decimals

// `value` with `decimals` decimals.
std::string result_number(double value, int decimals);

// The largest node imbalance in m³/h: "< 0.000001" when it rounds to zero at
// kImbalance decimals, which a converged run nearly always does.
std::string imbalance_text(double m3_h);

}  // namespace netdesk::calc
