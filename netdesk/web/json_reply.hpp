// The JSON answers of the map's interface, and the numbers read from a
// record's fields for them.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "netdesk/core/database.hpp"
#include "netdesk/web/exchange.hpp"

namespace netdesk::web {

// A field as a number; `otherwise` when it is empty or not a number.
double number_of(const Fields& fields, std::string_view column, double otherwise = NAN);
// null for a value that is not finite.
nlohmann::json nullable(double value);
void send_json(Exchange& ex, const nlohmann::json& body, int status = 200);

}  // namespace netdesk::web
