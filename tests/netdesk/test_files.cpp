// Files under a user's hands, tried with bin/netdesk as users meet them: a
// file that is not a network database is refused and left exactly as it was,
// by every command; a full disk, a read-only file or folder and a damaged
// database are said in Russian, naming the file, with the documented code;
// new files never go through a symlink planted beside them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using ndtest::netdesk;

fs::path sample_workdir() { return ndtest::sample_csv().parent_path(); }

// The bytes and the modification time of a file: what a refusal must not touch.
struct FileState {
  std::string bytes;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileState&) const = default;
};

FileState state_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  return {testkit::read_file(file), std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

void make_foreign(const fs::path& file, const char* journal_mode) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  const std::string sql = std::string("PRAGMA journal_mode = ") + journal_mode +
                          "; CREATE TABLE t(a); INSERT INTO t VALUES (1);";
  ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
}

// Every command that takes a database, with DB standing for it.
const std::vector<std::vector<std::string>>& every_command() {
  static const std::vector<std::vector<std::string>> all = {
      {"check", "DB"},
      {"list", "DB", "nodes"},
      {"get", "DB", "nodes", "1"},
      {"put", "DB", "nodes", "number=1", "x=1", "y=1"},
      {"delete", "DB", "nodes", "1"},
      {"import", "DB", ndtest::sample_csv().string()},
      {"export", "DB", "OUT"},
      {"workfiles", "DB", "OUT"},
      {"migrate", "DB", sample_workdir().string()},
      {"calc", "DB"},
      {"run", "DB", "--dir", "OUT"},
      {"export", "--results", "DB", "OUT"},
      {"serve", "--port", "0", "--quiet", "DB"},
  };
  return all;
}

std::vector<std::string> with(std::vector<std::string> args, const fs::path& db, const fs::path& out) {
  for (std::string& a : args) {
    if (a == "DB") a = db.string();
    if (a == "OUT") a = out.string();
  }
  return args;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += a + " ";
  return text;
}

// A file that is not a network database is refused (exit 3, the file named)
// by every command, and its bytes, its time and its folder stay as they were:
// no WAL switched on, no header written into an empty file, no folder made.
TEST(RefusedFile, EveryCommandLeavesItAsItWas) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string said;  // after the file's name
  } kinds[] = {
      {"a foreign SQLite file", [](const fs::path& f) { make_foreign(f, "DELETE"); },
       " — это база данных SQLite другой программы"},
      {"a foreign SQLite file in WAL mode", [](const fs::path& f) { make_foreign(f, "WAL"); },
       " — это база данных SQLite другой программы"},
      {"an empty file", [](const fs::path& f) { testkit::write_file(f, ""); },
       " пуст и не является базой данных сети (netdesk)"},
      {"a text file", [](const fs::path& f) { testkit::write_file(f, std::string(300, 'x')); },
       " не является базой данных сети (netdesk): это не файл SQLite"},
  };
  for (const auto& kind : kinds) {
    for (const auto& command : every_command()) {
      testkit::ScratchDir dir;
      const fs::path db = dir / "data.db";
      kind.make(db);
      // An older time than the run's, so that any write would show.
      fs::last_write_time(db, fs::last_write_time(db) - std::chrono::hours(1));
      const FileState before = state_of(db);
      const auto args = with(command, db, dir / "out");
      SCOPED_TRACE(std::string(kind.what) + ": " + joined(args));
      const ndtest::Run run = netdesk(args, dir.path());
      EXPECT_EQ(run.code, 3) << run.err;
      EXPECT_NE(run.err.find(db.string()), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(kind.said), std::string::npos) << run.err;
      EXPECT_TRUE(state_of(db) == before);
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{"data.db"});
    }
  }
}

// The failures that only a file system gives (a full disk, a read-only
// mount) need one of their own: a tmpfs of a few hundred KiB in a mount
// namespace of this test process, gone with it. Root only; skipped otherwise.
bool own_mount_namespace() {
  static const bool ready = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return ready;
}

