// ressplit: splits the report razbor.txt of the run's directory into the work
// files talvo.wrk, potr.wrk, uch.wrk and istk.wrk by block kind, and copies the
// pipe list trub.wrk into trub1.wrk with its asterisks blanked.
#pragma once

#include "dosrt/runtime.hpp"

namespace ressplit {

// One whole run; returns the exit status: the number of files the final close
// closed (6) after a completed run, 1 when a file cannot be opened, 100 when a
// line cannot be read or written.
int run(dosrt::Runtime& rt);

}  // namespace ressplit
