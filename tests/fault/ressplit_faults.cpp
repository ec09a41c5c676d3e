// ressplit when the file system fails it: each file it opens missing, a
// directory in its place, a written file on a full device (a link to
// /dev/full), a failing read of a file it only reads, and input files that end
// in the middle of a line, at a Ctrl-Z or after a lone CR. Every case gives
// its exact messages and status, and every file holds what was written before
// the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "faultkit.hpp"
#include "ressplit.hpp"
#include "testkit.hpp"

namespace {

using namespace dosrt::literals;

const std::filesystem::path kInput = testkit::source_dir() / "tests/cases/ressplit/worked/input";
const std::filesystem::path kExpected = testkit::source_dir() / "tests/cases/ressplit/worked/expected";
const std::vector<std::string> kOutputs = {"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk", "trub1.wrk"};

std::string input(const char* name) { return testkit::read_file(kInput / name); }
std::string expected(const std::string& name) { return testkit::read_file(kExpected / name); }
std::string text(std::string_view cp866) { return std::string(cp866); }

// What the worked example leaves; nullopt: the file is not made.
using Outputs = std::map<std::string, std::optional<std::string>>;
Outputs worked() {
  Outputs o;
  for (const auto& name : kOutputs) o[name] = expected(name);
  return o;
}
Outputs none() {
  Outputs o;
  for (const auto& name : kOutputs) o[name] = std::nullopt;
  return o;
}
Outputs with(Outputs o, const std::string& name, std::optional<std::string> bytes) {
  o[name] = std::move(bytes);
  return o;
}

using faultkit::first_lines;
using faultkit::with_end;

struct Case {
  std::string name;
  std::map<std::string, std::string> inputs;  // replaced input files; "" with `dirs` or `gone`
  std::vector<std::string> gone;              // input files removed
  std::vector<std::string> dirs;              // a directory in place of the file
  std::vector<std::string> full;              // a link to /dev/full in place of the file
  std::string err;
  int code;
  Outputs out;
};

std::vector<Case> cases() {
  const std::string worked_err = expected("_stderr");
  const auto cannot_write = [](const char* f) { return text("Не могу записать в файл "_cp866) + f + "\r\n"; };
  const auto cannot_open = [](const char* f) { return text("Не могу открыть файл "_cp866) + f + "\r\n"; };
  const auto empty_from = [](std::initializer_list<const char*> names) {
    Outputs o = none();
    for (const char* n : names) o[n] = "";
    return o;
  };
  std::vector<Case> c = {
      {"talvo.wk1 missing", {}, {"TALVO.WK1"}, {}, {}, text("Файл TALVO.WK1 не найден\r\n"_cp866), 1, none()},
      {"a directory for talvo.wk1: its read fails",
       {},
       {"TALVO.WK1"},
       {"TALVO.WK1"},
       {},
       text("Конец файла"_cp866),
       100,
       none()},
      {"razbor.txt missing", {}, {"razbor.txt"}, {}, {}, text("Файл razbor.txt не найден\r\n"_cp866), 1, none()},
      {"a directory for razbor.txt: its read fails",
       {},
       {"razbor.txt"},
       {"razbor.txt"},
       {},
       text("Не могу прочитать файл razbor.txt\r\n"_cp866),
       100,
       empty_from({"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk"})},
      {"a directory for talvo.wrk", {}, {}, {"talvo.wrk"}, {}, cannot_open("talvo.wrk"), 1, none()},
      {"a directory for potr.wrk", {}, {}, {"potr.wrk"}, {}, cannot_open("potr.wrk"), 1, empty_from({"talvo.wrk"})},
      {"a directory for uch.wrk",
       {},
       {},
       {"uch.wrk"},
       {},
       cannot_open("uch.wrk"),
       1,
       empty_from({"talvo.wrk", "potr.wrk"})},
      {"a directory for istk.wrk",
       {},
       {},
       {"istk.wrk"},
       {},
       cannot_open("istk.wrk"),
       1,
       empty_from({"talvo.wrk", "potr.wrk", "uch.wrk"})},
      {"trub.wrk missing",
       {},
       {"trub.wrk"},
       {},
       {},
       worked_err + cannot_open("trub.wrk"),
       1,
       with(worked(), "trub1.wrk", "")},
      {"a directory for trub.wrk: its read fails",
       {},
       {"trub.wrk"},
       {"trub.wrk"},
       {},
       worked_err + text("Не могу прочитать файл trub.wrk\r\n"_cp866),
       100,
       with(worked(), "trub1.wrk", "")},
      {"a directory for trub1.wrk",
       {},
       {},
       {"trub1.wrk"},
       {},
       worked_err + cannot_open("trub1.wrk"),
       1,
       with(worked(), "trub1.wrk", std::nullopt)},
  };
  // Every written file on a full device: the loss is reported, the other files are complete.
  for (const char* f : {"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk", "trub1.wrk"})
    c.push_back({std::string(f) + " on a full device",
                 {},
                 {},
                 {},
                 {f},
                 worked_err + cannot_write(f),
                 100,
                 with(worked(), f, std::nullopt)});
  // Files that end early.
  const std::string razbor = input("razbor.txt"), trub = input("trub.wrk"), wk1 = input("TALVO.WK1");
  const std::string zzz = text("Неопознанное имя блока \r\n"_cp866) + "'ZZZ'";
  c.push_back({"razbor.txt ends in the middle of its last line",
               {{"razbor.txt", with_end(razbor, "")}},
               {},
               {},
               {},
               zzz,
               6,
               worked()});
  c.push_back(
      {"razbor.txt ends after a lone CR", {{"razbor.txt", with_end(razbor, "\r")}}, {}, {}, {}, zzz, 6, worked()});
  c.push_back({"trub.wrk ends in the middle of its last line",
               {{"trub.wrk", with_end(trub, "")}},
               {},
               {},
               {},
               worked_err,
               6,
               with(worked(), "trub1.wrk", with_end(expected("trub1.wrk"), ""))});
  c.push_back({"trub.wrk ends after a lone CR",
               {{"trub.wrk", with_end(trub, "\r")}},
               {},
               {},
               {},
               worked_err,
               6,
               with(worked(), "trub1.wrk", with_end(expected("trub1.wrk"), ""))});
  c.push_back({"trub.wrk ends at a Ctrl-Z after two lines",
               {{"trub.wrk", first_lines(trub, 2) + "\x1A" + "9*9\r\n"}},
               {},
               {},
               {},
               worked_err,
               6,
               with(worked(), "trub1.wrk", with_end(first_lines(expected("trub1.wrk"), 2), "  "))});
  // The header line loses its last character whatever it is: without a line
  // end that is the third integer's digit, and the node count stays in hdr3.
  {
    std::string talvo = expected("talvo.wrk");
    const std::string closing_end = "  2  7\r\n";
    EXPECT_TRUE(talvo.ends_with(closing_end)) << "the worked example's closing line changed";
    if (talvo.ends_with(closing_end))
      talvo.replace(talvo.size() - closing_end.size(), closing_end.size(), "  2  12\r\n");
    c.push_back({"TALVO.WK1 ends in the middle of its header line",
                 {{"TALVO.WK1", with_end(wk1, "")}},
                 {},
                 {},
                 {},
                 worked_err,
                 6,
                 with(worked(), "talvo.wrk", talvo)});
  }
  c.push_back({"TALVO.WK1 begins with a Ctrl-Z",
               {{"TALVO.WK1", "\x1A" + wk1}},
               {},
               {},
               {},
               text("Конец файла"_cp866),
               100,
               none()});
  return c;
}

void lay(const testkit::ScratchDir& dir, const Case& c) {
  dir.copy_from(kInput);
  for (const auto& [name, bytes] : c.inputs) dir.write(name, bytes);
  for (const auto& name : c.gone) std::filesystem::remove(dir / name);
  for (const auto& name : c.dirs) std::filesystem::create_directory(dir / name);
  for (const auto& name : c.full) std::filesystem::create_symlink("/dev/full", dir / name);
}

TEST(RessplitFaults, MessagesStatusAndWhatStaysInTheFiles) {
  ASSERT_TRUE(std::filesystem::exists("/dev/full"));
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    lay(dir, c);
    const auto r = testkit::run_in(dir.path(), ressplit::run);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    for (const auto& [name, want] : c.out) {
      const auto path = dir / name;
      if (std::find(c.full.begin(), c.full.end(), name) != c.full.end()) continue;
      if (!want) {
        EXPECT_FALSE(std::filesystem::is_regular_file(path)) << name << " should not be made";
      } else {
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << name;
        EXPECT_EQ(testkit::read_file(path), *want) << name;
      }
    }
  }
}

// With a 16-byte window a full device refuses the lines while the report is
// still being split: the run ends at once, and every other file holds a
// beginning of what the worked example gives.
TEST(RessplitFaults, FullDeviceWithSmallWindowsEndsAtTheFirstRefusedLine) {
  for (const char* f : {"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk", "trub1.wrk"}) {
    SCOPED_TRACE(f);
    testkit::ScratchDir dir;
    dir.copy_from(kInput);
    std::filesystem::create_symlink("/dev/full", dir / f);
    const auto r = testkit::run_in(dir.path(), ressplit::run, nullptr, 16);
    EXPECT_EQ(r.code, 100);
    EXPECT_TRUE(r.err.ends_with(text("Не могу записать в файл "_cp866) + f + "\r\n")) << r.err;
    for (const auto& name : kOutputs) {
      if (name == f || !std::filesystem::is_regular_file(dir / name)) continue;
      EXPECT_EQ(faultkit::prefix_of(expected(name), testkit::read_file(dir / name)), "") << name;
    }
  }
}

}  // namespace
