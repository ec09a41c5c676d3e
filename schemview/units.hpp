// The unit of the pressures in the work files. The files hold bare numbers;
// a comment line ("**...") of TALVO.WK2 may name the unit, as netdesk's
// heading and the sample's do ("... P1, P2 кгс/см2, D мм").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace schemview {

inline constexpr std::string_view kDefaultPressureUnit = "кгс/см²";

// The unit (UTF-8, as the sheets print it: "кПа", "МПа", "кгс/см²") that the
// first comment line naming exactly one unit names; nullopt when none does.
// `comments` are the CP866 texts of TALVO.WK2's "**" lines in file order.
std::optional<std::string> pressure_unit_named(const std::vector<std::string>& comments);

}  // namespace schemview