class Tmpfs {
 public:
  Tmpfs(const fs::path& at, int kib) : at_(at) {
    fs::create_directories(at);
    const std::string options = "size=" + std::to_string(kib) + "k";
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool make_read_only() { return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
  // Fills what is left of it.
  void fill() const {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, '\0');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// One file made read-only by a read-only bind mount of itself (root writes
// through the permission bits).
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const fs::path& file) : file_(file) {
    mounted_ = ::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFile() { ::umount2(file_.c_str(), MNT_DETACH); }
  bool mounted() const { return mounted_; }

 private:
  fs::path file_;
  bool mounted_ = false;
};

using Failures = ndtest::SampleDatabase;

// Each failure a user meets, with the commands that meet it: the Russian
// message (naming the file), the documented exit code, and the database as
// it was.
TEST_F(Failures, AreSaidInRussianWithTheDocumentedCode) {
  if (!own_mount_namespace()) GTEST_SKIP() << "needs root for its own tmpfs mounts";
  const fs::path net = dir / "net.db";
  // A damaged file: every page after the first overwritten.
  fs::copy_file(net, dir / "damaged.db");
  {
    std::fstream damaged(dir / "damaged.db", std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(fs::file_size(net) - 4096, 'Z');
    damaged.seekp(4096);
    damaged.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  fs::copy_file(net, dir / "readonly.db");
  ReadOnlyFile readonly_file(dir / "readonly.db");
  ASSERT_TRUE(readonly_file.mounted());
  Tmpfs readonly_folder(dir / "ro", 512);
  ASSERT_TRUE(readonly_folder.mounted());
  fs::copy_file(net, dir / "ro" / "net.db");
  ASSERT_TRUE(readonly_folder.make_read_only());
  Tmpfs full(dir / "full", 512);
  ASSERT_TRUE(full.mounted());
  fs::copy_file(net, dir / "full" / "net.db");
  fs::create_directory(dir / "full" / "out");
  full.fill();

  const std::string damaged = (dir / "damaged.db").string(), readonly = (dir / "readonly.db").string(),
                    in_ro = (dir / "ro" / "net.db").string(), on_full = (dir / "full" / "net.db").string();
  const std::string csv = ndtest::sample_csv().string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {"missing file", {"get", (dir / "none.db").string(), "nodes", "1"}, 3,
       "Нет файла базы данных " + (dir / "none.db").string() + ": проверьте путь"},
      {"missing file, serve", {"serve", "--port", "0", (dir / "none.db").string()}, 3,
       "Нет файла базы данных " + (dir / "none.db").string()},
      {"damaged file, check", {"check", damaged}, 3, "Файл базы данных " + damaged + " повреждён; восстановите"},
      {"damaged file, get", {"get", damaged, "nodes", "1"}, 3, "Файл базы данных " + damaged + " повреждён"},
      {"damaged file, put", {"put", damaged, "nodes", "number=1", "x=1"}, 3, " повреждён"},
      {"read-only file, get", {"get", readonly, "nodes", "1"}, 0, ""},
      {"read-only file, put", {"put", readonly, "nodes", "number=1", "x=1"}, 1,
       "База данных " + readonly + " доступна только для чтения"},
      {"read-only file, import", {"import", readonly, csv}, 1, " доступна только для чтения"},
      {"read-only folder, get", {"get", in_ro, "nodes", "1"}, 3,
       "Не удалось открыть базу данных " + in_ro + ": рядом с ней нужны файлы журнала"},
      {"read-only folder, init", {"init", (dir / "ro" / "new.db").string()}, 3,
       "Не удалось создать файл " + (dir / "ro" / "new.db").string() + ": файловая система только для чтения"},
      {"read-only folder, export into it", {"export", db(), (dir / "ro").string()}, 1,
       ": файловая система только для чтения; выберите папку на диске, доступном для записи"},
      {"full disk, put", {"put", on_full, "nodes", "number=1", "x=1"}, 1,
       "Нет места на диске для базы данных " + on_full + ": ничего не записано"},
      {"full disk, import", {"import", on_full, csv}, 1, "Нет места на диске для базы данных " + on_full},
      {"full disk, init", {"init", (dir / "full" / "new.db").string()}, 3,
       "Нет места на диске для базы данных " + (dir / "full" / "new.db").string()},
      {"full disk, export into it", {"export", db(), (dir / "full" / "out").string()}, 1,
       ": нет места на диске; освободите место на диске и повторите"},
      {"full disk, workfiles into it", {"workfiles", db(), (dir / "full" / "out").string()}, 1,
       ": нет места на диске; освободите место"},
  };
  const std::string sample = ndtest::snapshot(net);
  for (const auto& c : cases) {
    const ndtest::Run run = netdesk(c.args);
    EXPECT_EQ(run.code, c.code) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find("database"), std::string::npos) << c.what << ": " << run.err;  // SQLite's English
  }
  EXPECT_FALSE(fs::exists(dir / "ro" / "new.db"));
  EXPECT_FALSE(fs::exists(dir / "full" / "new.db"));
  fs::remove(dir / "full" / "filler");
  EXPECT_TRUE(fs::is_empty(dir / "full" / "out")) << "no file, no scratch file left";
  for (const fs::path& db : {net, dir / "readonly.db", dir / "full" / "net.db"})
    EXPECT_EQ(ndtest::snapshot(db), sample) << db;
}

// The command line's own errors in Russian, the argument named, exit 2.
TEST(CommandLine, ItsErrorsAreSaidInRussian) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"frobnicate"}, "неизвестная команда «frobnicate»"},
      {{"--frobnicate"}, "неизвестный параметр «--frobnicate»"},
      {{}, "не задана команда"},
      {{"get"}, "не задан обязательный аргумент DB"},
      {{"init", "a.db", "b.db"}, "лишний аргумент или неизвестная команда: b.db"},
      {{"list", "a.db", "nodes", "--page", "x"}, "значение «x» не подходит для --page: нужно число"},
      {{"list", "a.db", "nodes", "--page"}, "у --page не задано значение"},
      {{"serve", "--port", "70000", "a.db"}, "значение 70000 у --port вне пределов от 0 до 65535"},
      {{"init", "a\x1b[31m.db", "b"}, "лишний аргумент или неизвестная команда: b"},
  };
  for (const auto& c : cases) {
    const ndtest::Run run = netdesk(c.args);
    EXPECT_EQ(run.code, 2) << joined(c.args) << run.err;
    EXPECT_NE(run.err.find(std::string("netdesk: ошибка в командной строке: ") + c.said), std::string::npos)
        << run.err;
    for (const char* english : {"expected", "required", "not ", "Could", "Value"})
      EXPECT_EQ(run.err.find(english), std::string::npos) << run.err;
  }
  // A value echoed in a message shows its control characters, not obeys them.
  const ndtest::Run echoed = netdesk({"get", "a\x1b[31m.db", "nodes", "1"});
  EXPECT_EQ(echoed.code, 3);
  EXPECT_NE(echoed.err.find("a\\x1b[31m.db"), std::string::npos) << echoed.err;
  EXPECT_EQ(echoed.err.find('\x1b'), std::string::npos);
}

