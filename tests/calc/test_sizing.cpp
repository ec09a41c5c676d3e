// bin/netdesk size as users run it: the report of every change, nothing
// written without --apply, one transaction with it, the undo and its
// refusal when a section changed since, on the sample and a generated town.
#include <gtest/gtest.h>

#include <fstream>

#include <cmath>
#include <numbers>
#include <regex>

#include "netdesk/calc/sizing.hpp"
#include "netdesk/core/database.hpp"
#include "netgen/city.hpp"
#include "netgen/csv.hpp"
#include "support.hpp"

namespace {

using ndtest::netdesk;

using Size = ndtest::SampleDatabase;

// Runs the size command, and once size_pipes directly, and judges the outcome by exit code,
// printed text and what the database then holds. The sample tests set the minimum pressure before
// sizing, because it decides how small the pipes may get; undo tests then need a sizing that was
// applied. pipe_type and pipe_types open the file anew at each call, so they see what a finished
// command stored. Refusals are checked against a snapshot of the whole database taken just before
// the command. pipe_type reads the record unchecked, so the section it is given must exist.
std::string pipe_type(const std::string& db, std::int64_t section) {
  netdesk::Database d = netdesk::Database::open(db);
  return d.get("sections", section)->fields.at("pipe_type");
}

TEST_F(Size, ReportsEveryChangeAndWritesNothingWithoutApply) {
  // The sample's source stands at 294.2 kPa, so a minimum of 280 leaves room for smaller pipes.
  // The setting must come before the snapshot, or it would itself count as a difference.
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=280"}).code, 0);
  const std::string before = ndtest::snapshot(dir / "net.db");
  // A range and a single number mix in one list: 1 to 10 and 12 make the 11 sections the report
  // counts. Without --types the report counts 8 types.
  const ndtest::Run r = netdesk({"size", db(), "--sections", "1-10,12"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Подбор диаметров: участков 11, типов труб 8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  участок 1: тип 8 «Ø325×8,0» → тип "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("сталь электросварная: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Масса металла подбираемых участков: было "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("В базу не записано: чтобы записать, запустите с --apply"), std::string::npos) << r.out;
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
}

TEST_F(Size, ApplyWritesTheTypesAndUndoRestoresThem) {
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=280"}).code, 0);
  const std::string before = ndtest::snapshot(dir / "net.db");
  const ndtest::Run applied = netdesk({"size", db(), "--sections", "1-20", "--types", "1-6,8", "--apply"});
  ASSERT_EQ(applied.code, 0) << applied.err;
  EXPECT_NE(applied.out.find("Записано в базу: новые типы труб у участков"), std::string::npos) << applied.out;
  EXPECT_NE(ndtest::snapshot(dir / "net.db"), before);
  // Section 1 starts with type 8, so another value here shows the new type was stored, and 8 after
  // the undo shows the old one came back.
  EXPECT_NE(pipe_type(db(), 1), "8");
  // The types written keep the rule: the calculation warns of nothing.
  const ndtest::Run calc = netdesk({"calc", db()});
  EXPECT_EQ(calc.code, 0) << calc.err;
  // A calculation that only warns still exits with 0, so the empty error stream is what shows that
  // no node fell below the minimum.
  EXPECT_EQ(calc.err, "");
  // Sized again on the sized network: nothing left to change.
  const ndtest::Run again = netdesk({"size", db(), "--sections", "1-20", "--types", "1-6,8"});
  EXPECT_NE(again.out.find("Изменений нет"), std::string::npos) << again.out;

  // The second sizing ran without --apply, so the one to take back is still the first.
  const ndtest::Run undone = netdesk({"size", db(), "--undo"});
  ASSERT_EQ(undone.code, 0) << undone.err;
  EXPECT_NE(undone.out.find("Подбор диаметров отменён"), std::string::npos) << undone.out;
  EXPECT_EQ(pipe_type(db(), 1), "8");
  // One undo uses up the sizing; asking again is an error, not a silent success.
  const ndtest::Run twice = netdesk({"size", db(), "--undo"});
  EXPECT_EQ(twice.code, 1);
  EXPECT_NE(twice.err.find("Отменять нечего"), std::string::npos) << twice.err;
}

// Takes the type of each section in list order, so that comparing two such vectors also catches a
// change outside the sized sections. The 1000 is well above the sample's 76 sections.
std::vector<std::string> pipe_types(const std::string& db) {
  netdesk::Database d = netdesk::Database::open(db);
  std::vector<std::string> types;
  for (const netdesk::Record& r : d.list("sections", 1, 1000).records) types.push_back(r.fields.at("pipe_type"));
  return types;
}

// A sizing written is a step of the history like any other change: `undo`
// takes it back, `redo` brings it again, and `size --undo` is a step of its
// own (and says so when the history has already taken the sizing back).
TEST_F(Size, ApplyIsOneStepOfTheHistory) {
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=280"}).code, 0);
  const std::vector<std::string> old_types = pipe_types(db());
  ASSERT_EQ(netdesk({"size", db(), "--sections", "1-20", "--apply"}).code, 0);
  const std::vector<std::string> sized = pipe_types(db());
  // If sizing changed nothing, the two vectors would be equal and the steps below could not tell
  // an undo from a redo.
  ASSERT_NE(sized, old_types);
  const ndtest::Run listed = netdesk({"history", db()});
  // the newest step first
  EXPECT_NE(listed.out.substr(0, listed.out.find('\n')).find("команда size --apply  подбор диаметров: участки 1, 2, 3"),
            std::string::npos)
      << listed.out;

  // The steps run in this order on one database, each starting from what the last one left. The
  // types go from sized to old, stay old through the refused size --undo, return with redo, and go
  // old again with the accepted one. The last undo takes back that size --undo, so the sized types
  // return. types_after refers to the two vectors above, which must outlive the table.
  const struct {
    std::vector<std::string> command;
    int code;
    const char* says;
    const std::vector<std::string>& types_after;
  } steps[] = {
      {{"undo", db()}, 0, "подбор диаметров", old_types},
      {{"size", db(), "--undo"}, 1, "Подбор диаметров уже отменён", old_types},
      {{"redo", db()}, 0, "подбор диаметров", sized},
      {{"size", db(), "--undo"}, 0, "Подбор диаметров отменён", old_types},
      {{"history", db()}, 0, "команда size --undo  отмена подбора диаметров: участки 1, 2, 3", old_types},
      {{"undo", db()}, 0, "отмена подбора диаметров", sized},
  };
  for (const auto& step : steps) {
    const ndtest::Run r = netdesk(step.command);
    EXPECT_EQ(r.code, step.code) << step.command[0] << ": " << r.out << r.err;
    // Both streams are searched together because a refusal is reported on the error stream and a
    // success on the output.
    EXPECT_NE((r.out + r.err).find(step.says), std::string::npos) << step.command[0] << ": " << r.out << r.err;
    EXPECT_EQ(pipe_types(db()), step.types_after) << step.command[0];
  }
}

TEST_F(Size, UndoIsRefusedWhenASectionChangedSince) {
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=280"}).code, 0);
  ASSERT_EQ(netdesk({"size", db(), "--sections", "1-5", "--apply"}).code, 0);
  // A change by hand after the sizing, which the undo must not overwrite.
  ASSERT_EQ(netdesk({"put", db(), "sections", "number=3", "pipe_type=7"}).code, 0);
  const std::string before = ndtest::snapshot(dir / "net.db");
  const ndtest::Run r = netdesk({"size", db(), "--undo"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("после подбора изменены участки 3 "), std::string::npos) << r.err;
  // The refusal covers the whole undo: the other sections of the sizing are not put back either,
  // so no half-restored network is left.
  EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
}

TEST_F(Size, RefusesByNameAndChangesNothing) {
  // Code 2 stands for a command line that makes no sense, code 1 for a well-formed request that
  // the data rule out. The case of too low a pressure comes last because it changes the minimum
  // for good.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"a section not in the database", {"--sections", "1,999"}, 1, "участков 999 нет в базе"},
      {"a type not in the database", {"--types", "1,77"}, 1, "типов труб 77 нет в базе"},
      {"a list that is no list", {"--sections", "1-x"}, 2, "ожидается список номеров"},
      {"undo beside a sizing", {"--undo", "--apply"}, 2, ""},
      {"too low even with the largest pipes", {"--sections", "1-3"}, 1,
       "Подбор диаметров невозможен: даже с наибольшими трубами узел 43 получает"},
  };
  ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=200"}).code, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 295 kPa is above the source's 294.2, so no pipe, however large, can meet it. The row is
    // picked by the start of its name, so renaming it would drop this step.
    if (std::string(c.name).starts_with("too low")) {
      ASSERT_EQ(netdesk({"put", db(), "general", "min_pressure_kpa=295"}).code, 0);
    }
    const std::string before = ndtest::snapshot(dir / "net.db");
    std::vector<std::string> args{"size", db()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Each sizing is asked to write, so an unchanged snapshot shows that the refusal held it back.
    // The undo row already brings its own --apply, and the extra one is taken off again.
    args.push_back("--apply");
    if (c.args.front() == "--undo") args.pop_back();
    const ndtest::Run r = netdesk(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ndtest::snapshot(dir / "net.db"), before);
  }
}

TEST(PipeLabel, OuterAndWallWithADecimalComma) {
  // The outer diameter shows a decimal only when it has one, 108 against 21,3, while the wall
  // keeps one even when whole: 4 becomes 4,0.
  const struct {
    double outer, wall;
    const char* label;
  } cases[] = {{108, 4, "Ø108×4,0"}, {57, 3, "Ø57×3,0"}, {21.3, 2.8, "Ø21,3×2,8"}, {110, 10, "Ø110×10,0"}};
  for (const auto& c : cases) EXPECT_EQ(netdesk::calc::pipe_label(c.outer, c.wall), c.label);
}

// Steel weighs 7850 kg/m³; a type whose name says ПЭ, 950 kg/m³.
TEST_F(Size, MetalWeightByMaterial) {
  netdesk::Database d = netdesk::Database::open(db());
  d.put_over("general", {{"min_pressure_kpa", "280"}});
  // No field given here names the material, so the name alone must set the polyethylene flag
  // checked below.
  d.put("pipes", {{"type", "20"}, {"name", "ПЭ 110x10.0"}, {"outer_mm", "110"}, {"wall_mm", "10"},
                  {"roughness_mm", "0.007"}}, std::nullopt);
  netdesk::calc::SizingRequest request;
  request.sections = {1, 2, 3, 30, 31, 40};
  // Just these two types may be chosen, which is why the loop below gets by with two sets of
  // dimensions: 325×8 mm for type 8 and 110×10 mm for type 20.
  request.types = {8, 20};
  const netdesk::calc::SizingReport r = netdesk::calc::size_pipes(d, request);
  ASSERT_TRUE(r.ok) << r.errors.at(0).text;
  ASSERT_FALSE(r.after.empty());
  double total = 0;
  for (const netdesk::calc::TypeTotal& t : r.after) {
    const bool pe = t.type == 20;
    EXPECT_EQ(r.pipes.at(t.type).polyethylene, pe);
    const double outer = pe ? 0.110 : 0.325, wall = pe ? 0.010 : 0.008;
    // The ring between outer and inner diameter, in m². For steel 0.325² − 0.309² = 0.010144,
    // times π/4 about 0.00797, or some 62.5 kg a metre; for type 20 about 0.00314 and 3.0 kg.
    const double area = std::numbers::pi / 4 * (outer * outer - (outer - 2 * wall) * (outer - 2 * wall));
    // The tolerance grows with the mass, one part in a million, so long and short totals are held
    // to the same precision.
    EXPECT_NEAR(t.mass_kg, t.length_m * area * (pe ? 950 : 7850), 1e-6 * t.mass_kg) << "type " << t.type;
    total += t.mass_kg;
  }
  EXPECT_NEAR(r.mass_after_kg, total, 1e-9 * total);
  // The request set only sections and types, so the report must not claim a write.
  EXPECT_FALSE(r.applied);
}

// A generated town (dense centre, outskirts, parallel pipes): one district's
// sections sized and applied keep every node at or above the minimum.
TEST(SizeTown, ADistrictSizedKeepsTheMinimumPressure) {
  testkit::ScratchDir dir;
  netgen::CityOptions options;
  options.nodes = 1500;
  options.seed = 5;
  std::filesystem::create_directories(dir / "city");
  for (const netgen::CsvFile& f : netgen::city_csv(netgen::generate_city(options)))
    std::ofstream(dir / "city" / f.name, std::ios::binary) << f.text;
  const std::string db = (dir / "town.db").string();
  ASSERT_EQ(netdesk({"init", db}).code, 0);
  ASSERT_EQ(netdesk({"import", db, (dir / "city").string()}).code, 0);
  const ndtest::Run base = netdesk({"calc", db});
  // The town must calculate before it is sized, so that a later failure points to the sizing.
  ASSERT_EQ(base.code, 0) << base.err;
  std::string sections;
  {
    // The inner block closes this connection before the command opens the same file.
    netdesk::Database d = netdesk::Database::open(db);
    for (std::int64_t n : d.numbers_where("sections", "district", 2))
      sections += (sections.empty() ? "" : ",") + std::to_string(n);
  }
  ASSERT_FALSE(sections.empty());
  const ndtest::Run sized = netdesk({"size", db, "--sections", sections, "--apply"});
  ASSERT_EQ(sized.code, 0) << sized.err;
  // The first change printed supplies section, old type and new type, so the test need not know
  // which pipes of the town get changed. The matches point into sized.out, which must stay alive
  // and unaltered until the last check.
  std::smatch change;
  ASSERT_TRUE(std::regex_search(sized.out, change, std::regex("участок (\\d+): тип (\\d+) «[^»]+» → тип (\\d+)")))
      << sized.out;
  const std::int64_t section = std::stoll(change[1]);
  EXPECT_EQ(pipe_type(db, section), change[3].str());
  const ndtest::Run calc = netdesk({"calc", db});
  EXPECT_EQ(calc.code, 0) << calc.err;
  // Only the pressure warning is ruled out here; unlike in the sample test, other warnings may
  // appear.
  EXPECT_EQ(calc.err.find("давление ниже наименьшего допустимого"), std::string::npos) << calc.err;
  EXPECT_EQ(netdesk({"size", db, "--undo"}).code, 0);
  EXPECT_EQ(pipe_type(db, section), change[2].str());
}

}  // namespace
