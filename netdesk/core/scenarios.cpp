/*
 * Keeps scenario definitions as rows of one table keyed by name, and gathers consumers' loads with
 * their districts. A definition passes check_scenario before put_scenario opens its write
 * transaction, so a refused one never reaches the table. The lists travel as plain text: only
 * their length is looked at here, not their syntax. Deletion removes the definition and its stored
 * results under one commit.
 */
#include "netdesk/core/scenarios.hpp"

#include "netdesk/core/results.hpp"
#include "netdesk/core/sqlite.hpp"

namespace netdesk {

namespace {
// Both limits are repeated as literals in the table's CHECKs below, so a change here has to be
// matched there, and a table already made keeps its old ones.
constexpr std::size_t kNameChars = 200;
constexpr std::size_t kListBytes = 1000000;
}  // namespace

// What the table's checks would refuse, said first in words the user can act on.
void check_scenario(const ScenarioDefinition& s) {
  // Counted in bytes, while SQLite's length() counts characters: 101 Cyrillic letters are 202
  // bytes in UTF-8 and are refused here, though the table would take them.
  if (s.name.empty() || s.name.size() > kNameChars)
    throw Refusal("Имя сценария должно быть от 1 до " + std::to_string(kNameChars) + " байт (задано " +
                  std::to_string(s.name.size()) + ")");
  // Written as a negation so that NaN, which fails every comparison, is refused too. The upper
  // bound is kept only here; the table checks just the sign.
  if (!(s.load_multiplier >= 0) || s.load_multiplier > 1e6)
    throw Refusal("Сценарий «" + s.name + "»: множитель нагрузок должен быть от 0 до 1000000");
  for (const std::string* list : {&s.districts, &s.consumers, &s.sources, &s.off})
    if (list->size() > kListBytes)
      throw Refusal("Сценарий «" + s.name + "»: список длиннее " + std::to_string(kListBytes) + " байт");
}

namespace scenarios {
// Name and lists are the user's text: bounded so that a slip of a script
// cannot fill the file.
void create_tables(sqlite3* db) {
  sql::exec(db,
            "CREATE TABLE IF NOT EXISTS scenarios (name TEXT PRIMARY KEY CHECK (length(name) BETWEEN 1 AND 200),"
            " load_multiplier REAL NOT NULL CHECK (load_multiplier >= 0),"
            " districts TEXT NOT NULL CHECK (length(districts) <= 1000000),"
            " consumers TEXT NOT NULL CHECK (length(consumers) <= 1000000),"
            " sources TEXT NOT NULL CHECK (length(sources) <= 1000000),"
            " off TEXT NOT NULL CHECK (length(off) <= 1000000)) STRICT");
}
}  // namespace scenarios

void put_scenario(Database& db, const ScenarioDefinition& s) {
  check_scenario(s);
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  // The values go in by position, so the binds must follow the column order of create_tables.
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

std::vector<ScenarioDefinition> list_scenarios(const Database& db) {
  sqlite3* h = sql::connection(db);
  sql::Statement rows(h, "SELECT name, load_multiplier, districts, consumers, sources, off FROM scenarios ORDER BY name");
  std::vector<ScenarioDefinition> out;
  while (rows.step())
    out.push_back({rows.text(0), rows.real(1), rows.text(2), rows.text(3), rows.text(4), rows.text(5)});
  return out;
}

// Its results go with it: a scenario gone from the list must not stay on the
// map and in the comparisons under a name nobody can see defined.
void delete_scenario(Database& db, const std::string& name) {
  sqlite3* h = sql::connection(db);
  sql::Transaction write(h, sql::Transaction::Write);
  sql::Statement remove(h, "DELETE FROM scenarios WHERE name = ?");
  remove.bind(1, std::string_view(name));
  remove.run();
  // Read right after the DELETE, before drop_scenario can run statements that change the count.
  // The throw leaves before the commit.
  if (sqlite3_changes(h) != 1) throw Refusal("Сценария «" + name + "» нет в базе данных: удалять нечего");
  results::drop_scenario(h, name);
  write.commit();
}

std::vector<ConsumerLoad> consumer_loads(const Database& db) {
  sqlite3* h = sql::connection(db);
  // The subquery keeps one row per consumer however many sections meet at its node. MIN skips
  // NULL: districts 7, NULL and 3 give 3.
  sql::Statement rows(h,
                      "SELECT c.number, c.node, COALESCE((SELECT MIN(s.district) FROM sections s WHERE "
                      "s.node1 = c.node OR s.node2 = c.node), 0), c.load_m3_h FROM consumers c ORDER BY c.number");
  std::vector<ConsumerLoad> out;
  while (rows.step()) out.push_back({rows.integer(0), rows.integer(1), rows.integer(2), rows.real(3)});
  return out;
}

}  // namespace netdesk
