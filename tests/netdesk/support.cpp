/*
 * Builds test data for the netdesk tests and drives programs and databases from outside. A
 * generated network goes to a folder as CSV text, ready for import, while a snapshot takes the
 * opposite path, exporting a database and joining the files into one string. Programs run as child
 * processes whose output is captured in scratch files, and raw SQL goes through a separate SQLite
 * handle.
 */
#include "support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "netdesk/core/interchange.hpp"

extern char** environ;

namespace ndtest {

std::filesystem::path sample_csv() { return testkit::source_dir() / "examples" / "sample" / "csv"; }

// One generator feeds both passes, nodes first and then sections and consumers, so adding,
// removing or reordering a draw changes the rest of the network for the same seed.
void write_city(const std::filesystem::path& folder, int nodes, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::filesystem::create_directories(folder);
  std::ofstream general(folder / "general.csv", std::ios::binary);
  // The name holds doubled quotes and a comma, so an import has to undo CSV quoting to get Город
  // "N", сеть.
  general << "name,category,min_pressure_kpa\r\n\"Город \"\"N\"\", сеть\",low,2\r\n";
  std::ofstream pipes(folder / "pipes.csv", std::ios::binary);
  pipes << "type,name,outer_mm,wall_mm,roughness_mm\r\n";
  const double outer[] = {32, 57, 89, 108, 159, 219, 325, 426};
  for (int t = 0; t < 8; ++t) pipes << t + 1 << ",труба " << outer[t] << "," << outer[t] << ",3.5,0.1\r\n";
  std::ofstream districts(folder / "districts.csv", std::ios::binary);
  districts << "number,name\r\n1,Центр\r\n2,Север\r\n3,Юг\r\n";

  // Grid cells: 20 m in the centre growing to 200 m at the edge, jittered.
  std::ofstream node_file(folder / "nodes.csv", std::ios::binary);
  node_file << "name,number,y,x\r\n";  // columns in another order than the export's
  std::ofstream section_file(folder / "sections.csv", std::ios::binary);
  section_file << "number,node1,node2,length_m,pipe_type,district\r\n";
  std::ofstream consumer_file(folder / "consumers.csv", std::ios::binary);
  consumer_file << "node,load_m3_h,name\r\n";
  int side = static_cast<int>(std::ceil(std::sqrt(nodes)));
  std::vector<std::pair<int, int>> xy;
  int sections = 0;
  // The added 1.5 keeps the length above zero between coincident nodes. Numbers are the index less
  // 999, so they run from -999 through 0 into positives.
  auto section = [&](int a, int b, int type) {
    double length = std::hypot(xy[a].first - xy[b].first, xy[a].second - xy[b].second) + 1.5;
    // By the first node's y: 8000 to 16000 gives district 1, above that 2, below it 3. Each
    // seventh section leaves the field empty.
    int district = 1 + (xy[a].second > 16000) + (xy[a].second < 8000) * 2;
    ++sections;
    section_file << sections << "," << a - 999 << "," << b - 999 << "," << length << "," << type << ","
                 << (sections % 7 ? std::to_string(district) : "") << "\r\n";
  };
  for (int n = 0; n < nodes; ++n) {
    int gx = n % side, gy = n / side;
    auto axis = [&](int g) {
      double t = (g - side / 2.0) / (side / 2.0);  // -1..1
      // Squaring t with its sign kept packs the lines near 12000 and spreads them outwards: t =
      // 0.1 lands 110 from the centre, t = 1 lands 11000, each with up to 7.5 of jitter.
      return 12000 + t * std::abs(t) * 11000 + (unit(random) - 0.5) * 15;
    };
    int x = static_cast<int>(axis(gx)), y = static_cast<int>(axis(gy));
    // Both jitter draws are already made here, so the copied position does not shift the random
    // sequence.
    if (n % 97 == 5 && n > 0) std::tie(x, y) = xy[static_cast<std::size_t>(n - 1)];  // coincident nodes
    xy.emplace_back(x, y);
    node_file << (n % 3 ? "\"ул. " + std::to_string(gy) + ", " + std::to_string(gx) + "\"" : "") << "," << n - 999
              << "," << y << "," << x << "\r\n";
  }
  for (int n = 0; n < nodes; ++n) {
    int gx = n % side;
    bool main_street = (n / side) % 8 == 0;
    // A main street skips the draw through short-circuiting. Types count from 1 in the pipes
    // table: 7 is the 325 mm pipe, 3 the 89 mm one.
    if (gx > 0 && (main_street || unit(random) < 0.8)) section(n - 1, n, main_street ? 7 : 3);
    if (n >= side && (gx % 8 == 0 || unit(random) < 0.45)) section(n - side, n, gx % 8 == 0 ? 6 : 2);
    if (n % 53 == 7 && gx > 0) section(n - 1, n, 1);  // a parallel pipe
    if (unit(random) < 0.6) consumer_file << n - 999 << "," << std::round(unit(random) * 400) / 10 << ",\r\n";
  }
  std::ofstream sources(folder / "sources.csv", std::ios::binary);
  // The middle of the grid: 100 nodes give side 10, index 55 and node number -944.
  sources << "node,pressure_kpa,name\r\n" << side / 2 * side + side / 2 - 999 << ",3.5,ГРП центральный\r\n";
  if (nodes > 100) sources << nodes - 1 - 999 << ",3,ГРП-2\r\n";
}

// Only returns the statements, for the caller to run in order. Indexes go first because SQLite
// refuses to drop a column that an index uses.
const std::vector<std::string>& results_before_version_5() {
  static const std::vector<std::string> sql = [] {
    std::vector<std::string> all;
    for (const char* index : {"node_results_pressure", "node_results_load", "section_results_flow", "section_results_velocity",
                              "section_results_dp", "section_results_reynolds", "section_results_lambda",
                              "section_results_p1", "section_results_p2", "section_results_boundary"})
      all.push_back(std::string("DROP INDEX ") + index);
    for (const char* column : {"node_results DROP COLUMN load_m3_h", "section_results DROP COLUMN p1_kpa",
                               "section_results DROP COLUMN p2_kpa"})
      all.push_back(std::string("ALTER TABLE ") + column);
    return all;
  }();
  return sql;
}

std::string snapshot(const netdesk::Database& db) {
  testkit::ScratchDir dir;
  std::string all;
  for (const std::string& file : netdesk::export_folder(db, dir.path())) all += file + "\n" + dir.read(file);
  return all;
}

std::string snapshot(const std::filesystem::path& file) { return snapshot(netdesk::Database::open(file)); }

Run netdesk(const std::vector<std::string>& args, const std::filesystem::path& dir,
            const std::vector<std::string>& env) {
  return run_program(NETDESK_BIN, args, dir, env);
}

// Blocks until the child ends. Output goes to files, so a child that prints a lot cannot stall on
// a full pipe.
Run run_program(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
                const std::vector<std::string>& env) {
  testkit::ScratchDir capture;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers borrow from argv_text, which must not grow or change from here until the spawn.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The caller's entries precede the inherited ones, so a lookup that takes the first match finds
  // the caller's value.
  std::vector<std::string> env_text(env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string out = (capture / "out").string(), err = (capture / "err").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added, before the program is loaded, so a relative program path is
  // resolved from dir.
  posix_spawn_file_actions_addchdir_np(&actions, std::filesystem::absolute(dir).c_str());
  pid_t pid = 0;
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Shell convention: exit 4 gives 4, death by signal 9 gives 137. A failed spawn leaves -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = capture.read("out");
  run.err = capture.read("err");
  return run;
}

// Without the create flag a missing file fails the test instead of becoming an empty database.
// Locks are waited on for up to 5 seconds.
RawConnection::RawConnection(const std::filesystem::path& file) {
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << file;
  sqlite3_busy_timeout(db_, 5000);
}

RawConnection::~RawConnection() { sqlite3_close(db_); }

// Stops at the first failing statement and discards rows. A BEGIN without COMMIT leaves the
// transaction open for later calls.
bool RawConnection::exec(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  // SQLite allocated the message, so SQLite must free it; null is accepted.
  sqlite3_free(error);
  return rc == SQLITE_OK;
}

}  // namespace ndtest
