// talvo-gen: writes valid work files of a chosen size for the benchmarks,
// the same bytes for the same seed on every platform.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "city.hpp"
#include "dosrt/runtime.hpp"
#include "network.hpp"
#include "options.hpp"
#include "report.hpp"

namespace {

// Runs the chosen command inside rt.run(), whose result becomes the process's exit status. The
// output directory must exist by now; main() creates it.
int generate(const talvogen::Options& o) {
  dosrt::Runtime rt({.dir = o.dir, .out = dosrt::stdout_sink(), .err = dosrt::stderr_sink()});
  return rt.run([&] {
    if (o.command == talvogen::Command::Network) {
      talvogen::write_network(rt, {.nodes = o.nodes, .sections = o.sections, .seed = o.seed});
    } else if (o.command == talvogen::Command::City) {
      // The whole city is in memory before write_city starts, which lets it reject a city that
      // breaks the work files' limits before creating any file.
      const netgen::City city = netgen::generate_city({.nodes = o.nodes, .seed = o.seed, .category = o.category});
      talvogen::write_city(rt, city, o.workfiles);
    } else {
      talvogen::write_report(rt, {.lines = o.lines, .trub_bytes = o.trub_bytes, .seed = o.seed});
    }
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto parsed = talvogen::parse_options(args);
  // Taken directly because the runtime, which prints the later errors, is made only in generate().
  const dosrt::Sink err = dosrt::stderr_sink();
  if (!parsed.options) {
    err("talvo-gen: " + parsed.error + "\n");
    err(talvogen::kUsage);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(parsed.options->dir, ec);
  // The error code decides, not the returned bool, which is also false when the directory already
  // exists.
  if (ec) {
    err("talvo-gen: cannot create " + parsed.options->dir.string() + "\n");
    return 1;
  }
  return generate(*parsed.options);
}
