// The checks of the work files as bytes and of the directory they stand in:
// a byte-order mark or UTF-8 text where CP866 belongs, tabs in the fixed
// columns, line ends of LF alone (schemgeo counts two bytes a line end and
// would write beside its columns), and two files whose names differ only in
// case, of which the programs take one.
#pragma once

#include <filesystem>
#include <vector>

#include "checks.hpp"

namespace schemview {

std::vector<Finding> check_files(const std::filesystem::path& dir);

}  // namespace schemview
