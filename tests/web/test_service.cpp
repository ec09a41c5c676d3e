// The service screen's backup, and two servers on one database.
#include <sqlite3.h>

#include <unistd.h>

#include <fstream>

#include "netdesk/web/scratch.hpp"
#include "webkit.hpp"

namespace {

using webkit::Browser;
using webkit::LiveServer;
using webkit::WebTest;

// Needs nothing beyond WebTest's own setup: a filled database, a running server and a browser
// pointed at it.
class Service : public WebTest {};

// The download must open as a database of its own and agree with the live one in the node total
// and in one node's fields. The work folder must be empty again once the answer is in.
TEST_F(Service, TheBackupIsAWholeDatabaseAndLeavesNoFileBehind) {
  auto result = browser->get("/service/backup");
  ASSERT_EQ(result->status, 200);
  EXPECT_NE(result->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
  // The length is given because the 16-byte header ends in a NUL, at which a plain C-string
  // constructor would stop after 15 characters.
  ASSERT_EQ(result->body.substr(0, 16), std::string("SQLite format 3\0", 16));
  auto copy = dir / "copy.sqlite";
  { std::ofstream(copy, std::ios::binary) << result->body; }
  auto db = netdesk::Database::open(copy);
  EXPECT_EQ(db.list("nodes", 1, 1).total, static_cast<std::int64_t>(open().list("nodes", 1, 1).total));
  EXPECT_EQ(db.get("nodes", nodes[9])->fields, open().get("nodes", nodes[9])->fields);
  EXPECT_TRUE(std::filesystem::is_empty(live->server().work_dir()));
}

TEST_F(Service, AnImportWithABadRowChangesNothingAndNamesTheRow) {
  // The browser takes its cookies and CSRF token from a page it has read, and the uploads below
  // send them, so a page comes first.
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto before = open().list("districts", 1, 100).records;
  // The file sent twice comes under names that differ only in case, so the check for duplicates
  // must not depend on case.
  const struct {
    const char* what;
    httplib::MultipartFormDataItems files;
    int status;
    const char* says;
  } cases[] = {
      {"a bad row", {{"files", "number,name\n1,Север\nдва,Юг\n", "districts.csv", "text/csv"}}, 422, "districts.csv:3:"},
      {"a file of no table", {{"files", "a,b\n1,2\n", "streets.csv", "text/csv"}}, 422, "streets.csv"},
      {"a name with a path", {{"files", "number,name\n1,Север\n", "../../districts.csv.bak", "text/csv"}}, 422, "districts.csv.bak"},
      {"one file twice", {{"files", "number,name\n1,A\n", "districts.csv", "text/csv"}, {"files", "number,name\n2,B\n", "DISTRICTS.CSV", "text/csv"}}, 422, "дважды"},
      {"no file", {}, 422, "не выбрано"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = browser->upload("/service/import", c.files);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    auto after = open().list("districts", 1, 100).records;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].fields, before[i].fields);
  }
  EXPECT_TRUE(std::filesystem::is_empty(live->server().work_dir())) << "an upload's folder was left behind";
}

TEST_F(Service, AGoodImportReplacesItsTableAndExportGivesItBack) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  // Only the name with a comma in it is quoted, and the lines end CR LF. The export is compared
  // with this text byte for byte, so another valid spelling of the same rows would fail.
  const std::string csv = "number,name\r\n1,Север\r\n2,\"Юг, заречье\"\r\n3,Запад\r\n";  // as the core writes it
  auto result = browser->upload("/service/import", {{"files", csv, "Districts.csv", "text/csv"}});
  ASSERT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(open().list("districts", 1, 100).total, 3);
  EXPECT_EQ(open().get("districts", 2)->fields.at("name"), "Юг, заречье");
  auto exported = browser->get("/service/export/districts.csv");
  ASSERT_EQ(exported->status, 200);
  EXPECT_EQ(exported->body, csv);
  EXPECT_EQ(browser->get("/service/export/streets.csv")->status, 404);
}

