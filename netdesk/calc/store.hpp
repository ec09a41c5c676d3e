// The result tables (schema version 2): written whole in one transaction,
// read back whole.
#pragma once

#include <optional>

#include "netdesk/calc/calculation.hpp"

namespace netdesk::calc {

// Replaces every stored result; nothing changes if it fails.
void store_results(Database& db, const StoredResults& results);
std::optional<StoredResults> read_results(const Database& db);

}  // namespace netdesk::calc
