// The unit of the pressures in the section lines. The lines hold bare
// numbers: the complex's older working directories hold kgf/cm2, netdesk
// writes kPa. A comment line ("**...") of TALVO.WK2 may name the unit, as
// netdesk's caption and the sample's heading do ("... P1, P2 кгс/см2, D мм");
// schemgeo and ressplit pass over such lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace workfiles {

enum class PressureUnit { Unstated, Kpa, Mpa, KgfCm2 };

// UTF-8, as sheets and messages print it: "кПа", "МПа", "кгс/см²"; empty for Unstated.
std::string_view unit_text(PressureUnit unit);

// The unit one comment line names: кПа, МПа or кгс/см (кгс/см2, кгс/см^2),
// in CP866 or Latin (kPa, MPa, kgf/cm), any case, as a whole word. A line
// that names two units names none.
PressureUnit unit_named(std::string_view cp866_line);

// The unit of the first comment line that names exactly one; Unstated when
// none does. `comments` are the CP866 texts of TALVO.WK2's "**" lines in file order.
PressureUnit pressure_unit_named(const std::vector<std::string>& comments);

// The same over a whole TALVO.WK2 as its bytes (CR LF or LF line ends).
PressureUnit stated_pressure_unit(std::string_view wk2_bytes);

}  // namespace workfiles
