// schemgeo takes no arguments and works in the current directory.
#include "schemgeo.hpp"

int main() {
  dosrt::Runtime rt({.dir = ".", .out = dosrt::stdout_sink(), .err = dosrt::stderr_sink()});
  return schemgeo::run(rt);
}
