// bench-netdesk: how fast the network database takes in, gives out and pages
// through a large network. Not a test: it prints figures.
//
//   bench-netdesk [--dir DIR] [--reps N]
//
// The network: 10,999 nodes (every number the node line's four columns can
// hold, -999..9999), 100,000 sections and 100,000 consumers, written as a CSV
// folder; then, timed, the median of N runs of each:
//   import      init + import of the folder (one transaction)
//   export      all seven files
//   workfiles   TALVO.WK1, TALVO.WK2 and trub.wrk; a section line holds
//               numbers up to 32767, so on a second database of 10,999 nodes
//               and 32,767 sections
//   list        one page of 50 records of the 100,000 consumers: the first,
//               the middle and the last page; and get() of one record
//   the import again without its step in the history, each run in turn
//   with the one above: what the history adds to an import
//   undo, redo  of the import into the empty database (its 210,000 rows
//               deleted, then written again from the history)
//   put         one consumer's load written (a screen's edit: one write
//               transaction, its checkpoint included), while another
//               connection holds the file open as a server's would
//   first put   the same, the first write after the import: it copies the
//               import's after image out of the tables into the history
//
//   bench-netdesk --million [--import-only | --no-history] [--dir DIR] [--reps N]
//
// The import of a city past the work files: 500,000 nodes, 1,000,000
// sections and 1,000,000 consumers, by `netdesk import` (init + import, the
// median of N), side by side with the sqlite3 shell's own `.import` of the
// same files into the same tables of a database netdesk made (each file into
// a scratch table, then INSERT ... SELECT with the version column added, in
// one transaction, the change-counting triggers off and the page cache as
// netdesk sets them: what netdesk's import does without checking a value);
// netdesk's import with and without its step in the history, in turn, and
// the undo of that import. With --import-only, netdesk's import alone, with
// and without its history step; with --no-history, only without it.
//
//   bench-netdesk --xlsx [--dir DIR] [--reps N]
//
// export --xlsx of a town of 100,000 nodes, 100,000 sections and 100,000
// consumers with results of its current input (stored as a calculation
// stores them; their values do not change the work): the seven input
// sheets and the two results' sheets, the median of N.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/calc/export.hpp"
#include "netdesk/core/history.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/results.hpp"
#include "netdesk/core/workfiles.hpp"

