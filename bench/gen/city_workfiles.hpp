// The work files of a generated city: TALVO.WK1, TALVO.WK2 and trub.wrk in
// the layouts schemgeo and ressplit read (CP866, CR LF).
#pragma once

#include "dosrt/runtime.hpp"
#include "netgen/city.hpp"

namespace talvogen {

void write_city_workfiles(dosrt::Runtime& rt, const netgen::City& city);

}  // namespace talvogen
