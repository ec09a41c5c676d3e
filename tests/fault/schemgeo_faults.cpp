// schemgeo when the file system fails it: each work file missing, a directory
// in its place, a write, a window hand-over or a close that fails, and files
// that end in the middle of a line, at a Ctrl-Z or after a lone CR. Every case
// gives its exact message and exit code, and every file holds what was
// written before the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "faultkit.hpp"
#include "schemgeo.hpp"
#include "testkit.hpp"

namespace {

using namespace dosrt::literals;
using dosrt::FaultPlan;
using dosrt::Op;

const std::filesystem::path kCase = testkit::source_dir() / "tests/cases/schemgeo/worked";
std::string input(const char* name) { return testkit::read_file(kCase / "input" / name); }
std::string clean(const char* name) { return testkit::read_file(kCase / "expected" / name); }

std::string msg(std::string_view cp866) { return std::string(cp866) + "\r\n"; }

// How a file is set up before the run.
struct Setup {
  enum Kind { Worked, Missing, Directory, Bytes } kind = Worked;
  std::string bytes{};
};

struct Case {
  std::string name;
  Setup wk1, wk2;
  std::optional<FaultPlan> faults;
  std::size_t window;
  std::string out;
  int code;
  std::optional<std::string> wk1_after, wk2_after;  // nullopt: no such file
};

void lay(const testkit::ScratchDir& dir, const char* name, const Setup& s) {
  switch (s.kind) {
    case Setup::Worked:
      dir.write(name, input(name));
      break;
    case Setup::Missing:
      break;
    case Setup::Directory:
      std::filesystem::create_directory(dir / name);
      break;
    case Setup::Bytes:
      dir.write(name, s.bytes);
      break;
  }
}

using faultkit::first_lines;
using faultkit::with_end;

std::vector<Case> cases() {
  const auto no_open1 = msg(" Не открывается файл  TALVO.WK1"_cp866);
  const auto no_open2 = msg(" Не открывается файл  TALVO.WK2"_cp866);
  const auto lost1 = msg(" Ошибка  не записывается файл TALVO.WK1"_cp866);
  const auto lost2 = msg(" Ошибка  не записывается файл TALVO.WK2"_cp866);
  const auto in1 = input("TALVO.WK1"), in2 = input("TALVO.WK2");
  const auto out1 = clean("TALVO.WK1"), out2 = clean("TALVO.WK2");
  const Setup worked{}, missing{Setup::Missing}, directory{Setup::Directory};
  const std::size_t big = dosrt::kDefaultWindow, tiny = 16;
  std::vector<Case> c = {
      {"TALVO.WK1 missing", missing, worked, {}, big, no_open1, 100, std::nullopt, in2},
      {"TALVO.WK2 missing", worked, missing, {}, big, no_open2, 100, in1, std::nullopt},
      {"a directory for TALVO.WK1", directory, worked, {}, big, no_open1, 100, std::nullopt, in2},
      {"a directory for TALVO.WK2", worked, directory, {}, big, no_open2, 100, in1, std::nullopt},
      // TALVO.WK2 is written during the section pass, TALVO.WK1 after it.
      {"first section write fails", worked, worked, FaultPlan(1, Op::Write, "TALVO.WK2"), big, lost2, 100, in1, in2},
      {"header write fails", worked, worked, FaultPlan(1, Op::Write, "TALVO.WK1"), big, lost1, 100, in1, out2},
      {"last node write fails", worked, worked, FaultPlan(6, Op::Write, "TALVO.WK1"), big, lost1, 100,
       first_lines(out1, 5) + in1.substr(first_lines(in1, 5).size()), out2},
      {"TALVO.WK2 refused when it is closed", worked, worked, FaultPlan(1, Op::Flush, "TALVO.WK2"), big, lost2, 100,
       out1, in2},
      {"TALVO.WK1 refused when it is closed", worked, worked, FaultPlan(1, Op::Flush, "TALVO.WK1"), big, lost1, 100,
       in1, out2},
      {"close of TALVO.WK1 fails", worked, worked, FaultPlan(1, Op::Close, "TALVO.WK1"), big, lost1, 100, out1, out2},
      {"close of TALVO.WK2 fails", worked, worked, FaultPlan(1, Op::Close, "TALVO.WK2"), big, lost2, 100, out1, out2},
      // With a 16-byte window the bytes of a section line go out while the pass goes on.
      {"TALVO.WK2 hand-over fails mid-pass", worked, worked, FaultPlan(1, Op::Flush, "TALVO.WK2"), tiny, lost2, 100,
       in1, in2},
      // A line is one read: the second is the first section line.
      {"read error in the section pass", worked, worked, FaultPlan(2, Op::Read, "TALVO.WK2"), big,
       msg(" Не читается файл  TALVO.WK2"_cp866), 100, in1, in2},
      // Six reads in the first pass, one to prove the header, then the header and node lines 1 and 2 again.
      {"read error in the node pass", worked, worked, FaultPlan(10, Op::Read, "TALVO.WK1"), big,
       msg(" Не читается файл  TALVO.WK1"_cp866), 100, first_lines(out1, 3) + in1.substr(first_lines(in1, 3).size()),
       out2},
      // Files that end early. A last line without its line end still holds its columns.
      {"TALVO.WK1 ends in the middle of its last line",
       {Setup::Bytes, with_end(in1, "")},
       worked,
       {},
       big,
       "",
       0,
       with_end(out1, ""),
       out2},
      {"TALVO.WK2 ends in the middle of its last line",
       worked,
       {Setup::Bytes, with_end(in2, "")},
       {},
       big,
       "",
       0,
       out1,
       with_end(out2, "")},
      {"TALVO.WK1 ends after a lone CR",
       {Setup::Bytes, with_end(in1, "\r")},
       worked,
       {},
       big,
       "",
       0,
       with_end(out1, "\r"),
       out2},
      {"TALVO.WK2 ends after a lone CR",
       worked,
       {Setup::Bytes, with_end(in2, "\r")},
       {},
       tiny,
       "",
       0,
       out1,
       with_end(out2, "\r")},
      {"TALVO.WK2 cut short inside a section line's columns",
       worked,
       {Setup::Bytes, first_lines(in2, 5) + in2.substr(first_lines(in2, 5).size(), 100)},
       {},
       big,
       msg(" Ошибка  короткая строка: нужно не меньше 125 символов в строке 6 файла TALVO.WK2"_cp866),
       100,
       in1,
       first_lines(out2, 5) + in2.substr(first_lines(in2, 5).size(), 100)},
      // A Ctrl-Z ends the file: the nodes behind it are missing, the lines behind it untouched.
      {"TALVO.WK1 ends at a Ctrl-Z before its last nodes",
       {Setup::Bytes, first_lines(in1, 4) + "\x1A" + in1.substr(first_lines(in1, 4).size())},
       worked,
       {},
       big,
       msg(" Ошибка   Отсутствуют координаты узла"_cp866),
       100,
       first_lines(in1, 4) + "\x1A" + in1.substr(first_lines(in1, 4).size()),
       in2},
  };
  // A Ctrl-Z after the first two sections: the run is that of a file that ends there.
  {
    testkit::ScratchDir dir;
    dir.write("TALVO.WK1", in1);
    dir.write("TALVO.WK2", first_lines(in2, 3));
    testkit::run_in(dir.path(), schemgeo::run);
    const std::string tail = "\x1A" + in2.substr(first_lines(in2, 3).size());
    c.push_back({"TALVO.WK2 ends at a Ctrl-Z after two sections",
                 worked,
                 {Setup::Bytes, first_lines(in2, 3) + tail},
                 {},
                 tiny,
                 "",
                 0,
                 dir.read("TALVO.WK1"),
                 dir.read("TALVO.WK2") + tail});
  }
  return c;
}

TEST(SchemgeoFaults, MessageCodeAndWhatStaysInTheFiles) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    lay(dir, "TALVO.WK1", c.wk1);
    lay(dir, "TALVO.WK2", c.wk2);
    std::optional<FaultPlan> plan = c.faults;
    const auto r = testkit::run_in(dir.path(), schemgeo::run, plan ? &*plan : nullptr, c.window);
    if (plan) {
      EXPECT_TRUE(plan->fired());
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "");
    const auto after = faultkit::snapshot(dir.path(), {"TALVO.WK1", "TALVO.WK2"});
    const auto check = [&](const char* name, const std::optional<std::string>& want) {
      const auto it = after.find(name);
      if (!want) {
        EXPECT_TRUE(it == after.end()) << name << " should not be a file";
      } else {
        ASSERT_TRUE(it != after.end()) << name;
        EXPECT_EQ(it->second, *want) << name;
      }
    };
    check("TALVO.WK1", c.wk1_after);
    check("TALVO.WK2", c.wk2_after);
  }
}

}  // namespace