// A user copies the database file alone while the server runs: it holds
// every edit of the screens, also one made while another program read an
// older state of the file (the server's checkpoint when its requests end).
TEST_F(Service, TheDatabaseFileAloneHoldsTheScreensEdits) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  sqlite3* reader = nullptr;
  // Opened read-only, so this connection can't itself move the edits into the main file when it
  // closes.
  ASSERT_EQ(sqlite3_open_v2(db_file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // BEGIN alone takes no lock in SQLite; the SELECT starts the read and fixes the state this
  // reader sees until its COMMIT.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM districts", nullptr, nullptr, nullptr), SQLITE_OK);
  auto result = browser->upload("/service/import", {{"files", "number,name\r\n1,Заречье\r\n2,Юг\r\n3,Запад\r\n", "districts.csv", "text/csv"}});
  ASSERT_EQ(result->status, 200) << result->body;
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  // The reader held back the checkpoint after the upload. Now that it is gone, the end of one more
  // request gives the server another chance to bring the edit into the main file.
  ASSERT_EQ(browser->get("/table/districts")->status, 200);
  // Only the main file is copied, without the write-ahead log beside it, so an edit still waiting
  // in the log would be missing from the copy.
  std::filesystem::copy_file(db_file, dir / "copy.db");
  EXPECT_EQ(netdesk::Database::open(dir / "copy.db").get("districts", 1)->fields.at("name"), "Заречье");
}

// Reads the file as raw bytes, so CR LF survives. A file that can't be opened gives an empty
// string, not an error.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Service, TheWorkFilesAreWrittenIntoTheWorkFolderAndServedFromIt) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto result = browser->post("/service/workfiles", {{"workfiles", "1"}});
  ASSERT_EQ(result->status, 200) << result->body;
  auto wk1 = browser->get("/service/file/workfiles/TALVO.WK1");
  ASSERT_EQ(wk1->status, 200);
  EXPECT_EQ(wk1->body, slurp(live->server().work_dir() / "workfiles" / "TALVO.WK1"));
  // The node count in bytes 0-4, lines ended CR LF.
  EXPECT_EQ(std::stoi(wk1->body.substr(0, 5)), static_cast<int>(open().list("nodes", 1, 1).total));
  EXPECT_NE(wk1->body.find("\r\n"), std::string::npos);
  EXPECT_EQ(browser->get("/service/file/workfiles/TALVO.WK2")->status, 200);
  EXPECT_EQ(browser->get("/service/file/workfiles/trub.wrk")->status, 200);
}

TEST_F(Service, AMigrationIsRefusedIntoAFilledDatabaseAndFromOutsideTheWorkFolder) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto before = open().list("nodes", 1, 1).total;
  // The database is filled in each case, so the 403 and 404 also show that a bad folder gets its
  // own answer and not the 422 of a filled database. An item with a file name is an uploaded file;
  // one without is a plain field such as dir.
  const struct {
    const char* what;
    httplib::MultipartFormDataItems items;
    int status;
  } cases[] = {
      {"into a filled database", {{"TALVO.WK1", slurp(std::filesystem::path(TALVO_SOURCE_DIR) / "examples/sample/TALVO.WK1"), "TALVO.WK1", ""},
                                  {"TALVO.WK2", slurp(std::filesystem::path(TALVO_SOURCE_DIR) / "examples/sample/TALVO.WK2"), "TALVO.WK2", ""}}, 422},
      {"a folder above the work folder", {{"dir", "../", "", ""}}, 403},
      {"an absolute folder", {{"dir", "/etc", "", ""}}, 403},
      {"a folder that is not there", {{"dir", "nowhere", "", ""}}, 404},
      {"nothing chosen", {}, 422},
  };
  for (const auto& c : cases) {
    auto result = browser->upload("/service/migrate", c.items);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what << "\n" << result->body;
    EXPECT_EQ(open().list("nodes", 1, 1).total, before) << c.what;
  }
}

// With no network to build, SetUp leaves the tables empty and nodes without entries. Migration
// needs this, as a filled database is refused with 422.
class EmptyDatabase : public WebTest {
 protected:
  int network_size() const override { return 0; }
};

