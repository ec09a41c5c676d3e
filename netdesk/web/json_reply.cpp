/*
 * Reads numbers out of record fields and writes numbers and whole replies as JSON. An absent value
 * is NaN inside the program and null in the text.
 */
#include "netdesk/web/json_reply.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace netdesk::web {

double number_of(const Fields& fields, std::string_view column, double otherwise) {
  auto it = fields.find(column);
  if (it == fields.end() || it->second.empty()) return otherwise;
  try {
    return std::stod(it->second);
  } catch (const std::exception&) {
    // Text with no leading number and a number out of double's range both end here.
    return otherwise;
  }
}

nlohmann::json nullable(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

void send_json(Exchange& ex, const nlohmann::json& body, int status) {
  ex.res.status = status;
  ex.res.set_header("Cache-Control", "no-store");
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
  // instead.
  ex.res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                     "application/json; charset=utf-8");
}

void send_json_text(Exchange& ex, std::string text, int status) {
  ex.res.status = status;
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(std::move(text), "application/json; charset=utf-8");
}

void append_number(std::string& out, double value, int digits) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  std::to_chars_result done{};
  // Below 1e15 a whole double converts to int64 exactly, so 250.0 is written as 250.
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    done = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
  else if (digits > 0)
    done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  else
    done = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, done.ptr);
}

}  // namespace netdesk::web
