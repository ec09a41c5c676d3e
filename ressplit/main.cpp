// ressplit takes no arguments and works in the current directory.
#include "ressplit.hpp"

int main() {
  dosrt::Runtime rt({.dir = ".", .err = dosrt::stderr_sink()});
  return ressplit::run(rt);
}
