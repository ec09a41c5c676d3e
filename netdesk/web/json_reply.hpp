// The JSON answers of the map's interface, and the numbers read from a
// record's fields for them.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "netdesk/core/database.hpp"
#include "netdesk/web/exchange.hpp"

namespace netdesk::web {

// A field as a number; `otherwise` when it is empty or not a number.
double number_of(const Fields& fields, std::string_view column, double otherwise = NAN);
// null for a value that is not finite.
nlohmann::json nullable(double value);
void send_json(Exchange& ex, const nlohmann::json& body, int status = 200);
// An answer already written as JSON text (the map's large arrays).
void send_json_text(Exchange& ex, std::string text, int status = 200);

// A number appended as JSON text, without a tree of 10^5 small arrays in
// between: null when not finite, an integer without a point where it is
// one, else `digits` significant digits (0: as many as read back the same).
void append_number(std::string& out, double value, int digits = 0);

}  // namespace netdesk::web
