// schemview [-C DIR] [-o FILE] | --check | --help
#include <string_view>
#include <vector>

#include "schemview.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return schemview::run(args, dosrt::stdout_sink(), dosrt::stderr_sink());
}
