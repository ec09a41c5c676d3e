/*
 * Turns the argument list, command word first, into an Options or the text of the first error met.
 * The command is settled before the options are read, because it decides which names are known and
 * what range --nodes has. Each option is checked and stored on its own; what depends on several of
 * them, or on one being absent, is checked once after the loop. Inside, an empty string means
 * success.
 */
#include "options.hpp"

#include <charconv>

#include "network.hpp"

namespace talvogen {

namespace {

// The whole text must be one number that fits T: "12x", "+5", an empty text and an overflowing
// value all give nullopt, and so does "-1" for an unsigned T.
template <typename T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string apply_city(Options& o, std::string_view name, std::string_view value) {
  if (name == "--nodes") {
    const auto v = number<long>(value);
    if (!v || *v < 1 || *v > netgen::kMaxCityNodes) return "--nodes takes 1 to " + std::to_string(netgen::kMaxCityNodes);
    o.nodes = *v;
    return {};
  }
  if (name == "--category") {
    const auto c = netgen::parse_category(value);
    if (!c) return "--category takes low, medium or high";
    o.category = *c;
    return {};
  }
  return "unknown option " + std::string(name);
}

// Applies one option with its value; the error text when it is refused.
std::string apply(Options& o, std::string_view name, std::string_view value) {
  const bool network = o.command == Command::Network;
  if (name == "-C") {
    o.dir = std::filesystem::path(std::string(value));
    return {};
  }
  if (name == "--seed") {
    const auto v = number<std::uint64_t>(value);
    if (!v) return "--seed takes an unsigned integer";
    o.seed = *v;
    return {};
  }
  if (name == "--nodes" && network) {
    const auto v = number<long>(value);
    if (!v || *v < 0 || *v > kMaxNodes) return "--nodes takes 0 to 32767";
    o.nodes = *v;
    return {};
  }
  // City leaves here with whatever is not common to all commands, so below this line !network
  // means report.
  if (o.command == Command::City) return apply_city(o, name, value);
  if (name == "--sections" && network) {
    const auto v = number<long>(value);
    if (!v || *v < 0) return "--sections takes a count";
    o.sections = *v;
    return {};
  }
  if (name == "--lines" && !network) {
    const auto v = number<long>(value);
    if (!v || *v < 0) return "--lines takes a count";
    o.lines = *v;
    return {};
  }
  if (name == "--trub-bytes" && !network) {
    const auto v = number<std::int64_t>(value);
    if (!v || *v < 0) return "--trub-bytes takes a byte count";
    o.trub_bytes = *v;
    return {};
  }
  return "unknown option " + std::string(name);
}

// The counts start at -1 and apply() refuses negative values, so a count below zero here means
// that its option was not given.
std::string check(const Options& o) {
  if (o.command == Command::Report) return o.lines < 0 ? "report needs --lines" : "";
  if (o.command == Command::City) return o.nodes < 1 ? "city needs --nodes" : "";
  if (o.nodes < 0 || o.sections < 0) return "network needs --nodes and --sections";
  if (o.nodes == 0 && o.sections > 0) return "sections need at least one node";
  return {};
}

}  // namespace

ParseResult parse_options(std::span<const std::string_view> args) {
  if (args.empty()) return {std::nullopt, "no command"};
  Options o;
  if (args[0] == "network") {
    o.command = Command::Network;
  } else if (args[0] == "report") {
    o.command = Command::Report;
  } else if (args[0] == "city") {
    o.command = Command::City;
  } else {
    return {std::nullopt, "unknown command " + std::string(args[0])};
  }
  for (std::size_t i = 1; i < args.size();) {
    // Tested before the value check, since a closing --workfiles would otherwise be refused for
    // lacking a value.
    if (args[i] == "--workfiles" && o.command == Command::City) {  // a flag, no value
      o.workfiles = true;
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) return {std::nullopt, std::string(args[i]) + " needs a value"};
    if (auto error = apply(o, args[i], args[i + 1]); !error.empty()) return {std::nullopt, error};
    // Steps over name and value; a repeated option overwrites the earlier one.
    i += 2;
  }
  if (auto error = check(o); !error.empty()) return {std::nullopt, error};
  return {o, {}};
}

}  // namespace talvogen
