#include "network.hpp"

#include <algorithm>

#include "dosrt/cp866.hpp"
#include "linebuilder.hpp"
#include "netgen/prng.hpp"

namespace talvogen {

using netgen::SplitMix64;

namespace {

using namespace dosrt::literals;

// Drawing coordinates: the whole range that five columns of a 16-bit value hold.
constexpr long kMinCoord = -9999;
constexpr long kMaxCoord = 32767;

// Line lengths before the line end: the columns schemgeo writes end there.
constexpr std::size_t kHeaderLength = 58;
constexpr std::size_t kNodeLength = 36;
constexpr std::size_t kSectionLength = 125;

// The header holds the count in bytes 0-4 and blanks where the extents will go.
// The node lines are "%4d%5d%5d" with zero fill: the widths part numbers that
// fill their columns, but a shorter number followed by a full one ("   1" and
// "26055") would take the full one's first digits, and most coordinates of the
// range take all five columns.
void write_nodes(dosrt::Runtime& rt, long nodes, SplitMix64& rng) {
  Output wk1(rt, "TALVO.WK1");
  LineBuilder line;
  line.integer(nodes, 5).pad_to(kHeaderLength);
  wk1.put(line);
  for (long i = 0; i < nodes; ++i) {
    line.zero_filled(node_number(i), 4)
        .zero_filled(rng.between(kMinCoord, kMaxCoord), 5)
        .zero_filled(rng.between(kMinCoord, kMaxCoord), 5)
        .pad_to(kNodeLength);
    wk1.put(line);
  }
  wk1.close();
}

// "*" and the nine fields "%d%d%1s%d%d%f%f%f%d" in 51 columns, then blanks up
// to the end of the columns schemgeo writes (85-124).
void write_section(Output& wk2, LineBuilder& line, long k, long distinct, SplitMix64& rng) {
  const long first = static_cast<long>(rng.below(static_cast<std::uint64_t>(distinct)));
  long second = first;
  if (distinct > 1) {
    second = static_cast<long>(rng.below(static_cast<std::uint64_t>(distinct - 1)));
    if (second >= first) ++second;
  }
  const double dav1 = static_cast<double>(rng.between(150, 600)) / 100.0;
  const double dav2 = std::max(0.5, dav1 - static_cast<double>(rng.between(0, 40)) / 100.0);
  line.text("*")
      .integer(k % 32767 + 1, 5)  // the section's number, a 16-bit value
      .integer(node_number(first), 5)
      .text(" -")
      .integer(node_number(second), 5)
      .integer(rng.between(0, 3), 4)
      .fixed(static_cast<double>(rng.between(1, 999999)) / 1000.0, 9, 3)
      .fixed(dav1, 7, 2)
      .fixed(dav2, 7, 2)
      .integer(rng.between(25, 700), 6)
      .pad_to(kSectionLength);
  wk2.put(line);
}

void write_sections(dosrt::Runtime& rt, const NetworkSize& size, SplitMix64& rng) {
  Output wk2(rt, "TALVO.WK2");
  LineBuilder line;
  line.text("** участки сети"_cp866);
  wk2.put(line);
  const long distinct = std::min(size.nodes, kDistinctNumbers);
  for (long k = 0; k < size.sections; ++k) write_section(wk2, line, k, distinct, rng);
  wk2.close();
}

}  // namespace

void write_network(dosrt::Runtime& rt, const NetworkSize& size) {
  SplitMix64 rng(size.seed);
  write_nodes(rt, size.nodes, rng);
  write_sections(rt, size, rng);
}

}  // namespace talvogen
