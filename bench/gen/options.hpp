// The command line of talvo-gen:
//   talvo-gen network --nodes N --sections M [--seed S] [-C DIR]
//   talvo-gen report --lines N [--trub-bytes B] [--seed S] [-C DIR]
//   talvo-gen city --nodes N [--seed S] [--category low|medium|high] [-C DIR] [--workfiles]
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "netgen/city.hpp"

namespace talvogen {

enum class Command { Network, Report, City };

struct Options {
  Command command = Command::Network;
  long nodes = -1;
  long sections = -1;
  long lines = -1;
  std::int64_t trub_bytes = 65536;
  std::uint64_t seed = 1;
  std::filesystem::path dir = ".";
  netgen::Category category = netgen::Category::Low;
  bool workfiles = false;  // city: TALVO.WK1, TALVO.WK2 and trub.wrk besides the CSV files
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // why the command line was refused, when it was
};

ParseResult parse_options(std::span<const std::string_view> args);

inline constexpr std::string_view kUsage =
    "usage: talvo-gen network --nodes N --sections M [--seed S] [-C DIR]\n"
    "       talvo-gen report --lines N [--trub-bytes B] [--seed S] [-C DIR]\n"
    "       talvo-gen city --nodes N [--seed S] [--category low|medium|high] [-C DIR] [--workfiles]\n";

}  // namespace talvogen
