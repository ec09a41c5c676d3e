// ressplit's work files read back (by the formats library's readers) and
// compared with what they must hold: each number the text that razbor.txt's
// writer makes of the calculation's value, since ressplit copies the
// report's fields unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netdesk/core/network.hpp"
#include "netdesk/core/results.hpp"

namespace netdesk::calc {

// Empty when potr.wrk, uch.wrk, istk.wrk and talvo.wrk in `dir` agree with
// the results and the input's loads, else what differs (Russian).
std::vector<std::string> check_split_files(const NetworkInput& input, const StoredResults& results,
                                           const std::filesystem::path& dir);

}  // namespace netdesk::calc
