// schemview [-C DIR] [-o FILE] | --check | --help
#include <string>
#include <string_view>
#include <vector>

#include "dosrt/arguments.hpp"
#include "schemview.hpp"

int main(int argc, char** argv) {
  // A work directory with a Cyrillic name reaches the program as it is,
  // whatever the console's code page.
  const std::vector<std::string> owned = dosrt::utf8_arguments(argc, argv);
  const std::vector<std::string_view> args(owned.begin(), owned.end());
  return schemview::run(args, dosrt::stdout_sink(), dosrt::stderr_sink());
}
