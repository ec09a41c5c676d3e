// Russian counts in the calculation's messages: "за 1 итерацию", "за 3
// итерации", "за 12 итераций".
#pragma once

#include <string>

#include "gascalc/calculate.hpp"

namespace netdesk::calc {

inline std::string iterations_text(int n) {
  const int last = n % 10, two = n % 100;
  const char* word = (two >= 11 && two <= 14) ? "итераций"
                     : last == 1              ? "итерацию"
                     : (last >= 2 && last <= 4) ? "итерации"
                                                : "итераций";
  return std::to_string(n) + " " + word;
}

// What the solver did, after "Расчёт " or "расчёт: ". No iteration at all
// has two causes the solver tells apart (`direct`, CalcSummary::direct): no
// loop at all, or loops only through sources, every other section joining
// two of them. A run stored before the cause was kept says no more than
// that it needed none.
inline std::string convergence_text(int iterations, const std::string& direct) {
  if (iterations != 0) return "сошёлся за " + iterations_text(iterations);
  const char* why = direct_text(direct == "no_loops"          ? gascalc::Direct::no_loops
                                : direct == "between_sources" ? gascalc::Direct::between_sources
                                                              : gascalc::Direct::iterated);
  return std::string("выполнен без итераций") + (*why ? std::string(": ") + why : std::string());
}

}  // namespace netdesk::calc
