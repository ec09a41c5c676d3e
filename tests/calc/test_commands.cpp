// bin/netdesk calc, export --results and run as users run them: messages,
// exit codes, the files they leave, and the chain stopping at a failed step.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using ndtest::netdesk;

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(netdesk({"init", db()}).code, 0);
    ASSERT_EQ(netdesk({"import", db(), ndtest::sample_csv().string()}).code, 0);
  }
  std::string db() const { return (dir / "net.db").string(); }
  testkit::ScratchDir dir;
};

TEST_F(Commands, CalcPrintsTheSummaryAndRefusesBrokenData) {
  const ndtest::Run ok = netdesk({"calc", db()});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_NE(ok.out.find("Расчёт сошёлся за "), std::string::npos);
  EXPECT_NE(ok.out.find("Суммарная нагрузка: 504.000 м³/ч"), std::string::npos);
  EXPECT_NE(ok.err.find("netdesk: предупреждение: nodes 9: "), std::string::npos);

  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=1"}).code, 0);
  const ndtest::Run bad = netdesk({"calc", db()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("netdesk: nodes 62: Узел 62 не связан"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("результаты не сохранены"), std::string::npos);
}

TEST_F(Commands, ExportResultsWritesTheFourFiles) {
  const ndtest::Run none = netdesk({"export", "--results", db(), (dir / "out").string()});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("нет результатов расчёта"), std::string::npos);

  ASSERT_EQ(netdesk({"calc", db()}).code, 0);
  const ndtest::Run run = netdesk({"export", "--results", db(), (dir / "out").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  const struct {
    const char* file;
    const char* header;
    std::size_t rows;
  } files[] = {{"node_results.csv", "node,pressure_kpa\r\n", 61},
               {"section_results.csv", "number,flow_m3_h,velocity_m_s,dp_kpa,reynolds,lambda\r\n", 76},
               {"source_results.csv", "node,flow_m3_h\r\n", 1},
               {"summary.csv",
                "computed_at,input_version,current,converged,iterations,max_imbalance_m3_h,"
                "lowest_pressure_kpa,lowest_node,total_load_m3_h,warnings\r\n",
                1}};
  for (const auto& f : files) {
    const std::string text = testkit::read_file(dir / "out" / f.file);
    EXPECT_EQ(text.rfind(f.header, 0), 0u) << f.file;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(f.rows + 1)) << f.file;
  }
  EXPECT_NE(testkit::read_file(dir / "out" / "source_results.csv").find("1,504\r\n"), std::string::npos);
  // the input's own export is untouched by the flag's presence elsewhere
  EXPECT_EQ(netdesk({"export", db(), (dir / "tables").string()}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "tables" / "sections.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tables" / "node_results.csv"));
}

TEST_F(Commands, RunMakesEveryFileAndThePicture) {
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run run = netdesk({"run", db(), "--dir", (dir / "work").string()});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  for (const char* step : {"[готово] рабочие файлы", "[готово] расчёт", "[готово] отчёт", "[готово] ressplit (код 6)",
                           "[готово] schemgeo", "[готово] schemview", "[готово] проверка"})
    EXPECT_NE(run.out.find(step), std::string::npos) << step << "\n" << run.out;
  for (const char* file : {"TALVO.WK1", "TALVO.WK2", "trub.wrk", "razbor.txt", "talvo.wrk", "potr.wrk", "uch.wrk",
                           "istk.wrk", "trub1.wrk", "schema.svg"})
    EXPECT_TRUE(std::filesystem::exists(dir / "work" / file)) << file;
  // TALVO.WK2 carries the computed flows, not zeros
  EXPECT_EQ(testkit::read_file(dir / "work" / "TALVO.WK2").find(" 0 0 0 "), std::string::npos);
  // and its pressures are kPa: the picture says so
  const std::string svg = testkit::read_file(dir / "work" / "schema.svg");
  EXPECT_NE(svg.find("давление в кПа"), std::string::npos);
  EXPECT_EQ(svg.find("кгс/см²"), std::string::npos);
}

// A failing step stops the chain and is named; nothing after it runs.
TEST_F(Commands, RunStopsAtTheFailingStep) {
  ASSERT_EQ(netdesk({"put", db(), "nodes", "number=62", "x=1", "y=1"}).code, 0);
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run refused = netdesk({"run", db(), "--dir", (dir / "work").string()});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("[ОШИБКА] расчёт"), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find("цепочка остановлена на шаге «расчёт»"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "razbor.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "uch.wrk"));

  const ndtest::Run nowhere = netdesk({"run", db(), "--dir", (dir / "absent").string()});
  EXPECT_EQ(nowhere.code, 4);
  EXPECT_NE(nowhere.out.find("[ОШИБКА] рабочие файлы"), std::string::npos) << nowhere.out;
}

// netdesk finds the utilities beside itself: a copy without schemgeo stops
// there, after ressplit has done its part.
TEST_F(Commands, RunNamesAMissingProgram) {
  const std::filesystem::path bin = dir / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(NETDESK_BIN, bin / "netdesk");
  std::filesystem::copy_file(RESSPLIT_BIN, bin / "ressplit");
  std::filesystem::create_directory(dir / "work");
  const ndtest::Run run = ndtest::run_program((bin / "netdesk").string(), {"run", db(), "--dir", (dir / "work").string()});
  EXPECT_EQ(run.code, 4);
  EXPECT_NE(run.out.find("[готово] ressplit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[ОШИБКА] schemgeo: программа schemgeo не найдена рядом с netdesk"), std::string::npos)
      << run.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "work" / "uch.wrk"));
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "schema.svg"));
}

}  // namespace
