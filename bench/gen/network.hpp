// A generated network: the node work file TALVO.WK1 and the section work file
// TALVO.WK2, laid out as schemgeo expects them before its first run.
#pragma once

#include <cstdint>

#include "dosrt/runtime.hpp"
#include "netgen/numbering.hpp"

namespace talvogen {

// The node count is a 16-bit value.
inline constexpr long kMaxNodes = 32767;

// Node numbers: those of the work files' four columns, -999..9999.
using netgen::kDistinctNumbers;
using netgen::node_number;

struct NetworkSize {
  long nodes = 0;
  long sections = 0;
  std::uint64_t seed = 1;
};

// Writes TALVO.WK1 and TALVO.WK2 into the run's directory.
void write_network(dosrt::Runtime& rt, const NetworkSize& size);

}  // namespace talvogen
