// What the netdesk tests share: databases in scratch directories, a CSV
// network of any size with the irregularities of real ones, the whole
// content of a database to compare before and after, and runs of bin/netdesk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "netdesk/core/database.hpp"
#include "testkit.hpp"

namespace ndtest {

std::filesystem::path sample_csv();

// A street network of about `nodes` nodes: a dense old centre and sparse
// outskirts on a jittered grid, mains and loops, service lines to consumers,
// coincident nodes and parallel pipes, several districts. Deterministic for
// a seed. Writes the seven CSV files into `folder`.
void write_city(const std::filesystem::path& folder, int nodes, unsigned seed);

// Every table's export, one text: equal snapshots mean equal data.
std::string snapshot(const netdesk::Database& db);
std::string snapshot(const std::filesystem::path& file);

// A second connection of its own to a database file, as a user's script
// or another program would hold: SQL written around netdesk.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& file);
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection();
  sqlite3* get() const { return db_; }
  // Runs the statements; false (and a test failure) when SQLite refuses them.
  bool exec(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

// The SQL that takes a database of today's schema back to what a file of
// schema version 4 or older holds of the results' tables (no stored loads
// and end pressures, none of their indexes): for the tests that fake an
// older file from a new one.
const std::vector<std::string>& results_before_version_5();

struct Run {
  int code = -1;
  std::string out, err;
};
// A built program with the arguments, in `dir`; `env` entries "NAME=value" added.
Run run_program(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& dir = ".", const std::vector<std::string>& env = {});
// bin/netdesk.
Run netdesk(const std::vector<std::string>& args, const std::filesystem::path& dir = ".",
            const std::vector<std::string>& env = {});

// A scratch folder holding net.db, made by bin/netdesk from the sample's CSV
// folder: the start of the tests that run the commands as users run them.
class SampleDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(netdesk({"init", db()}).code, 0);
    ASSERT_EQ(netdesk({"import", db(), sample_csv().string()}).code, 0);
  }
  std::string db() const { return (dir / "net.db").string(); }
  testkit::ScratchDir dir;
};

}  // namespace ndtest
