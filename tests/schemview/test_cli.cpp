// schemview's command line: where it reads and writes, its usage errors and
// its exit codes.
#include <gtest/gtest.h>

#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

// One row of the table of refused command lines. The name ends up in the test's own name, so it
// must be unique in the table and hold only letters, digits and underscores, or GoogleTest rejects
// it.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // the one line on standard error
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
  // instead of dumping the struct's bytes.
  friend void PrintTo(const UsageCase& u, std::ostream* os) { *os << u.name; }
};

class SchemviewUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SchemviewUsage, IsRefusedWithExitCode2) {
  const UsageCase& u = GetParam();
  const auto c = viewkit::schemview(u.args);
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(c.out, "");
  // Comparing the whole list of lines also fails when a second line, such as a usage text, follows
  // the message.
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{u.message});
}

// No row supplies a work directory, so each refusal has to come from the arguments alone. The
// --jobs rows lie on both sides of the range 1 to 256, and 4x checks that a leading digit is not
// enough. The lambda at the end names each test after its row, for example
// Cases/SchemviewUsage.IsRefusedWithExitCode2/ZeroJobs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemviewUsage,
    ::testing::ValuesIn(std::vector<UsageCase>{
        {"UnknownOption", {"-x"}, "schemview: неизвестный параметр -x; см. schemview --help"},
        {"MissingDirectory", {"-C"}, "schemview: параметру -C нужно значение; см. schemview --help"},
        {"MissingOutput", {"-o"}, "schemview: параметру -o нужно значение; см. schemview --help"},
        {"EmptyOutput", {"-o", ""}, "schemview: параметру -o нужно непустое значение; см. schemview --help"},
        {"StrayArgument", {"TALVO.WK1"}, "schemview: лишний аргумент TALVO.WK1; см. schemview --help"},
        {"CheckWithOutput", {"--check", "-o", "x.svg"},
         "schemview: --check ничего не рисует, -o с ним не задают; см. schemview --help"},
        {"UnknownExtension", {"-o", "plan.jpg"},
         "schemview: неизвестное расширение файла plan.jpg: schemview пишет .svg, .pdf, .png или .dxf; см. schemview --help"},
        {"NoExtension", {"-o", "plan"},
         "schemview: неизвестное расширение файла plan: schemview пишет .svg, .pdf, .png или .dxf; см. schemview --help"},
        {"UnknownSheet", {"--sheet", "B4"},
         "schemview: неизвестный формат листа B4 (A4, A3, A2, A1 или A0); см. schemview --help"},
        {"ScaleWithoutRatio", {"--scale", "1:x"}, "schemview: масштаб 1:x не в виде 1:N; см. schemview --help"},
        {"ZeroScale", {"--scale", "1:0"}, "schemview: масштаб 1:0 не в виде 1:N; см. schemview --help"},
        {"UnknownColour", {"--color", "speed"},
         "schemview: --color берёт pressure, flow или drop, а не speed; см. schemview --help"},
        {"MissingTitle", {"--title"}, "schemview: параметру --title нужно значение; см. schemview --help"},
        {"ZeroJobs", {"--jobs", "0"}, "schemview: --jobs берёт число от 1 до 256, а не 0; см. schemview --help"},
        {"JobsNotANumber", {"--jobs", "4x"}, "schemview: --jobs берёт число от 1 до 256, а не 4x; см. schemview --help"},
        {"TooManyJobs", {"--jobs", "100000"},
         "schemview: --jobs берёт число от 1 до 256, а не 100000; см. schemview --help"},
    }),
    [](const auto& p) { return p.param.name; });

TEST(SchemviewCli, HelpGoesToStandardOutput) {
  const auto c = viewkit::schemview({"--help"});
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.err, "");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the usage line.
  EXPECT_EQ(c.out.rfind("Использование: schemview", 0), 0U);
  EXPECT_NE(c.out.find("--check"), std::string::npos);
}

