#include "netdesk/web/json_reply.hpp"

#include <cmath>

namespace netdesk::web {

double number_of(const Fields& fields, std::string_view column, double otherwise) {
  auto it = fields.find(column);
  if (it == fields.end() || it->second.empty()) return otherwise;
  try {
    return std::stod(it->second);
  } catch (const std::exception&) {
    return otherwise;
  }
}

nlohmann::json nullable(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

void send_json(Exchange& ex, const nlohmann::json& body, int status) {
  ex.res.status = status;
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

}  // namespace netdesk::web
