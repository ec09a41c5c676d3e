// What a screen's handler works with: the request, the response, the
// server's shared state, and the session's form token.
#pragma once

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "netdesk/web/jobs.hpp"
#include "netdesk/web/pool.hpp"
#include "netdesk/web/security.hpp"
#include "netdesk/web/server.hpp"

namespace netdesk::web {

struct App {
  Options options;
  std::filesystem::path work_dir;
  Pool pool;
  Sessions sessions;
  HostPolicy hosts;
  std::string access_token;  // empty: none demanded
  int port = 0;
  Jobs jobs{};  // after the pool: a job's lease goes back before the pool closes
};

struct Exchange {
  const httplib::Request& req;
  httplib::Response& res;
  App& app;
  std::string csrf;  // the session's token, written into every form

  // A query or form field (urlencoded or a multipart field without a file).
  std::optional<std::string> field(const std::string& name) const;
  bool has(const std::string& name) const { return field(name).has_value(); }
  // A field as a whole number; nullopt when absent or not a number.
  std::optional<long long> number(const std::string& name) const;
  std::string path_part(std::size_t index) const { return req.matches[static_cast<int>(index)].str(); }
};

using Handler = std::function<void(Exchange&)>;

// Every route goes through the server's checks before its handler runs.
class Routes {
 public:
  virtual ~Routes() = default;
  virtual void get(const std::string& pattern, Handler handler) = 0;
  virtual void post(const std::string& pattern, Handler handler) = 0;
};

void add_menu_routes(Routes& routes);
void add_record_routes(Routes& routes);
void add_calc_routes(Routes& routes);
void add_results_routes(Routes& routes);
void add_service_routes(Routes& routes);
void add_map_routes(Routes& routes);
void add_outage_routes(Routes& routes);
void add_map_edit_routes(Routes& routes);
void add_history_routes(Routes& routes);
void add_progress_routes(Routes& routes);
void add_sizing_routes(Routes& routes);
void add_scenario_routes(Routes& routes);

}  // namespace netdesk::web
