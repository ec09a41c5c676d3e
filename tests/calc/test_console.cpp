// The console's warning lines: one per kind, the count, the first ten records
// and the rest counted, pressures lowest first; other warnings one a line.
#include <gtest/gtest.h>

#include "netdesk/calc/console.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/words.hpp"

namespace {

using netdesk::CalcMessage;

// Checks the exact Russian text that warning_lines, result_number, imbalance_text and
// convergence_text return, with records built by hand and no database or calculation behind them.
// low makes a record of a known kind, whose line is put together from its node and pressure, so
// its filler text shows up in no expected line. source makes one that stands alone and is printed
// with its own text. Both tests walk tables of cases with EXPECT checks, so a mismatch in one case
// still lets the others run.
CalcMessage low(std::int64_t node, double kpa) { return {"nodes", node, "текст", "below_min_pressure", kpa}; }
CalcMessage source(std::int64_t node) { return {"sources", node, "Источник в узле " + std::to_string(node), "", 0}; }

TEST(WarningLines, OneLinePerKind) {
  std::vector<CalcMessage> many;
  // Pressures rise with n, from 0.5 to 13.5, so sorting keeps the input order: nodes 1 to 10 are
  // named, up to 5.000, and 27 − 10 = 17 are counted.
  for (int n = 1; n <= 27; ++n) many.push_back(low(n, n * 0.5));
  // Nodes 3 and 4 share 1.2 kPa and must stay in the order given here, ahead of 7 at 1.9 and 5 at
  // 1.95.
  std::vector<CalcMessage> pressures{low(7, 1.9), low(3, 1.2), low(5, 1.95), low(4, 1.2)};
  // The two low records are apart on purpose: their common line takes the place of the first, node
  // 8, between the two sources, while inside it node 6 leads with 0.25 kPa.
  std::vector<CalcMessage> mixed{source(2), low(8, 1.5), source(4), {"", 0, "сеть без нагрузки"}, low(6, 0.25)};
  std::vector<CalcMessage> ten;
  // Pressures fall as n rises, so lowest first turns the input round: node 10 at 90 comes first,
  // node 1 at 99 last.
  for (int n = 1; n <= 10; ++n) ten.push_back(low(n, 100 - n));

  const std::string pressure_title = "давление ниже наименьшего допустимого — узлов ";
  const struct {
    const char* what;
    std::vector<CalcMessage> warnings;
    std::vector<std::string> lines;
  } cases[] = {
      {"none", {}, {}},
      {"27 of one kind: ten named, the rest counted",
       many,
       {pressure_title + "27: 1 (0.500 кПа), 2 (1.000 кПа), 3 (1.500 кПа), 4 (2.000 кПа), 5 (2.500 кПа), "
                         "6 (3.000 кПа), 7 (3.500 кПа), 8 (4.000 кПа), 9 (4.500 кПа), 10 (5.000 кПа) и ещё 17"}},
      {"pressures lowest first, equal ones in their order",
       pressures,
       {"давление ниже наименьшего допустимого — узлов 4: 3 (1.200 кПа), 4 (1.200 кПа), 7 (1.900 кПа), "
        "5 (1.950 кПа)"}},
      {"exactly ten: no rest",
       ten,
       {"давление ниже наименьшего допустимого — узлов 10: 10 (90.000 кПа), 9 (91.000 кПа), 8 (92.000 кПа), "
        "7 (93.000 кПа), 6 (94.000 кПа), 5 (95.000 кПа), 4 (96.000 кПа), 3 (97.000 кПа), 2 (98.000 кПа), "
        "1 (99.000 кПа)"}},
      {"velocities fastest first as the calculation gave them; closed sources",
       {{"sections", 12, "текст", "above_velocity_limit", 21.5}, {"sections", 3, "текст", "above_velocity_limit", 9.25},
        {"sources", 7, "текст", "source_closed", 2.95}},
       {"скорость газа выше допустимой — записей 2: 12 (21.500 м/с), 3 (9.250 м/с)",
        "источники закрыты: давление в сети выше их давления — записей 1: 7 (2.950 кПа)"}},
      {"kinds in the order of their first warning; a warning of no known kind on its own",
       mixed,
       {"sources 2: Источник в узле 2", "давление ниже наименьшего допустимого — узлов 2: 6 (0.250 кПа), 8 (1.500 кПа)",
        "sources 4: Источник в узле 4", "сеть без нагрузки"}},
  };
  for (const auto& c : cases) EXPECT_EQ(netdesk::calc::warning_lines(c.warnings), c.lines) << c.what;
}

// The summary's figures: fixed decimals, the solver's noise below them
// named as such, and a run without iterations said plainly.
TEST(SummaryText, NumbersAndIterations) {
  namespace d = netdesk::calc::decimals;
  // The tiny negative pressure must lose its sign, not print as "-0.000"; 12345.6 without decimals
  // rounds up to 12346.
  const struct {
    double value;
    int decimals;
    const char* text;
  } numbers[] = {{5.449999999999999, d::kFlow, "5.450"}, {-0.0000004, d::kPressure, "0.000"},
                 {-42.13249, d::kPressure, "-42.132"}, {12345.6, d::kReynolds, "12346"}};
  for (const auto& n : numbers) EXPECT_EQ(netdesk::calc::result_number(n.value, n.decimals), n.text) << n.value;
  // Six decimals are shown, so a size that would round to zero gets the "less than" text whatever
  // its sign: 4.9e-7 does, 1.2e-6 prints as 0.000001.
  const struct {
    double m3_h;
    const char* text;
  } imbalances[] = {{4.44089e-16, "< 0.000001"}, {0, "< 0.000001"}, {-4.9e-7, "< 0.000001"},
                    {1.2e-6, "0.000001"}, {0.0125, "0.012500"}};
  for (const auto& i : imbalances) EXPECT_EQ(netdesk::calc::imbalance_text(i.m3_h), i.text) << i.m3_h;
  // One value for each Russian plural form; 12 ends in 2 like a number of the 3 group, yet takes
  // the form of the teens.
  const struct {
    int iterations;
    const char* text;
  } runs[] = {{0, "выполнен без итераций: в сети нет колец"}, {1, "сошёлся за 1 итерацию"},
              {3, "сошёлся за 3 итерации"}, {12, "сошёлся за 12 итераций"}};
  for (const auto& r : runs) EXPECT_EQ(netdesk::calc::convergence_text(r.iterations), r.text);
}

}  // namespace
