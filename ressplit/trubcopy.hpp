// The copy of the pipe list trub.wrk into trub1.wrk, made at the end of a run.
#pragma once

#include "dosrt/runtime.hpp"

namespace ressplit {

// Copies trub.wrk into trub1.wrk byte by byte in text mode, every asterisk
// written as a blank; when the last byte that is not an asterisk is a LF, the
// last two bytes of trub1.wrk (the CR LF of the final line end) become two
// blanks. Both files are closed again.
//
// Returns false, after its message, when a file cannot be opened: trub.wrk
// first, then trub1.wrk; trub1.wrk, when it opened, stays open and empty.
// A failure to write or close trub1.wrk is reported as a failed line write and
// ends the run with status 100.
bool trubcopy(dosrt::Runtime& rt);

}  // namespace ressplit
