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
//   undo, redo  of the import into the empty database (its 210,000 rows
//               deleted, then written again from the history)
//   put         one consumer's load written (a screen's edit: one write
//               transaction, its checkpoint included), while another
//               connection holds the file open as a server's would
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/history.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/workfiles.hpp"

namespace {

constexpr int kNodes = 10999;

int node_number(int i) { return i < 9999 ? i + 1 : i == 9999 ? 0 : -(i - 9999); }

// A street grid 105 nodes wide; the sections run to the east and north
// neighbours, then again as parallel lines, until there are `sections`.
void write_network(const std::filesystem::path& dir, int sections, int consumers) {
  std::filesystem::create_directories(dir);
  constexpr int kWidth = 105;
  std::ofstream(dir / "general.csv") << "name,category\r\nБенчмарк,low\r\n";
  std::ofstream pipes(dir / "pipes.csv");
  pipes << "type,name,outer_mm,wall_mm,roughness_mm\r\n";
  for (int t = 1; t <= 8; ++t) pipes << t << ",Ст " << 30 * t + 27 << "," << 30 * t + 27 << ",3.5,0.1\r\n";
  std::ofstream(dir / "districts.csv") << "number,name\r\n1,Центр\r\n2,Окраина\r\n";
  std::ofstream nodes(dir / "nodes.csv");
  nodes << "number,x,y,name\r\n";
  for (int i = 0; i < kNodes; ++i)
    nodes << node_number(i) << "," << (i % kWidth) * 150 << "," << (i / kWidth) * 150 << ",ул. Длинная " << i << "\r\n";
  std::ofstream lines(dir / "sections.csv");
  lines << "number,node1,node2,length_m,pipe_type,district\r\n";
  int written = 0;
  for (int round = 0; written < sections; ++round)
    for (int i = 0; i < kNodes && written < sections; ++i) {
      int j = round % 2 == 0 ? i + 1 : i + kWidth;
      if (j >= kNodes || (round % 2 == 0 && j % kWidth == 0)) continue;
      ++written;
      lines << written << "," << node_number(i) << "," << node_number(j) << "," << 150 + round * 0.5 << ","
            << 1 + written % 8 << "," << 1 + (i > kNodes / 2) << "\r\n";
    }
  std::ofstream users(dir / "consumers.csv");
  users << "number,node,load_m3_h,name\r\n";
  for (int c = 1; c <= consumers; ++c)
    users << c << "," << node_number((c * 7919) % kNodes) << "," << (c % 40) / 10.0 + 0.5 << ",дом " << c << "\r\n";
  std::ofstream(dir / "sources.csv") << "node,pressure_kpa,name\r\n1,3,ГРП-1\r\n" << node_number(kNodes - 1) << ",3,ГРП-2\r\n";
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

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench-netdesk";
  int reps = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--dir") dir = argv[i + 1];
    else if (option == "--reps") reps = std::max(1, std::stoi(argv[i + 1]));
  }
  const int sections = 100000, consumers = 100000;
  write_network(dir / "csv", sections, consumers);
  write_network(dir / "csv-workfiles", 32767, consumers);
  const double rows = kNodes + sections + consumers + 8 + 2 + 2 + 1;

  double import_ms = median_ms(reps, [&] {
    netdesk::Database db = netdesk::Database::create(fresh_database(dir, "big.db"));
    netdesk::import_folder(db, dir / "csv");
  });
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

  double undo_ms = 0, redo_ms = 0;
  {
    std::vector<double> undos, redos;
    for (int r = 0; r < reps; ++r) {
      netdesk::Database h = netdesk::Database::create(fresh_database(dir, "history.db"));
      netdesk::import_folder(h, dir / "csv");
      undos.push_back(median_ms(1, [&] { netdesk::history::undo(h); }));
      redos.push_back(median_ms(1, [&] { netdesk::history::redo(h); }));
    }
    std::sort(undos.begin(), undos.end());
    std::sort(redos.begin(), redos.end());
    undo_ms = undos[undos.size() / 2];
    redo_ms = redos[redos.size() / 2];
  }

  std::printf("bench-netdesk: %d nodes, %d sections, %d consumers; median of %d runs\n", kNodes, sections, consumers, reps);
  std::printf("  import     %8.1f ms  (%.0f rows/s)\n", import_ms, rows / (import_ms / 1000));
  std::printf("  export     %8.1f ms\n", export_ms);
  std::printf("  undo       %8.1f ms  (the import)\n  redo       %8.1f ms\n", undo_ms, redo_ms);
  std::printf("  workfiles  %8.1f ms  (%d nodes, 32767 sections)\n", workfiles_ms, kNodes);
  std::printf("  list page 1 / %d / %d of 50 consumers: %.2f / %.2f / %.2f ms; get %.3f ms\n", pages / 2, pages,
              first_ms, middle_ms, last_ms, get_ms);
  std::printf("  put one record: %.3f ms\n", put_ms);
  return 0;
}
