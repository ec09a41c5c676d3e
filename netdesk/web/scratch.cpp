#include "netdesk/web/scratch.hpp"

#include <ctime>
#include <regex>

#include "netdesk/core/system.hpp"
#include "netdesk/web/security.hpp"

namespace netdesk::web {
namespace {

const std::regex& scratch_name() {
  static const std::regex name("(import|export|backup|migrate)-([0-9]{8}-[0-9]{6})-[0-9a-f]{8}");
  return name;
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  const std::tm utc = system::utc_time(t);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

Scratch::Scratch(const std::filesystem::path& work, std::string_view kind) {
  path_ = work / (std::string(kind) + "-" + utc_timestamp() + "-" + random_token().substr(0, 8));
  std::filesystem::create_directories(path_);
}

Scratch::~Scratch() { system::remove_tree(path_); }

std::size_t remove_stale_scratch(const std::filesystem::path& work, std::chrono::seconds age) {
  // The names' times are fixed-width: older is smaller as text.
  const std::string cutoff = utc_timestamp(std::chrono::system_clock::now() - age);
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::smatch match;
    if (!std::regex_match(name, match, scratch_name()) || match[2].str() >= cutoff) continue;
    // A real folder only; remove_tree() removes a link put in its place
    // meanwhile as the link, never what it points to.
    std::error_code kind;
    if (!std::filesystem::is_directory(it->symlink_status(kind))) continue;
    if (system::remove_tree(it->path())) ++removed;
  }
  return removed;
}

}  // namespace netdesk::web
