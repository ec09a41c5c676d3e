// Russian counts in the calculation's messages: "за 1 итерацию", "за 3
// итерации", "за 12 итераций".
#pragma once

#include <string>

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
// means every node's pressure followed from the loads along trees: the
// network has no loop (and no path between two sources) to iterate on.
inline std::string convergence_text(int iterations) {
  return iterations == 0 ? "выполнен без итераций: в сети нет колец" : "сошёлся за " + iterations_text(iterations);
}

}  // namespace netdesk::calc
