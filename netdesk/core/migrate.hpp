// A working directory of the complex taken into a new database: nodes and
// their names from TALVO.WK1, sections from TALVO.WK2, the pipe catalogue
// from trub.wrk, consumers and sources from razbor.txt where it is there.
// What the files cannot give is filled by a stated rule and listed to be
// checked; every line that cannot be taken is reported with its file and line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/interchange.hpp"

namespace netdesk {

// Rules for what the work files do not hold.
inline constexpr double kMigratedRoughnessMm = 0.1;   // steel pipe
inline constexpr double kMigratedWallMm = 3.0;        // or a quarter of a smaller outer diameter
inline constexpr double kKpaPerKgfCm2 = 98.0665;      // the report's pressures are kgf/cm²

// A value the files did not give, filled by a stated rule.
struct FilledValue {
  std::string table;   // "sections"
  std::string rule;    // "length_m: длина принята по чертежу (расстояние между узлами)"
  std::int64_t number; // the record
  std::string figure;  // what it got, "22.4 м"; empty when the rule says it all
};

struct MigrateReport {
  ImportSummary imported;
  std::vector<std::string> not_taken;  // "TALVO.WK2:7: ..." lines left out
  std::vector<FilledValue> filled;     // every value filled by a rule, in the order filled
  // The same, one line per table and rule, as the calculation's warnings are
  // grouped: "sections: length_m: … — записей 76: 1 (22.4 м), … и ещё 66".
  std::vector<std::string> to_check;
};

// Into an empty database (refused otherwise), in one transaction. Refused,
// with nothing written, when nothing at all can be taken. `confined_to`: the
// work files must lie inside that folder (a screen's work folder), a symlink
// leading out of it refused.
MigrateReport migrate_workdir(Database& db, const std::filesystem::path& workdir,
                              const std::optional<std::filesystem::path>& confined_to = std::nullopt);

}  // namespace netdesk