TEST_F(EmptyDatabase, AWorkingDirectoryUploadedIsMigrated) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto sample = std::filesystem::path(TALVO_SOURCE_DIR) / "examples" / "sample";
  httplib::MultipartFormDataItems items;
  for (const char* name : {"TALVO.WK1", "TALVO.WK2", "trub.wrk", "razbor.txt"}) items.push_back({name, slurp(sample / name), name, ""});
  auto result = browser->upload("/service/migrate", items);
  ASSERT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(open().list("nodes", 1, 1).total, 61);
  EXPECT_GT(open().list("sections", 1, 1).total, 0);
  EXPECT_NE(result->body.find("проверить"), std::string::npos) << "lengths from the drawing are listed to be checked";
}

// The work files written from the screen never go through a symlink planted
// beside them in the work folder: the file outside stays as it was.
TEST_F(Service, TheWorkFilesScreenFollowsNoSymlink) {
  const std::filesystem::path outside = dir / "outside", folder = live->server().work_dir() / "workfiles";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(folder);
  for (const char* name : {"TALVO.WK1", "TALVO.WK2", "trub.wrk"}) {
    std::ofstream(outside / name, std::ios::binary) << "outside";
    // The links stand at names such as TALVO.WK1.netdesk-new, not at the final names. A writer
    // that opened such a name and followed the link would overwrite the file outside.
    std::filesystem::create_symlink(outside / name, folder / (std::string(name) + ".netdesk-new"));
  }
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto result = browser->post("/service/workfiles", {{"workfiles", "1"}});
  ASSERT_EQ(result->status, 200) << result->body;
  for (const char* name : {"TALVO.WK1", "TALVO.WK2", "trub.wrk"}) {
    EXPECT_EQ(slurp(outside / name), "outside") << name;
    // symlink_status looks at the entry itself, so a link left under the final name fails here
    // even if it points to a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / name))) << name;
  }
}

// TALVO.WK2 really lies in the folder, while TALVO.WK1 is a link leading out of it. The refusal
// must leave the database empty, so that the second try, with both files real, is accepted and
// gives the sample's 61 nodes.
TEST_F(EmptyDatabase, AMigrationRefusesAWorkFileThatLeadsOutOfTheWorkFolder) {
  const auto sample = std::filesystem::path(TALVO_SOURCE_DIR) / "examples" / "sample";
  const std::filesystem::path outside = dir / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::copy_file(sample / "TALVO.WK1", outside / "TALVO.WK1");
  const std::filesystem::path folder = live->server().work_dir() / "old";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(sample / "TALVO.WK2", folder / "TALVO.WK2");
  std::filesystem::create_symlink(outside / "TALVO.WK1", folder / "TALVO.WK1");
  ASSERT_EQ(browser->get("/service")->status, 200);
  auto result = browser->upload("/service/migrate", {{"dir", "old", "", ""}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 422) << result->body;
  EXPECT_NE(result->body.find("TALVO.WK1 папки old — ссылка за пределы рабочей папки сервера"), std::string::npos)
      << result->body;
  EXPECT_EQ(open().list("nodes", 1, 1).total, 0);
  // The same folder with the file itself in it is taken.
  std::filesystem::remove(folder / "TALVO.WK1");
  // remove took away the link and left its target alone. Without it copy_file would fail on a name
  // already taken.
  std::filesystem::copy_file(sample / "TALVO.WK1", folder / "TALVO.WK1");
  result = browser->upload("/service/migrate", {{"dir", "old", "", ""}});
  ASSERT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(open().list("nodes", 1, 1).total, 61);
}

TEST_F(Service, TwoServersOnOneDatabaseSeeEachOthersWrites) {
  netdesk::web::Options options;
  options.database = db_file;
  options.log_requests = false;
  LiveServer second(options);
  Browser other(second.port());
  long long n = nodes[11];
  // The page is read for the token and cookies that the post needs; its content is not looked at.
  auto page = other.get("/table/nodes?record=" + std::to_string(n));
  auto record = open().get("nodes", n);
  httplib::Params form{{"write", "1"}, {"version", std::to_string(record->version)}, {"original", std::to_string(n)}};
  for (const auto& [k, v] : record->fields) form.emplace(k, k == "y" ? "4321" : v);
  ASSERT_EQ(other.post("/table/nodes", form)->status, 303);
  // The first server must answer with what the second one wrote, not with anything it held from
  // before.
  auto seen = browser->get("/table/nodes?record=" + std::to_string(n));
  EXPECT_EQ(webkit::input_value(seen->body, "y"), "4321");
}

}  // namespace

