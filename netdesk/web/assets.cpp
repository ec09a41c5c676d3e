/*
 * Lookup is a linear scan by exact URL, null without a match.
 */
#include "netdesk/web/assets.hpp"

namespace netdesk::web {

const Asset* find_asset(std::string_view url) {
  for (const Asset& asset : assets()) {
    if (asset.url == url) return &asset;
  }
  return nullptr;
}

}  // namespace netdesk::web
