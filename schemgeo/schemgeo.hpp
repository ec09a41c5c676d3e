// schemgeo: prepares the drawing geometry of the network schematic in the work
// files TALVO.WK1 and TALVO.WK2 of the run's directory.
#pragma once

#include <string_view>

#include "dosrt/runtime.hpp"

namespace schemgeo {

// One whole run; returns the exit code (0, or 100 after a message).
int run(dosrt::Runtime& rt);

// Prints " msg add" and a line end on standard output.
int prt(dosrt::Runtime& rt, std::string_view msg, std::string_view add);

// Prints the message of failure code n (0..4) with t, then ends the run with
// exit code 100 after flushing and closing every open stream.
[[noreturn]] void err(dosrt::Runtime& rt, int n, std::string_view t);

}  // namespace schemgeo