TEST(SchemviewCli, OutputIsRelativeToTheWorkDirectoryUnlessAbsolute) {
  // Two separate directories, so that a picture written to the wrong one is noticed.
  ScratchDir work, elsewhere;
  work.copy_from(viewkit::worked_processed());
  // The subdirectory has to exist beforehand: schemview does not create it, and a path through a
  // missing directory ends in exit code 2.
  std::filesystem::create_directory(work / "out");

  EXPECT_EQ(viewkit::schemview({"-C", work.path().string(), "-o", "out/plan.svg"}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(work / "out" / "plan.svg"));

  const auto absolute = elsewhere / "plan.svg";
  EXPECT_EQ(viewkit::schemview({"-C", work.path().string(), "-o", absolute.string()}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(absolute));
  // Both runs draw the same work files, so the bytes must agree wherever the picture goes.
  EXPECT_EQ(testkit::read_file(absolute), work.read("out/plan.svg"));
  // schema.svg is the name used when -o is absent; giving -o replaces that file rather than adding
  // a second one.
  EXPECT_FALSE(work.exists("schema.svg"));
}

TEST(SchemviewCli, WorkFileNamesMatchWithoutRegardToCase) {
  ScratchDir dir;
  // The files are stored only under these spellings, so on a case-sensitive file system opening
  // the exact name TALVO.WK1 would fail.
  dir.write("talvo.wk1", testkit::read_file(viewkit::worked_processed() / "TALVO.WK1"));
  dir.write("Talvo.Wk2", testkit::read_file(viewkit::worked_processed() / "TALVO.WK2"));
  const auto c = viewkit::schemview({"-C", dir.path().string()});
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_TRUE(dir.exists("schema.svg"));
}

// By its name (an unknown extension) or through a link that points at one.
TEST(SchemviewCli, NeverWritesThePictureOverAWorkFile) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  // Taken before any run, to compare with the file after each attempt.
  const std::string wk2 = dir.read("TALVO.WK2");
  // The link's own name has an accepted extension, so the extension check lets it through and only
  // its target shows that a work file would be overwritten.
  std::filesystem::create_symlink(dir / "TALVO.WK2", dir / "plan.svg");
  for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
           {"talvo.wk2", "неизвестное расширение файла talvo.wk2"},
           {"plan.svg", "не стану писать рисунок поверх рабочего файла"}}) {
    const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", name, "--pressure-unit", "кгс/см²"});
    EXPECT_EQ(c.code, 2);
    EXPECT_EQ(c.err_lines().size(), 1U);
    EXPECT_NE(c.err.find(message), std::string::npos) << c.err;
    EXPECT_EQ(dir.read("TALVO.WK2"), wk2);
  }
}

TEST(SchemviewCli, AnImageThatCannotBeWrittenIsExitCode2) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  // The work files are complete, so the run gets as far as writing and fails there, because
  // no/such/dir does not exist. The message gives the path joined to the work directory, not as it
  // was typed.
  const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", "no/such/dir/plan.svg", "--pressure-unit", "кгс/см²"});
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{"schemview: не удаётся записать " +
                                                    (dir.path() / "no/such/dir/plan.svg").string() +
                                                    "; проверьте каталог и место на диске"});
}

TEST(SchemviewCli, AMissingWorkDirectoryIsExitCode2) {
  ScratchDir dir;
  const auto missing = dir / "nowhere";
  // Drawing and --check both need the work files, so each must fail in the same way.
  for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    std::vector<std::string> args{"-C", missing.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto c = viewkit::schemview(args);
    EXPECT_EQ(c.code, 2);
    // A missing directory is reported through the first work file that cannot be opened in it,
    // hence TALVO.WK1 in the message.
    EXPECT_EQ(c.err_lines(), std::vector<std::string>{"schemview: не удаётся открыть TALVO.WK1 в каталоге " + missing.string()});
  }
}

}  // namespace
