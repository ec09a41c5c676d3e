// Named scenarios of the network's calculation, kept in the database beside
// the input: a multiplier of the loads for all, per district and per
// consumer, changed source pressures and the sections and sources out of
// service. Each list is kept as the user wrote it ("3=1.5,7=0",
// "section:12,source:5") and read by the calculation (netdesk/calc/scenario).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"

struct sqlite3;

namespace netdesk {

struct ScenarioDefinition {
  std::string name;
  double load_multiplier = 1;
  std::string districts{};   // "DISTRICT=MULTIPLIER,..."
  std::string consumers{};   // "CONSUMER=MULTIPLIER,..."
  std::string sources{};     // "SOURCE_NODE=PRESSURE_KPA,..."
  std::string off{};         // "section:N,...,source:M"
};

// Adds the scenario or replaces the one of that name; Refusal for an empty
// or too long name (200 bytes), a multiplier below 0 or above 10⁶, a list
// past 10⁶ bytes.
void put_scenario(Database& db, const ScenarioDefinition& scenario);
// The same refusals without writing: before a scenario is calculated.
void check_scenario(const ScenarioDefinition& scenario);
std::optional<ScenarioDefinition> get_scenario(const Database& db, const std::string& name);
// Every scenario defined, in name order.
std::vector<ScenarioDefinition> list_scenarios(const Database& db);
// Forgets the scenario and its stored results, in one transaction; Refusal
// when there is none of that name.
void delete_scenario(Database& db, const std::string& name);

// A consumer's load with the district it lies in: the lowest district of the
// sections that meet at its node (0: none of them has one).
struct ConsumerLoad {
  std::int64_t consumer = 0, node = 0, district = 0;
  double load_m3_h = 0;
};
std::vector<ConsumerLoad> consumer_loads(const Database& db);

namespace scenarios {
void create_tables(sqlite3* db);
}

}  // namespace netdesk
