// The files the pages load (scripts, styles, the map library and its
// licence), built into the program so that nothing is fetched at run time.
#pragma once

#include <span>
#include <string_view>

namespace netdesk::web {

struct Asset {
  std::string_view url;   // "/assets/map.js"
  std::string_view type;  // "text/javascript; charset=utf-8"
  std::string_view bytes;
};

std::span<const Asset> assets();
const Asset* find_asset(std::string_view url);

}  // namespace netdesk::web
