// How a fuzz target reports a broken invariant: one clear line on standard
// error, then abort(), so that libFuzzer records the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace fuzzkit {

[[noreturn]] inline void violation(std::string_view what) {
  std::fprintf(stderr, "\n*** invariant violated: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

inline void require(bool holds, std::string_view what) {
  if (!holds) violation(what);
}

// The same with a message that is only made when the invariant breaks.
template <typename Message>
requires std::is_invocable_r_v<std::string, Message>
void require(bool holds, Message&& what) {
  if (!holds) violation(what());
}

// Bytes shown readably in a message: printable ASCII as is, the rest as \xNN.
std::string printable(std::string_view bytes, std::size_t max = 200);

}  // namespace fuzzkit
