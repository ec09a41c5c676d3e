// The pipe list trub.wrk in the table the working directories hold: rows
// written at their bytes, read back exactly over the columns' ranges (also
// from ressplit's copy trub1.wrk), the older single-blank form still read,
// and every value the columns cannot hold refused.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "ressplit.hpp"
#include "testkit.hpp"
#include "workfiles/splitfiles.hpp"
#include "workfiles/textfile.hpp"

namespace workfiles {
namespace {

using namespace dosrt::literals;

std::mt19937 rng(866);
int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// A name the list can hold: CP866 letters, digits, blanks inside (also
// several in a row), the no-break space, no asterisk, no blank at its ends.
std::string name(int most) {
  static const std::string kChars = std::string("0123456789.-,/() abcXYZ\xFF") + std::string("сталь ПЭ100 SDR11№Ёё"_cp866);
  std::string text;
  for (int i = between(0, most); i > 0; --i)
    text += kChars[static_cast<std::size_t>(between(0, static_cast<int>(kChars.size()) - 1))];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Every value over the whole range its columns hold.
PipeRow random_row() {
  return {between(-99, 999), static_cast<double>(between(-9999, 99999)), between(-999, 9999) / 10.0,
          between(-9999, 99999), name(between(0, 1) ? 24 : 98)};
}

TEST(PipeList, RowsStandAtTheirBytes) {
  struct Case {
    PipeRow row;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{1, 57, 3.0, 50, std::string("сталь электросварная"_cp866)},
       std::string("*  1 *   57 *  3.0 *   50 * сталь электросварная     *"_cp866)},
      {{999, 99999, 999.9, 99999, ""}, "*999 *99999 *999.9 *99999 *                          *"},
      {{-99, -9999, -99.9, -9999, "x"}, "*-99 *-9999 *-99.9 *-9999 * x                        *"},
      // A name over 24 columns widens its row; the cells before it stay.
      {{8, 325, 8.0, 300, std::string(30, 'N')}, "*  8 *  325 *  8.0 *  300 * " + std::string(30, 'N') + " *"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipe_row(c.row), c.line);
    EXPECT_EQ(read_pipe_row(c.line), c.row) << c.line;
  }
  EXPECT_EQ(pipe_caption(), "* №  *  Dн  *   s  *  Ду  * материал                 *"_cp866);
  EXPECT_TRUE(is_pipe_caption(pipe_caption()));
  EXPECT_FALSE(read_pipe_row(pipe_caption()));
}

TEST(PipeList, WhatTheColumnsCannotHoldIsRefused) {
  const PipeRow good{1, 57, 3.0, 50, "steel"};
  struct Case {
    const char* what;
    PipeRow row;
  };
  auto with = [&](auto change) {
    PipeRow row = good;
    change(row);
    return row;
  };
  const std::vector<Case> cases = {
      {"type of four digits", with([](PipeRow& r) { r.type = 1000; })},
      {"type below -99", with([](PipeRow& r) { r.type = -100; })},
      {"outer diameter not whole", with([](PipeRow& r) { r.outer_mm = 57.5; })},
      {"outer diameter of six digits", with([](PipeRow& r) { r.outer_mm = 100000; })},
      {"outer diameter not finite", with([](PipeRow& r) { r.outer_mm = 1.0 / 0.0; })},
      {"wall of two decimals", with([](PipeRow& r) { r.wall_mm = 3.25; })},
      {"wall over five columns", with([](PipeRow& r) { r.wall_mm = 1000.0; })},
      {"wall not a number", with([](PipeRow& r) { r.wall_mm = std::nan(""); })},
      {"nominal of six digits", with([](PipeRow& r) { r.nominal = 100000; })},
      {"asterisk in the name", with([](PipeRow& r) { r.name = "a*b"; })},
      {"tab in the name", with([](PipeRow& r) { r.name = "a\tb"; })},
      {"blank at the name's start", with([](PipeRow& r) { r.name = " steel"; })},
      {"blank at the name's end", with([](PipeRow& r) { r.name = "steel "; })},
      {"row over 128 characters", with([](PipeRow& r) { r.name = std::string(99, 'n'); })},
  };
  for (const Case& c : cases) EXPECT_THROW(pipe_row(c.row), std::invalid_argument) << c.what;
  EXPECT_NO_THROW(pipe_row(with([](PipeRow& r) { r.name = std::string(98, 'n'); })));
}

TEST(PipeList, EveryRowReadsBackExactly) {
  for (int k = 0; k < 2000; ++k) {
    std::vector<PipeRow> rows(static_cast<std::size_t>(between(0, 6)));
    for (PipeRow& row : rows) row = random_row();
    const std::string file = pipe_list_file(rows);
    const auto read = read_pipe_list(file);
    ASSERT_TRUE(read) << read.error << " at line " << read.line;
    ASSERT_EQ(*read.value, rows) << file;
  }
}

// ressplit blanks the asterisks and makes the final line end two blanks; the
// cells stay at their bytes, so the copy gives the same rows.
TEST(PipeList, RessplitsCopyReadsBackTheRows) {
  for (int run = 0; run < 30; ++run) {
    const testkit::ScratchDir dir;
    dir.write("TALVO.WK1", "    1" + std::string(53, ' ') + " 2 1\r\n");
    dir.write("razbor.txt", "");
    std::vector<PipeRow> rows(static_cast<std::size_t>(between(0, 8)));
    for (PipeRow& row : rows) row = random_row();
    dir.write("trub.wrk", pipe_list_file(rows));
    const auto r = testkit::run_in(dir.path(), ressplit::run);
    ASSERT_EQ(r.err, "");
    const auto copy = read_pipe_list_copy(dir.read("trub1.wrk"));
    ASSERT_TRUE(copy) << copy.error << " at line " << copy.line;
    EXPECT_EQ(*copy.value, rows);
    EXPECT_EQ(dir.read("trub.wrk"), pipe_list_file(rows));
  }
}

// Lines the reader takes besides the writer's own: the older form with the
// fields behind single blanks, and a table edited by hand.
TEST(PipeList, TheReaderTakesTheOlderFormAndHandEditedTables) {
  struct Case {
    std::string line;
    std::optional<PipeRow> row;
  };
  const std::string steel("сталь электросварная"_cp866);
  const std::vector<Case> cases = {
      {"* 1 57 3 50 " + std::string("сталь"_cp866) + "\xFF" + std::string("электросварная"_cp866),
       PipeRow{1, 57, 3.0, 50, steel}},
      {"* 3 89 3.5 80", PipeRow{3, 89, 3.5, 80, ""}},
      {"* 3 89.5 3.25 80 a b", PipeRow{3, 89.5, 3.25, 80, "a b"}},
      {"*1*57*3*50*" + steel + "*", PipeRow{1, 57, 3.0, 50, steel}},
      {"*  2 *   76 *  3.0 *   65 * " + steel + " *   ", PipeRow{2, 76, 3.0, 65, steel}},
      {"*  2 *   76 *  3.0 *   65 *  *", PipeRow{2, 76, 3.0, 65, ""}},
      // Not rows.
      {"", std::nullopt},
      {"1 57 3 50 steel", std::nullopt},
      {"* 1 57 3", std::nullopt},
      {"* 1 57 x 50", std::nullopt},
      {"* 1  57 3 50", std::nullopt},
      {"*  1 *   57 *  3.0 *   50 * steel", std::nullopt},
      {"*  1 *   57 *  3,5 *   50 * steel *", std::nullopt},
      {"*  1 *   57 *  3.0 * steel *", std::nullopt},
      {"*  1 *   57 *  3.0 *   50 * st * eel *", std::nullopt},
      {"*    *   57 *  3.0 *   50 * steel *", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_pipe_row(c.line), c.row) << c.line;
  EXPECT_TRUE(is_pipe_caption("* " + std::string("№ Dн s Ду материал"_cp866)));
  EXPECT_FALSE(is_pipe_caption("* 1 57 3 50"));
  // A caption only on the first line; a line that is no row names its number.
  const auto read = read_pipe_list(pipe_caption() + "\r\n* 1 57 3 50\r\n" + pipe_caption() + "\r\n");
  EXPECT_FALSE(read);
  EXPECT_EQ(read.line, 3u);
  EXPECT_FALSE(read_pipe_list("* 1 57 3 50\n"));
}

}  // namespace
}  // namespace workfiles
