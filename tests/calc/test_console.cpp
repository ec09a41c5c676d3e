// The console's warning lines: one per kind, the count, the first ten records
// and the rest counted, pressures lowest first; other warnings one a line.
#include <gtest/gtest.h>

#include "netdesk/calc/console.hpp"

namespace {

using netdesk::CalcMessage;

CalcMessage low(std::int64_t node, double kpa) { return {"nodes", node, "текст", "below_min_pressure", kpa}; }
CalcMessage consumer(std::int64_t node, double load) {
  return {"nodes", node, "текст", "consumers_on_high_category", load};
}

TEST(WarningLines, OneLinePerKind) {
  std::vector<CalcMessage> many;
  for (int n = 1; n <= 27; ++n) many.push_back(consumer(n, n * 0.5));
  std::vector<CalcMessage> pressures{low(7, 1.9), low(3, 1.2), low(5, 1.95), low(4, 1.2)};
  std::vector<CalcMessage> mixed{consumer(2, 1), low(8, 1.5), consumer(4, 2), {"", 0, "сеть без нагрузки"}, low(6, 0.25)};
  std::vector<CalcMessage> ten;
  for (int n = 1; n <= 10; ++n) ten.push_back(low(n, 100 - n));

  const std::string consumers_title =
      "потребители в сети среднего или высокого давления (потребители задаются для низкого давления) — узлов ";
  const struct {
    const char* what;
    std::vector<CalcMessage> warnings;
    std::vector<std::string> lines;
  } cases[] = {
      {"none", {}, {}},
      {"27 of one kind: ten named, the rest counted",
       many,
       {consumers_title + "27: 1 (0.500 м³/ч), 2 (1.000 м³/ч), 3 (1.500 м³/ч), 4 (2.000 м³/ч), 5 (2.500 м³/ч), "
                          "6 (3.000 м³/ч), 7 (3.500 м³/ч), 8 (4.000 м³/ч), 9 (4.500 м³/ч), 10 (5.000 м³/ч) и ещё 17"}},
      {"pressures lowest first, equal ones in their order",
       pressures,
       {"давление ниже наименьшего допустимого — узлов 4: 3 (1.200 кПа), 4 (1.200 кПа), 7 (1.900 кПа), "
        "5 (1.950 кПа)"}},
      {"exactly ten: no rest",
       ten,
       {"давление ниже наименьшего допустимого — узлов 10: 10 (90.000 кПа), 9 (91.000 кПа), 8 (92.000 кПа), "
        "7 (93.000 кПа), 6 (94.000 кПа), 5 (95.000 кПа), 4 (96.000 кПа), 3 (97.000 кПа), 2 (98.000 кПа), "
        "1 (99.000 кПа)"}},
      {"kinds in the order of their first warning; an unknown kind on its own",
       mixed,
       {consumers_title + "2: 2 (1.000 м³/ч), 4 (2.000 м³/ч)",
        "давление ниже наименьшего допустимого — узлов 2: 6 (0.250 кПа), 8 (1.500 кПа)", "сеть без нагрузки"}},
  };
  for (const auto& c : cases) EXPECT_EQ(netdesk::calc::warning_lines(c.warnings), c.lines) << c.what;
}

}  // namespace
