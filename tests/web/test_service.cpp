// The service screen's backup, and two servers on one database.
#include <sqlite3.h>

#include <fstream>

#include "webkit.hpp"

namespace {

using webkit::Browser;
using webkit::LiveServer;
using webkit::WebTest;

class Service : public WebTest {};

TEST_F(Service, TheBackupIsAWholeDatabaseAndLeavesNoFileBehind) {
  auto result = browser->get("/service/backup");
  ASSERT_EQ(result->status, 200);
  EXPECT_NE(result->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
  ASSERT_EQ(result->body.substr(0, 16), std::string("SQLite format 3\0", 16));
  auto copy = dir / "copy.sqlite";
  { std::ofstream(copy, std::ios::binary) << result->body; }
  auto db = netdesk::Database::open(copy);
  EXPECT_EQ(db.list("nodes", 1, 1).total, static_cast<std::int64_t>(open().list("nodes", 1, 1).total));
  EXPECT_EQ(db.get("nodes", nodes[9])->fields, open().get("nodes", nodes[9])->fields);
  EXPECT_TRUE(std::filesystem::is_empty(live->server().work_dir()));
}

TEST_F(Service, TwoServersOnOneDatabaseSeeEachOthersWrites) {
  netdesk::web::Options options;
  options.database = db_file;
  options.log_requests = false;
  LiveServer second(options);
  Browser other(second.port());
  long long n = nodes[11];
  auto page = other.get("/table/nodes?record=" + std::to_string(n));
  auto record = open().get("nodes", n);
  httplib::Params form{{"write", "1"}, {"version", std::to_string(record->version)}, {"original", std::to_string(n)}};
  for (const auto& [k, v] : record->fields) form.emplace(k, k == "y" ? "4321" : v);
  ASSERT_EQ(other.post("/table/nodes", form)->status, 303);
  auto seen = browser->get("/table/nodes?record=" + std::to_string(n));
  EXPECT_EQ(webkit::input_value(seen->body, "y"), "4321");
}

}  // namespace
