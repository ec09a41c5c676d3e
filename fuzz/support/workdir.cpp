#include "workdir.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "check.hpp"

namespace fuzzkit {

namespace fs = std::filesystem;

namespace {
fs::path scratch_root() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}
}  // namespace

WorkDir::WorkDir(std::string_view tag)
    : path_(scratch_root() / ("talvo-fuzz-" + std::string(tag) + "-" + std::to_string(::getpid()))) {
  std::error_code ec;
  fs::remove_all(path_, ec);
  fs::create_directories(path_, ec);
  require(!ec, [&] { return std::string("cannot make the scratch directory " + path_.string()); });
}

WorkDir::~WorkDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WorkDir::reset() const {
  std::error_code ec;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code remove_ec;
    fs::remove_all(it->path(), remove_ec);
  }
}

void WorkDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(static_cast<bool>(out), [&] { return std::string("cannot write the scratch file " + std::string(name)); });
}

std::optional<std::string> WorkDir::read(std::string_view name) const {
  std::ifstream in(path_ / std::string(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzzkit
