/*
 * Copies a stored file's bytes out, so the result outlives reset().
 */
#include "workdir.hpp"

namespace fuzzkit {

std::optional<std::string> WorkDir::read(std::string_view name) const {
  const std::string* bytes = files_.get(name);
  if (bytes == nullptr) return std::nullopt;
  return *bytes;
}

}  // namespace fuzzkit