namespace {

constexpr int kNodes = 10999;
constexpr int kMillionNodes = 500000;

// Every number the node line's four columns hold (-999..9999), or past them.
int node_number(int i, int nodes) {
  if (nodes > kNodes) return i + 1;
  return i < 9999 ? i + 1 : i == 9999 ? 0 : -(i - 9999);
}

// A street grid 105 nodes wide (1000 for the large city); the sections run to
// the east and north neighbours, then again as parallel lines, until there
// are `sections`.
void write_network(const std::filesystem::path& dir, int sections, int consumers, int nodes_wanted = kNodes) {
  std::filesystem::create_directories(dir);
  const int count = nodes_wanted;
  const int kWidth = count > kNodes ? 1000 : 105;
  auto number = [&](int i) { return node_number(i, count); };
  std::ofstream(dir / "general.csv") << "name,category,density_kg_m3,viscosity_m2_s,local_loss_percent\r\n"
                                        "Бенчмарк,low,0.73,1.43e-05,10\r\n";
  std::ofstream pipes(dir / "pipes.csv");
  pipes << "type,name,outer_mm,wall_mm,roughness_mm\r\n";
  for (int t = 1; t <= 8; ++t) pipes << t << ",Ст " << 30 * t + 27 << "," << 30 * t + 27 << ",3.5,0.1\r\n";
  std::ofstream(dir / "districts.csv") << "number,name\r\n1,Центр\r\n2,Окраина\r\n";
  std::ofstream nodes(dir / "nodes.csv");
  nodes << "number,x,y,name\r\n";
  for (int i = 0; i < count; ++i)
    nodes << number(i) << "," << (i % kWidth) * 150 << "," << (i / kWidth) * 150 << ",ул. Длинная " << i << "\r\n";
  std::ofstream lines(dir / "sections.csv");
  lines << "number,node1,node2,length_m,pipe_type,district\r\n";
  int written = 0;
  for (int round = 0; written < sections; ++round)
    for (int i = 0; i < count && written < sections; ++i) {
      int j = round % 2 == 0 ? i + 1 : i + kWidth;
      if (j >= count || (round % 2 == 0 && j % kWidth == 0)) continue;
      ++written;
      lines << written << "," << number(i) << "," << number(j) << "," << 150 + round * 0.5 << ","
            << 1 + written % 8 << "," << 1 + (i > count / 2) << "\r\n";
    }
  std::ofstream users(dir / "consumers.csv");
  users << "number,node,load_m3_h,name\r\n";
  for (int c = 1; c <= consumers; ++c)
    users << c << "," << number(static_cast<int>((static_cast<long long>(c) * 7919) % count)) << "," << (c % 40) / 10.0 + 0.5 << ",дом " << c << "\r\n";
  std::ofstream(dir / "sources.csv") << "node,pressure_kpa,name\r\n1,3,ГРП-1\r\n" << number(count - 1) << ",3,ГРП-2\r\n";
}

double median_ms(int reps, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int r = 0; r < reps; ++r) {
    auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

std::filesystem::path fresh_database(const std::filesystem::path& dir, const char* name) {
  std::filesystem::path file = dir / name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  return file;
}

// The import with its step in the history and without it, the two in turn
// in each run so that the machine's load falls on both alike; the medians.
struct WithAndWithout {
  double with_ms = 0, without_ms = 0;
  double share() const { return with_ms / without_ms - 1; }
};
// With `only_without`, the import without its history step alone (with_ms 0).
WithAndWithout import_with_and_without(const std::filesystem::path& dir, const std::filesystem::path& csv, int reps,
                                       bool only_without = false) {
  std::vector<double> with, without;
  for (int r = 0; r < reps; ++r)
    for (bool history : {true, false}) {
      if (history && only_without) continue;
      netdesk::ImportOptions options;
      options.in_place = true;  // as `netdesk import` does
      options.faults.no_history = !history;
      (history ? with : without).push_back(median_ms(1, [&] {
        netdesk::Database db = netdesk::Database::create(fresh_database(dir, "with-without.db"));
        netdesk::import_folder(db, csv, options);
      }));
    }
  std::sort(with.begin(), with.end());
  std::sort(without.begin(), without.end());
  return {with.empty() ? 0 : with[with.size() / 2], without[without.size() / 2]};
}

int run(const std::string& command) {
  std::fflush(stdout);
  return std::system(command.c_str());
}

// The sqlite3 shell's .import of the folder into the tables of `file`.
void shell_import(const std::filesystem::path& csv, const std::filesystem::path& file, const std::filesystem::path& script) {
  std::ofstream out(script);
  out << "PRAGMA cache_size = -131072;\n.mode csv\nBEGIN;\n";
  for (const std::string name : {"general", "pipes", "districts", "nodes", "sections", "sources", "consumers"}) {
    std::string header;
    std::getline(std::ifstream(csv / (name + ".csv")), header);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    const bool general = name == "general";
    for (const char* change : {"_inserted", "_deleted", "_updated"}) out << "DROP TRIGGER IF EXISTS " << name << change << ";\n";
    out << "DELETE FROM " << name << ";\n";
    out << ".import " << (csv / (name + ".csv")).string() << " scratch_" << name << "\n";
    out << "INSERT INTO " << name << " (" << (general ? "id, " : "") << header << ", version) SELECT "
        << (general ? "1, " : "") << "*, 1 FROM scratch_" << name << ";\n";
    out << "DROP TABLE scratch_" << name << ";\n";
  }
  out << "COMMIT;\n";
  out.close();
  if (run("sqlite3 -bail " + file.string() + " < " + script.string()) != 0) {
    std::fprintf(stderr, "bench-netdesk: the sqlite3 shell failed (is the sqlite3 package installed?)\n");
    std::exit(1);
  }
}

int million(const std::filesystem::path& dir, int reps, bool import_only, bool no_history) {
  const int sections = 1000000, consumers = 1000000;
  write_network(dir / "city", sections, consumers, kMillionNodes);
  const double rows = kMillionNodes + sections + consumers + 8 + 2 + 2 + 1;
  const WithAndWithout history = import_with_and_without(dir, dir / "city", reps, no_history);
  const double netdesk_ms = history.with_ms;
  if (import_only) {
    std::printf("bench-netdesk --million: netdesk's import alone; median of %d runs\n", reps);
    if (!no_history) std::printf("  netdesk import   %8.1f ms  (%.0f rows/s)\n", netdesk_ms, rows / (netdesk_ms / 1000));
    std::printf("  import without its history step %8.1f ms  (%.0f rows/s)\n", history.without_ms,
                rows / (history.without_ms / 1000));
    return 0;
  }
  double undo_ms = 0;
  {
    netdesk::Database db = netdesk::Database::create(fresh_database(dir, "city.db"));
    netdesk::import_folder(db, dir / "city");
    undo_ms = median_ms(1, [&] { netdesk::history::undo(db); });
  }
  const double shell_ms = median_ms(reps, [&] {
    netdesk::Database::create(fresh_database(dir, "shell.db"));
    shell_import(dir / "city", dir / "shell.db", dir / "import.sql");
  });
  std::printf("bench-netdesk --million: %d nodes, %d sections, %d consumers; median of %d runs\n", kMillionNodes,
              sections, consumers, reps);
  std::printf("  netdesk import   %8.1f ms  (%.0f rows/s)\n", netdesk_ms, rows / (netdesk_ms / 1000));
  std::printf("  sqlite3 .import  %8.1f ms  (%.0f rows/s)\n", shell_ms, rows / (shell_ms / 1000));
  std::printf("  netdesk / sqlite3: %.2f\n", netdesk_ms / shell_ms);
  std::printf("  import without its history step %8.1f ms: the history adds %.1f %%\n", history.without_ms,
              100 * history.share());
  std::printf("  undo of the import  %8.1f ms\n", undo_ms);
  return 0;
}

int workbook(const std::filesystem::path& dir, int reps) {
  const int nodes = 100000, sections = 100000, consumers = 100000;
  write_network(dir / "town", sections, consumers, nodes);
  netdesk::Database db = netdesk::Database::create(fresh_database(dir, "town.db"));
  netdesk::import_folder(db, dir / "town");
  netdesk::StoredResults r;
  r.summary.converged = true;
  r.summary.input_version = db.input_version();
  r.summary.computed_at = "2026-01-01T00:00:00Z";
  for (int i = 0; i < nodes; ++i) r.nodes.push_back({node_number(i, nodes), 3.0 - i * 1e-5});
  for (int k = 1; k <= sections; ++k)
    r.sections.push_back({k, 0.37 * k, 0.011 * (k % 700), 0.0013 * (k % 97), 31.7 * k, 0.021 + (k % 50) * 1e-4});
  for (int i = 0; i < nodes; i += 1000) r.warnings.push_back({"nodes", node_number(i, nodes), "ниже", "below_min_pressure", 1});
  netdesk::store_results(db, r);
  double ms = median_ms(reps, [&] { netdesk::calc::export_workbook(db, dir / "town.xlsx"); });
  // where the time goes: the sheets read from the database, then written
  std::vector<netdesk::workbook::Sheet> sheets;
  const double read_ms = median_ms(reps, [&] {
    sheets = netdesk::input_sheets(db);
    for (auto& sheet : netdesk::calc::result_sheets(db, *netdesk::load_results(db))) sheets.push_back(std::move(sheet));
  });
  const double write_ms = median_ms(reps, [&] { netdesk::workbook::write(dir / "town.xlsx", sheets); });
  std::printf("bench-netdesk --xlsx: %d nodes, %d sections, %d consumers with results; median of %d runs\n", nodes,
              sections, consumers, reps);
  std::printf("  export --xlsx  %8.1f ms  (%.1f MB)\n", ms,
              static_cast<double>(std::filesystem::file_size(dir / "town.xlsx")) / 1e6);
  std::printf("    the sheets read %8.1f ms, written %8.1f ms\n", read_ms, write_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench-netdesk";
  int reps = 5;
  bool big = false, xlsx = false, import_only = false, no_history = false;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--million") big = true;
    else if (option == "--xlsx") xlsx = true;
    else if (option == "--import-only") import_only = true;
    else if (option == "--no-history") no_history = import_only = true;
    else if (option == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (option == "--reps" && i + 1 < argc) reps = std::max(1, std::stoi(argv[++i]));
  }
  if (big) return million(dir, reps, import_only, no_history);
  if (xlsx) return workbook(dir, reps);
  const int sections = 100000, consumers = 100000;
  write_network(dir / "csv", sections, consumers);
  write_network(dir / "csv-workfiles", 32767, consumers);
  const double rows = kNodes + sections + consumers + 8 + 2 + 2 + 1;

  const WithAndWithout history = import_with_and_without(dir, dir / "csv", reps);
  double import_ms = history.with_ms;
  {
    netdesk::Database db = netdesk::Database::create(fresh_database(dir, "big.db"));
    netdesk::import_folder(db, dir / "csv");
  }
  netdesk::Database db = netdesk::Database::open(dir / "big.db");
  double export_ms = median_ms(reps, [&] { netdesk::export_folder(db, dir / "out"); });

  {
    netdesk::Database wf = netdesk::Database::create(fresh_database(dir, "workfiles.db"));
    netdesk::import_folder(wf, dir / "csv-workfiles");
  }
  netdesk::Database wf = netdesk::Database::open(dir / "workfiles.db");
  std::filesystem::create_directories(dir / "work");
  double workfiles_ms = median_ms(reps, [&] { netdesk::write_workfiles(wf, dir / "work"); });

  const int pages = consumers / 50;
  double first_ms = median_ms(reps * 20, [&] { db.list("consumers", 1, 50); });
  double middle_ms = median_ms(reps * 20, [&] { db.list("consumers", pages / 2, 50); });
  double last_ms = median_ms(reps * 20, [&] { db.list("consumers", pages, 50); });
  double get_ms = median_ms(reps * 20, [&] { db.get("consumers", consumers / 2); });
  int edit = 0;
  double put_ms = median_ms(reps * 40, [&] {
    ++edit;
    db.put_over("consumers", {{"number", std::to_string(1 + edit % consumers)}, {"load_m3_h", std::to_string(edit % 7)}});
  });

  double undo_ms = 0, redo_ms = 0, first_put_ms = 0;
  {
    std::vector<double> undos, redos, first_puts;
    for (int r = 0; r < reps; ++r) {
      netdesk::Database h = netdesk::Database::create(fresh_database(dir, "history.db"));
      netdesk::import_folder(h, dir / "csv");
      undos.push_back(median_ms(1, [&] { netdesk::history::undo(h); }));
      redos.push_back(median_ms(1, [&] { netdesk::history::redo(h); }));
      netdesk::Database p = netdesk::Database::create(fresh_database(dir, "first-put.db"));
      netdesk::import_folder(p, dir / "csv");
      first_puts.push_back(median_ms(1, [&] { p.put_over("consumers", {{"number", "1"}, {"load_m3_h", "2"}}); }));
    }
    for (auto* times : {&undos, &redos, &first_puts}) std::sort(times->begin(), times->end());
    undo_ms = undos[undos.size() / 2];
    redo_ms = redos[redos.size() / 2];
    first_put_ms = first_puts[first_puts.size() / 2];
  }

  std::printf("bench-netdesk: %d nodes, %d sections, %d consumers; median of %d runs\n", kNodes, sections, consumers, reps);
  std::printf("  import     %8.1f ms  (%.0f rows/s)\n", import_ms, rows / (import_ms / 1000));
  std::printf("  import without its history step %8.1f ms: the history adds %.1f %%\n", history.without_ms,
              100 * history.share());
  std::printf("  export     %8.1f ms\n", export_ms);
  std::printf("  undo       %8.1f ms  (the import)\n  redo       %8.1f ms\n", undo_ms, redo_ms);
  std::printf("  workfiles  %8.1f ms  (%d nodes, 32767 sections)\n", workfiles_ms, kNodes);
  std::printf("  list page 1 / %d / %d of 50 consumers: %.2f / %.2f / %.2f ms; get %.3f ms\n", pages / 2, pages,
              first_ms, middle_ms, last_ms, get_ms);
  std::printf("  put one record: %.3f ms; the first after the import: %.1f ms\n", put_ms, first_put_ms);
  return 0;
}
