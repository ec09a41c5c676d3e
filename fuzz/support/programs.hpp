// One in-process run of a program in a work directory, with its console
// captured and its stream operations counted.
#pragma once

#include <cstddef>
#include <string>

#include "dosrt/runtime.hpp"
#include "workdir.hpp"

namespace fuzzkit {

struct Outcome {
  int code = -1;
  std::string out;  // standard output, as the console receives it
  std::string err;  // standard error
  std::size_t operations = 0;
};

using Program = int (*)(dosrt::Runtime&);

Outcome run_program(const WorkDir& dir, Program program, std::size_t window);

// The stream operations a run may take on an input of `bytes` bytes: a run is
// one pass over its files, and every line or byte read costs a bounded number
// of reads, writes, seeks and window hand-overs, also with a one-byte window.
inline std::size_t operation_bound(std::size_t bytes) { return 256 + 16 * bytes; }

}  // namespace fuzzkit
