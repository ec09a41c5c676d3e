// talvo-gen city: a generated city network as the CSV dataset, and with
// --workfiles as the work files the utilities read.
#pragma once

#include "dosrt/runtime.hpp"
#include "netgen/city.hpp"

namespace talvogen {

// Writes the CSV files (and the work files when asked) into the run's
// directory; ends the run with a message when the city's nodes do not fit
// the work files' numbers or a file cannot be written.
void write_city(dosrt::Runtime& rt, const netgen::City& city, bool workfiles);

}  // namespace talvogen