namespace {

// A stop that comes at once after the start must not leave the server
// blocked in its accept loop (the library's stop does nothing before it).
TEST(Lifetime, AServerStoppedRightAfterItStartsStops) {
  auto dir = std::filesystem::temp_directory_path() / ("netdesk-web-life-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { netdesk::Database::create(dir / "n.sqlite"); }
  netdesk::web::Options options;
  options.database = dir / "n.sqlite";
  options.log_requests = false;
  // Each round starts the server's thread and at once destroys the server, so stop may come before
  // run has begun; a lost stop would hang in the destructor's join. The race depends on timing,
  // hence 50 rounds.
  for (int i = 0; i < 50; ++i) {
    LiveServer live(options);
  }
  std::filesystem::remove_all(dir);
}

// A server killed in the middle of an upload leaves its folder in the work
// folder: the next start removes such folders once they are an hour old,
// and nothing else: not another server's folder of a moment ago, not the
// runs the user keeps, not a name that only looks like ours, and nothing a
// symbolic link inside or in place of such a folder points to.
TEST_F(WebTest, AStartRemovesWhatAKilledServerLeftAndNothingElse) {
  namespace fs = std::filesystem;
  fs::path work = dir / "work";
  fs::path outside = dir / "outside";
  fs::create_directories(outside / "kept");
  { std::ofstream(outside / "kept" / "data.csv") << "keep me"; }
  const std::string old = "20200101-000000", now = netdesk::web::utc_timestamp();
  enum Kind { folder, file, link };
  // A name to be removed is one of four prefixes, an old timestamp and eight lowercase hex digits,
  // on a real folder. Each kept case breaks this in its own way: a fresh time, another prefix with
  // a shorter tail, capitals, something added after or before, a plain file, a link.
  const struct {
    std::string name;
    Kind kind;
    bool removed;
  } cases[] = {
      {"import-" + old + "-0123abcd", folder, true},
      {"export-" + old + "-89abcdef", folder, true},
      {"backup-" + old + "-00000000", folder, true},
      {"migrate-" + old + "-ffffffff", folder, true},
      {"import-" + now + "-0123abcd", folder, false},  // another server's, in use
      {"run-" + old + "-0123ab", folder, false},        // a run is kept for the user
      {"import-" + old + "-0123ABCD", folder, false},
      {"import-" + old + "-0123abcd.bak", folder, false},
      {"my-import-" + old + "-0123abcd", folder, false},
      {"export-" + old + "-11111111", file, false},
      {"import-" + old + "-22222222", link, false},
  };
  for (const auto& c : cases) {
    fs::path at = work / c.name;
    if (c.kind == folder) {
      // The first cases are folders, so this also makes the work folder if it isn't there yet; the
      // file and link cases need it.
      fs::create_directories(at / "deep" / "er");
      { std::ofstream(at / "nodes.csv") << "number,x,y,name\r\n"; }
      fs::create_symlink(outside / "kept", at / "deep" / "link");
      fs::create_symlink(outside / "kept" / "data.csv", at / "file-link");
    } else if (c.kind == file) {
      std::ofstream(at) << "a user's file";
    } else {
      fs::create_directory_symlink(outside, at);
    }
  }
  netdesk::web::Options options;
  options.database = db_file;
  options.work_dir = work;
  options.log_requests = false;
  // The checks come right after the constructor, so the old folders must be gone once the server
  // is built and bound, without waiting for run on its own thread.
  LiveServer started(options);
  for (const auto& c : cases) {
    // symlink_status doesn't follow the link case; plain exists on the path would report on the
    // folder it points to.
    EXPECT_EQ(!fs::exists(fs::symlink_status(work / c.name)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(outside / "kept" / "data.csv"));
  std::ifstream kept(outside / "kept" / "data.csv");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep me");
}

}  // namespace
