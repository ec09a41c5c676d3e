/*
 * Gathers the faults of a network database into one list of Problem entries. check_database runs
 * the checks in a fixed order inside one read transaction, and each check appends to the same
 * vector. SQLite's integrity check goes first, and whatever it reports ends the run, because the
 * later checks read rows and walk the network. problem_line turns one entry into text.
 */
#include "netdesk/core/datacheck.hpp"

#include <unordered_map>
#include <unordered_set>

#include "netdesk/core/records.hpp"
#include "netdesk/core/schema.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"
#include "netdesk/core/workfiles.hpp"

namespace netdesk {
namespace {

void integrity(sqlite3* db, std::vector<Problem>& problems) {
  sql::Statement statement(db, "PRAGMA integrity_check");
  while (statement.step())
    if (statement.text(0) != "ok") problems.push_back({"database", std::nullopt, statement.text(0)});
}

void foreign_keys(sqlite3* db, std::vector<Problem>& problems) {
  // Each result row holds the child table, the rowid of the offending row and the parent table it
  // points to, in that order.
  sql::Statement statement(db, "PRAGMA foreign_key_check");
  while (statement.step()) {
    const Table* parent = find_table(statement.text(2));
    problems.push_back({statement.text(0), statement.integer(1),
                        "ссылается на отсутствующую запись таблицы «" +
                            std::string(parent ? parent->title : statement.text(2)) + "»"});
  }
}

// Every stored record read back through the checks a write makes: a file
// edited with other tools may hold what netdesk never writes.
void values(sqlite3* db, std::vector<Problem>& problems) {
  for (const Table& table : tables()) {
    sql::Statement statement(db, records::select_sql(table) + " ORDER BY 1");
    while (statement.step()) {
      Record record = records::read_row(table, statement);
      std::vector<Value> parsed;
      // One record can add several problems, one per error returned; the parsed values themselves
      // are discarded.
      for (const FieldError& error : parse_record(table, record.fields, parsed))
        problems.push_back({std::string(table.name), record.number, error.column + ": " + error.message});
    }
  }
}

// Nodes that no path of sections joins to a source: the calculation can give
// them no pressure.
void connectivity(sqlite3* db, std::vector<Problem>& problems) {
  if (sql::single_integer(db, "SELECT count(*) FROM sources") == 0) {
    problems.push_back({"sources", std::nullopt, "нет ни одного источника"});
    return;
  }
  // Each section is entered under both of its nodes, so the walk does not depend on which end is
  // node1.
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> adjacent;
  sql::Statement sections(db, "SELECT node1, node2 FROM sections");
  while (sections.step()) {
    adjacent[sections.integer(0)].push_back(sections.integer(1));
    adjacent[sections.integer(1)].push_back(sections.integer(0));
  }
  std::unordered_set<std::int64_t> reached;
  std::vector<std::int64_t> stack;
  sql::Statement sources(db, "SELECT node FROM sources");
  while (sources.step())
    if (reached.insert(sources.integer(0)).second) stack.push_back(sources.integer(0));
  // Depth-first walk from all sources at once. A node is stacked only when its insert into reached
  // succeeds, so loops in the network end. With a source at 1 and sections 1-2 and 3-4, reached
  // becomes {1, 2} and nodes 3 and 4 are reported.
  while (!stack.empty()) {
    std::int64_t node = stack.back();
    stack.pop_back();
    for (std::int64_t next : adjacent[node])
      if (reached.insert(next).second) stack.push_back(next);
  }
  sql::Statement nodes(db, "SELECT number FROM nodes ORDER BY number");
  while (nodes.step())
    if (!reached.count(nodes.integer(0)))
      problems.push_back({"nodes", nodes.integer(0), "узел не связан участками ни с одним источником"});
}

// What the work files cannot hold though the database can.
void work_file_limits(sqlite3* db, std::vector<Problem>& problems) {
  // A section numbered exactly kLargestSectionNumber still passes.
  sql::Statement statement(db, "SELECT number FROM sections WHERE number > ? ORDER BY number");
  statement.bind(1, kLargestSectionNumber);
  std::string too_large = "номер участка больше ";  // appended: GCC 12 warns of the + chain (-Wstringop-overflow)
  too_large.append(std::to_string(kLargestSectionNumber)).append(" не помещается в строку участка TALVO.WK2");
  while (statement.step()) problems.push_back({"sections", statement.integer(0), too_large});
  sql::Statement pipes(db, "SELECT type, name FROM pipes ORDER BY type");
  while (pipes.step())
    if (std::string problem = pipe_name_problem(pipes.text(1)); !problem.empty())
      problems.push_back({"pipes", pipes.integer(0), problem});
}

}  // namespace

std::vector<Problem> check_database(const Database& db) {
  sqlite3* handle = sql::connection(db);
  std::vector<Problem> problems;
  // Keeps all the checks on one state of the database, even if another connection writes
  // meanwhile.
  sql::Transaction snapshot(handle, sql::Transaction::Read);
  integrity(handle, problems);
  if (!problems.empty()) return problems;  // a damaged file: its data cannot be trusted to read
  foreign_keys(handle, problems);
  values(handle, problems);
  if (sql::single_integer(handle, "SELECT count(*) FROM general") == 0)
    problems.push_back({"general", std::nullopt, "нет общих данных сети"});
  connectivity(handle, problems);
  work_file_limits(handle, problems);
  return problems;
}

// The optional itself is tested, so a record numbered 0 still shows its number.
std::string problem_line(const Problem& problem) {
  std::string line = problem.table;
  if (problem.number) line += " " + std::to_string(*problem.number);
  return line + ": " + problem.message;
}

}  // namespace netdesk
