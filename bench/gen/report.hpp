// A generated calculation report for ressplit: razbor.txt with every block
// kind in a realistic mix, the pipe list trub.wrk, and the header line of
// TALVO.WK1 that ressplit reads.
#pragma once

#include <cstdint>

#include "dosrt/runtime.hpp"

namespace talvogen {

struct ReportSize {
  long lines = 0;             // report lines in razbor.txt
  std::int64_t trub_bytes = 65536;  // size of trub.wrk
  std::uint64_t seed = 1;
};

void write_report(dosrt::Runtime& rt, const ReportSize& size);

}  // namespace talvogen
