// ressplit: splits the report razbor.txt of the run's directory into the work
// files talvo.wrk, potr.wrk, uch.wrk and istk.wrk by block kind, and copies the
// pipe list trub.wrk into trub1.wrk with its asterisks blanked.
#pragma once

#include "dosrt/runtime.hpp"

namespace ressplit {

// Exit statuses. A completed run ends with the number of files its final
// close closed: TALVO.WK1, razbor.txt and the four work files.
inline constexpr int kExitDone = 6;
inline constexpr int kExitNoFile = 1;      // a file cannot be opened
inline constexpr int kExitIoFailure = 100; // a line cannot be read or written
inline constexpr int kExitHelp = 0;        // --help or --version: nothing read or written

// One whole run; returns the exit status: the number of files the final close
// closed (6) after a completed run, 1 when a file cannot be opened, 100 when a
// line cannot be read or written.
int run(dosrt::Runtime& rt);

}  // namespace ressplit
