// Node numbers in the work files: the four columns of "%4d" hold -999..9999.
#pragma once

namespace netgen {

// Distinct numbers that fit the node line's four columns.
inline constexpr long kDistinctNumbers = 10999;

// The number of node line `index` (0-based): 1..9999 first, then 0, then -1
// down to -999; after 10999 nodes the numbers begin again. A repeated number
// is valid input, but only its first node line is ever found.
constexpr long node_number(long index) {
  const long k = index % kDistinctNumbers;
  if (k < 9999) return k + 1;
  return 9999 - k;  // 0, -1, ..., -999
}

}  // namespace netgen
