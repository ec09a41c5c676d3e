#include "netdesk/core/scenarios.hpp"

#include "netdesk/core/sqlite.hpp"

namespace netdesk {

namespace scenarios {
// Name and lists are the user's text: bounded so that a slip of a script
// cannot fill the file.
void create_tables(sqlite3* db) {
  sql::exec(db,
            "CREATE TABLE IF NOT EXISTS scenarios (name TEXT PRIMARY KEY CHECK (length(name) BETWEEN 1 AND 200),"
            " load_multiplier REAL NOT NULL CHECK (load_multiplier >= 0),"
            " districts TEXT NOT NULL CHECK (length(districts) <= 100000),"
            " consumers TEXT NOT NULL CHECK (length(consumers) <= 1000000),"
            " sources TEXT NOT NULL CHECK (length(sources) <= 100000),"
            " off TEXT NOT NULL CHECK (length(off) <= 1000000)) STRICT");
}
}  // namespace scenarios

void put_scenario(Database& db, const ScenarioDefinition& s) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  sql::Statement put(h, "INSERT OR REPLACE INTO scenarios VALUES (?, ?, ?, ?, ?, ?)");
  put.bind(1, std::string_view(s.name));
  put.bind(2, s.load_multiplier);
  put.bind(3, std::string_view(s.districts));
  put.bind(4, std::string_view(s.consumers));
  put.bind(5, std::string_view(s.sources));
  put.bind(6, std::string_view(s.off));
  put.run();
  write.commit();
}

std::optional<ScenarioDefinition> get_scenario(const Database& db, const std::string& name) {
  sqlite3* h = sql::connection(db);
  sql::Statement get(h, "SELECT name, load_multiplier, districts, consumers, sources, off FROM scenarios WHERE name = ?");
  get.bind(1, std::string_view(name));
  if (!get.step()) return std::nullopt;
  return ScenarioDefinition{get.text(0), get.real(1), get.text(2), get.text(3), get.text(4), get.text(5)};
}

std::vector<ConsumerLoad> consumer_loads(const Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Statement rows(h,
                      "SELECT c.number, c.node, COALESCE((SELECT MIN(s.district) FROM sections s WHERE "
                      "s.node1 = c.node OR s.node2 = c.node), 0), c.load_m3_h FROM consumers c ORDER BY c.number");
  std::vector<ConsumerLoad> out;
  while (rows.step()) out.push_back({rows.integer(0), rows.integer(1), rows.integer(2), rows.real(3)});
  return out;
}

}  // namespace netdesk