using Temporaries = ndtest::SampleDatabase;

// A symlink planted where a predictable scratch name would be, or standing
// in place of the file itself, never takes the new content out of the
// folder: the file outside stays as it was, the written files are whole.
TEST_F(Temporaries, NoSymlinkBesideTheFilesIsFollowed) {
  const struct {
    const char* command;
    std::vector<const char*> files;
  } commands[] = {
      {"workfiles", {"TALVO.WK1", "TALVO.WK2", "trub.wrk"}},
      {"export", {"general.csv", "pipes.csv", "sources.csv", "consumers.csv", "districts.csv", "sections.csv",
                  "nodes.csv"}},
  };
  for (const auto& c : commands) {
    for (const char* planted : {".netdesk-new", ""}) {
      SCOPED_TRACE(std::string(c.command) + " " + planted);
      testkit::ScratchDir outside, folder;
      for (const char* file : c.files) {
        outside.write(file, "outside");
        fs::create_symlink(outside / file, folder / (std::string(file) + planted));
      }
      const ndtest::Run run = netdesk({c.command, db(), folder.path().string()});
      ASSERT_EQ(run.code, 0) << run.err;
      for (const char* file : c.files) {
        EXPECT_EQ(outside.read(file), "outside") << file;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / file))) << file;
        EXPECT_GT(fs::file_size(folder / file), 20u) << file;
      }
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++entries;
      EXPECT_EQ(entries, c.files.size() * (*planted ? 2 : 1)) << "no scratch file left";
    }
  }
}

// workfiles makes its folder, with its parents, as export and run --dir do.
TEST_F(Temporaries, WorkfilesMakesItsFolder) {
  const fs::path work = dir / "new" / "deep" / "work";
  const ndtest::Run run = netdesk({"workfiles", db(), work.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* file : {"TALVO.WK1", "TALVO.WK2", "trub.wrk"}) EXPECT_TRUE(fs::is_regular_file(work / file)) << file;
  dir.write("file", "x");
  const ndtest::Run through_file = netdesk({"workfiles", db(), (dir / "file" / "work").string()});
  EXPECT_EQ(through_file.code, 1);
  EXPECT_NE(through_file.err.find("не создана: часть пути — не папка"), std::string::npos) << through_file.err;
}

}  // namespace
