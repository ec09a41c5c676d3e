// What netdesk asks of the operating system: a new file never takes over an
// existing one, a failed write says why, a rename replaces in one step, and a
// scratch folder is the process's own.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "netdesk/core/system.hpp"
#include "testkit.hpp"

namespace {

namespace system = netdesk::system;

TEST(System, WriteNewKeepsWhatExistsWhenExclusiveAndSaysWhyItFailed) {
  testkit::ScratchDir dir;
  dir.write("there.db", "a user's file");
  const struct {
    const char* name;
    bool exclusive;
    bool opened;
    int error;
    const char* content_after;  // nullptr: no file
  } cases[] = {
      {"there.db", true, false, EEXIST, "a user's file"},
      {"there.db", false, true, 0, "new"},
      {"fresh.db", true, true, 0, "new"},
      {"no-folder/x.db", true, false, ENOENT, nullptr},
  };
  // The rows share one folder and depend on their order: the exclusive attempt has to meet the
  // user's file before the second row replaces it with "new".
  for (const auto& c : cases) {
    const system::Written w = system::write_new(dir / c.name, "new", c.exclusive, true);
    EXPECT_EQ(w.opened, c.opened) << c.name;
    EXPECT_EQ(w.error, c.error) << c.name;
    // The folder in the name does not exist, and the failed write must not create it or the file.
    if (c.content_after == nullptr) {
      EXPECT_FALSE(dir.exists(c.name)) << c.name;
    } else {
      EXPECT_EQ(dir.read(c.name), c.content_after) << c.name;
    }
  }
}

TEST(System, RenameOverReplacesTheFileAndReportsAMissingSource) {
  testkit::ScratchDir dir;
  dir.write("data.csv.new", "second");
  dir.write("data.csv", "first");
  EXPECT_EQ(system::rename_over(dir / "data.csv.new", dir / "data.csv"), 0);
  EXPECT_EQ(dir.read("data.csv"), "second");
  EXPECT_FALSE(dir.exists("data.csv.new"));
  // The source went with the first rename, so this one reports ENOENT, and the target must survive
  // the failure.
  EXPECT_EQ(system::rename_over(dir / "data.csv.new", dir / "data.csv"), ENOENT);
  EXPECT_EQ(dir.read("data.csv"), "second");
}

// The folders are removed only after the loop, so all eight exist together and a repeated name
// would show as a failed insert.
TEST(System, PrivateFoldersAreNewEachTimeAndClosedToOthers) {
  std::set<std::filesystem::path> made;
  for (int i = 0; i < 8; ++i) {
    const std::filesystem::path folder = system::make_private_folder("netdesk-test");
    EXPECT_TRUE(made.insert(folder).second) << folder;
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission bits, which must give the
    // owner everything and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  for (const auto& folder : made) std::filesystem::remove(folder);
}

}  // namespace
