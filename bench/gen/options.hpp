// The command line of talvo-gen:
//   talvo-gen network --nodes N --sections M [--seed S] [-C DIR]
//   talvo-gen report --lines N [--trub-bytes B] [--seed S] [-C DIR]
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvogen {

enum class Command { Network, Report };

struct Options {
  Command command = Command::Network;
  long nodes = -1;
  long sections = -1;
  long lines = -1;
  std::int64_t trub_bytes = 65536;
  std::uint64_t seed = 1;
  std::filesystem::path dir = ".";
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // why the command line was refused, when it was
};

ParseResult parse_options(std::span<const std::string_view> args);

inline constexpr std::string_view kUsage =
    "usage: talvo-gen network --nodes N --sections M [--seed S] [-C DIR]\n"
    "       talvo-gen report --lines N [--trub-bytes B] [--seed S] [-C DIR]\n";

}  // namespace talvogen
