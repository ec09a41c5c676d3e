// Every stream operation of a clean run on a worked example, failed in turn,
// with the default window and with a 64-byte one, so that window hand-overs
// happen in the middle of the run. A run with a failed operation ends with the
// message that belongs to that operation and a failure code, or succeeds only
// where the failure cannot have lost data; and every file holds what the
// clean run had written up to then: each line of a file rewritten in place as
// before or as the clean run leaves it, a file written from its start a
// beginning of the clean run's file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "faultkit.hpp"
#include "schemgeo.hpp"
#include "testkit.hpp"
#include "ressplit.hpp"

namespace {

using namespace dosrt::literals;
using dosrt::Op;

std::string describe(std::size_t n, const dosrt::OpRecord& op) {
  return "operation " + std::to_string(n) + ": " + std::string(dosrt::op_name(op.op)) + " " + op.file;
}

class EveryFault : public ::testing::TestWithParam<std::size_t> {};

// schemgeo's messages for a failed operation on a file.
std::set<std::string> schemgeo_messages(const dosrt::OpRecord& op) {
  const auto line = [&](std::string_view text) { return std::string(text) + op.file + "\r\n"; };
  switch (op.op) {
    case Op::Open:
      return {line(" Не открывается файл  "_cp866)};
    case Op::Read:
      return {line(" Не читается файл  "_cp866)};
    case Op::Seek:
      return {line(" Ошибка при позизионировании  "_cp866)};
    case Op::Flush:  // a hand-over when the window moves on a seek fails that seek
      return {line(" Ошибка  не записывается файл "_cp866), line(" Ошибка при позизионировании  "_cp866)};
    case Op::Write:
    case Op::Close:
      return {line(" Ошибка  не записывается файл "_cp866)};
  }
  return {};
}

TEST_P(EveryFault, SchemgeoOnTheWorkedExample) {
  const auto input = testkit::source_dir() / "tests/cases/schemgeo/worked/input";
  const std::vector<std::string> names = {"TALVO.WK1", "TALVO.WK2"};
  const auto before = faultkit::snapshot(input, names);
  const auto clean = faultkit::clean_run(input, schemgeo::run, GetParam(), names);
  ASSERT_EQ(clean.result.code, 0);
  ASSERT_GT(clean.ops.size(), 20U);
  for (std::size_t n = 1; n <= clean.ops.size(); ++n) {
    const dosrt::OpRecord& op = clean.ops[n - 1];
    SCOPED_TRACE(describe(n, op));
    testkit::ScratchDir dir;
    const auto [r, fired] = faultkit::faulted_run(dir, input, schemgeo::run, static_cast<long>(n), GetParam());
    ASSERT_TRUE(fired);
    const auto after = faultkit::snapshot(dir.path(), names);
    for (const auto& name : names)
      EXPECT_EQ(faultkit::lines_before_or_clean(before.at(name), clean.files.at(name), after.at(name)), "") << name;
    if (r.code == 0) {
      EXPECT_EQ(after, clean.files) << "success reported, but the files are not those of a clean run";
      continue;
    }
    EXPECT_EQ(r.code, 100);
    EXPECT_TRUE(schemgeo_messages(op).contains(r.out)) << r.out;
  }
}


const std::vector<std::string> kInputs = {"TALVO.WK1", "razbor.txt", "trub.wrk"};
const std::vector<std::string> kOutputs = {"talvo.wrk", "potr.wrk", "uch.wrk", "istk.wrk", "trub1.wrk"};

bool input_file(const std::string& name) {
  for (const auto& i : {"talvo.wk1", "razbor.txt", "trub.wrk"})
    if (name == i) return true;
  return false;
}

// How a run with this operation failed may end: the status and the last message.
struct Ending {
  int code;
  std::string message;  // empty for a success
};

std::vector<Ending> ressplit_endings(const dosrt::OpRecord& op) {
  const std::string& f = op.file;
  switch (op.op) {
    case Op::Open:
      if (f == "talvo.wk1") return {{1, std::string("Файл TALVO.WK1 не найден\r\n"_cp866)}};
      if (f == "razbor.txt") return {{1, std::string("Файл razbor.txt не найден\r\n"_cp866)}};
      return {{1, std::string("Не могу открыть файл "_cp866) + f + "\r\n"}};
    case Op::Read:
      if (f == "talvo.wk1") return {{100, std::string("Конец файла"_cp866)}};
      return {{100, std::string("Не могу прочитать файл "_cp866) + f + "\r\n"}};
    case Op::Close:  // a read-only file has nothing to lose
      if (input_file(f)) return {{6, ""}};
      return {{100, std::string("Не могу записать в файл "_cp866) + f + "\r\n"}};
    case Op::Seek:
      // Back to the start of a report line, to read it as it is: the report cannot be read on.
      if (f == "razbor.txt") return {{100, std::string("Не могу прочитать файл razbor.txt\r\n"_cp866)}};
      return {{6, ""}};  // the copy's tail: when its position cannot be set, nothing more is written
    case Op::Write:
    case Op::Flush:
      return {{100, std::string("Не могу записать в файл "_cp866) + f + "\r\n"}};
  }
  return {};
}

TEST_P(EveryFault, RessplitOnTheWorkedExample) {
  const auto input = testkit::source_dir() / "tests/cases/ressplit/worked/input";
  const auto before = faultkit::snapshot(input, kInputs);
  const auto clean = faultkit::clean_run(input, ressplit::run, GetParam(), kOutputs);
  ASSERT_EQ(clean.result.code, 6);
  ASSERT_EQ(clean.files.size(), kOutputs.size());
  ASSERT_GT(clean.ops.size(), 20U);
  // The copy of the pipe list before its final line end became two blanks.
  std::string untailed = clean.files.at("trub1.wrk");
  ASSERT_TRUE(untailed.ends_with("  "));
  untailed.replace(untailed.size() - 2, 2, "\r\n");

  for (std::size_t n = 1; n <= clean.ops.size(); ++n) {
    const dosrt::OpRecord& op = clean.ops[n - 1];
    SCOPED_TRACE(describe(n, op));
    testkit::ScratchDir dir;
    const auto [r, fired] = faultkit::faulted_run(dir, input, ressplit::run, static_cast<long>(n), GetParam());
    ASSERT_TRUE(fired);
    EXPECT_EQ(faultkit::snapshot(dir.path(), kInputs), before) << "an input file changed";
    const auto after = faultkit::snapshot(dir.path(), kOutputs);
    for (const auto& [name, bytes] : after) {
      const std::string why = faultkit::prefix_of(clean.files.at(name), bytes);
      if (name == "trub1.wrk" && !why.empty()) {
        EXPECT_EQ(faultkit::prefix_of(untailed, bytes), "") << name;
      } else {
        EXPECT_EQ(why, "") << name;
      }
    }
    bool matched = false;
    for (const Ending& e : ressplit_endings(op)) {
      if (r.code != e.code || !r.err.ends_with(e.message)) continue;
      const std::string earlier = r.err.substr(0, r.err.size() - e.message.size());
      if (!clean.result.err.starts_with(earlier)) continue;
      matched = true;
      if (e.code == 6) {
        EXPECT_EQ(r.err, clean.result.err);
        for (const auto& name : kOutputs) {
          const bool tail_lost = op.op == Op::Seek && name == "trub1.wrk";
          EXPECT_EQ(after.at(name), tail_lost ? untailed : clean.files.at(name)) << name;
        }
      }
    }
    EXPECT_TRUE(matched) << "status " << r.code << ", messages " << r.err;
  }
}


// 64 bytes: many hand-overs in a run, and still room for the longest single
// write (a section line's 40 columns), which a window takes whole, so that a
// failing hand-over loses a write entirely or not at all.
INSTANTIATE_TEST_SUITE_P(Windows, EveryFault, ::testing::Values(dosrt::kDefaultWindow, 64));

}  // namespace
