/*
 * Runs one program on a work directory's files and gathers its exit code, console text and
 * operation count.
 */
#include "programs.hpp"

namespace fuzzkit {

Outcome run_program(const WorkDir& dir, Program program, std::size_t window) {
  Outcome outcome;
  dosrt::FaultPlan counter;  // fails nothing, only counts
  {
    dosrt::Runtime rt({
                       .out = [&outcome](std::string_view b) { outcome.out.append(b); },
                       .err = [&outcome](std::string_view b) { outcome.err.append(b); },
                       .faults = &counter,
                       .window = window,
                       .memory = &dir.files()});
    outcome.code = program(rt);
  }
  // Read after the runtime is destroyed, so operations made by its destructor count too.
  outcome.operations = counter.log().size();
  return outcome;
}

}  // namespace fuzzkit
