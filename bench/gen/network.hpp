// A generated network: the node work file TALVO.WK1 and the section work file
// TALVO.WK2, laid out as schemgeo expects them before its first run.
#pragma once

#include <cstdint>

#include "dosrt/runtime.hpp"

namespace talvogen {

// The node count is a 16-bit value.
inline constexpr long kMaxNodes = 32767;

// A node number fills at most the 4 columns of "%4d": -999 to 9999.
inline constexpr long kDistinctNumbers = 10999;

// The number of node line `index` (0-based): 1..9999 first, then 0, then -1
// down to -999; after 10999 nodes the numbers begin again. A repeated number
// is valid input, but only its first node line is ever found.
long node_number(long index);

struct NetworkSize {
  long nodes = 0;
  long sections = 0;
  std::uint64_t seed = 1;
};

// Writes TALVO.WK1 and TALVO.WK2 into the run's directory.
void write_network(dosrt::Runtime& rt, const NetworkSize& size);

}  // namespace talvogen
