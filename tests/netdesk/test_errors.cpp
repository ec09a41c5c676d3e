// The core's errors as a user meets them, provoked on real files: what SQLite
// says of a read-only, locked, full, damaged or foreign file comes out in
// Russian naming the file, as a refusal (nothing changed) or as a file that
// cannot serve; a file read whole is refused past its limit.
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"
#include "testkit.hpp"

namespace {

namespace fs = std::filesystem;
using netdesk::Database;

// A file nobody may write: by its mode, and for root (who writes through
// the mode) by the file system's immutable flag, taken off again on the way out.
class ReadOnly {
 public:
  explicit ReadOnly(const fs::path& file) : file_(file) {
    ::chmod(file.c_str(), 0444);
    if (::access(file.c_str(), W_OK) != 0) return;
    flag(true);
  }
  ~ReadOnly() {
    flag(false);
    ::chmod(file_.c_str(), 0644);
  }
  bool holds() const {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  }

 private:
  void flag(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (on || (flags & FS_IMMUTABLE_FL))) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  fs::path file_;
};

// Another program's connection to the file, holding it as `sql` leaves it.
std::shared_ptr<sqlite3> other_connection(const fs::path& file, const char* sql) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  std::shared_ptr<sqlite3> other(raw, [](sqlite3* db) { sqlite3_close(db); });
  EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  return other;
}

void overwrite(const fs::path& file, std::streamoff at, const std::string& bytes) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(at);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

netdesk::Fields node(int number) {
  return {{"number", std::to_string(number)}, {"x", "1"}, {"y", "1"}};
}

// Puts new nodes until one is refused (or a good many went in).
void put_nodes(Database& db) {
  for (int n = 1; n <= 20000; ++n) db.put("nodes", node(n), std::nullopt);
}

enum class Thrown { refusal, database_error };

TEST(SqliteErrors, AreSaidInRussianNamingTheFile) {
  const struct {
    const char* what;
    // Readies the database file; what it returns lives while the action runs.
    std::function<std::shared_ptr<void>(const fs::path&)> prepare;
    std::function<void(const fs::path&)> action;
    Thrown thrown;
    std::string said;  // after the file's name
  } cases[] = {
      {"a read-only file, written",
       [](const fs::path& f) {
         auto guard = std::make_shared<ReadOnly>(f);
         return guard->holds() ? guard : nullptr;
       },
       [](const fs::path& f) {
         Database db = Database::open(f);
         db.put("nodes", node(1), std::nullopt);
       },
       Thrown::refusal, " доступна только для чтения"},
      {"locked by another program's write",
       [](const fs::path& f) { return other_connection(f, "BEGIN IMMEDIATE; DELETE FROM nodes;"); },
       [](const fs::path& f) {
         Database db = Database::open(f);
         sqlite3_busy_timeout(netdesk::sql::connection(db), 0);  // not netdesk's 30 s
         db.put("nodes", node(1), std::nullopt);
       },
       Thrown::refusal, " занята: другая программа держит её слишком долго; ничего не изменено"},
      {"full (no page more allowed)", [](const fs::path&) { return std::shared_ptr<void>(); },
       [](const fs::path& f) {
         Database db = Database::open(f);
         sqlite3_exec(netdesk::sql::connection(db), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
         put_nodes(db);
       },
       Thrown::refusal, ": ничего не записано, база осталась прежней; освободите место на диске"},
      {"its header's page size damaged",
       [](const fs::path& f) {
         overwrite(f, 16, std::string("\x00\x03", 2));
         return std::shared_ptr<void>();
       },
       [](const fs::path& f) { Database::open(f); }, Thrown::database_error,
       " не является базой данных сети (netdesk): это не файл SQLite или он повреждён"},
      {"its pages damaged",
       [](const fs::path& f) {
         overwrite(f, 4096, std::string(static_cast<std::size_t>(fs::file_size(f)) - 4096, 'Z'));
         return std::shared_ptr<void>();
       },
       [](const fs::path& f) { Database::open(f).get("nodes", 1); }, Thrown::database_error,
       " повреждён; восстановите его из резервной копии"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir dir;
    const fs::path file = dir / "net.db";
    {
      Database db = Database::create(file);
      for (int n = 1; n <= 50; ++n) db.put("nodes", node(n + 100), std::nullopt);
    }
    const std::shared_ptr<void> held = c.prepare(file);
    if (std::string(c.what).starts_with("a read-only") && !held) {
      ADD_FAILURE() << "the file could not be made read-only here";
      continue;
    }
    try {
      c.action(file);
      ADD_FAILURE() << "not refused";
    } catch (const netdesk::Refusal& refusal) {
      EXPECT_EQ(c.thrown, Thrown::refusal) << refusal.what();
      EXPECT_NE(std::string(refusal.what()).find(file.string() + c.said), std::string::npos) << refusal.what();
    } catch (const netdesk::DatabaseError& error) {
      EXPECT_EQ(c.thrown, Thrown::database_error) << error.what();
      EXPECT_NE(std::string(error.what()).find(file.string() + c.said), std::string::npos) << error.what();
    } catch (const std::exception& other) {
      ADD_FAILURE() << "left as SQLite says it: " << other.what();
    }
  }
}

// A file read whole: up to its limit as it is, past it refused with the
// file and the limit named; a device that never ends is refused too.
TEST(FileRead, RefusesPastItsLimit) {
  testkit::ScratchDir dir;
  dir.write("table.csv", std::string(1000, 'a'));
  const struct {
    fs::path file;
    std::uintmax_t limit;
    std::string refusal;  // empty: read
  } cases[] = {
      {dir / "table.csv", 1000, ""},
      {dir / "table.csv", 999, "Файл " + (dir / "table.csv").string() + " не прочитан: он больше 999 байт"},
      {dir / "table.csv", netdesk::files::kReadLimit, ""},
      {"/dev/zero", std::uintmax_t{1} << 20, "Файл /dev/zero не прочитан: он больше 1 МиБ — наибольшего размера"},
      {"/dev/zero", netdesk::files::kReadLimit, "Файл /dev/zero не прочитан: он больше 64 МиБ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string() + " " + std::to_string(c.limit));
    try {
      const std::string bytes = netdesk::files::read(c.file, c.limit);
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(bytes, std::string(1000, 'a'));
    } catch (const netdesk::Refusal& refusal) {
      EXPECT_NE(c.refusal, "");
      EXPECT_NE(std::string(refusal.what()).find(c.refusal), std::string::npos) << refusal.what();
    }
  }
}

}  // namespace
