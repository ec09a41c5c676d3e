// talvo-gen city as a user runs it: the CSV files it writes are the model's,
// the work files have the layouts the utilities read, the built schemgeo
// reads them and finds every section's end nodes, and a bad command line or a
// city too large for the work files is refused without files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "netgen/city.hpp"
#include "netgen/csv.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/splitfiles.hpp"
#include "workfiles/units.hpp"
#include "testkit.hpp"

namespace {

// Exit status and standard error of one program run; code is -1 when the shell did not exit in the
// ordinary way, a value no test expects.
struct Ran {
  int code;
  std::string err;
};

// Starts the program through the shell from inside the scratch directory, so files it names
// without a path land there. The directory and the program are quoted but args is not: the shell
// has to split it into words. Standard output goes to out.txt, which no test here reads.
Ran run(const char* program, const testkit::ScratchDir& dir, const std::string& args) {
  const std::string command = "cd '" + dir.path().string() + "' && '" + program + "' " + args + " >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  const std::string err = dir.read("err.txt");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// Cuts the bytes at each CR LF and leaves the line ends out: "a\r\nb\r\n" gives a and b, and empty
// bytes give no lines. A bare LF stays inside its line.
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at byte " << start;
    // EXPECT_NE records the failure but goes on, so the loop has to stop here: npos + 2 wraps
    // round to 1, and the search would start again near the beginning without end.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(TalvoGenCity, WritesTheModelsCsvFilesByteForByte) {
  testkit::ScratchDir dir;
  // The test makes no out directory itself, so the command has to, and its options must reach the
  // generator as 1200, 5 and Medium for the bytes to agree.
  ASSERT_EQ(run(TALVO_GEN, dir, "city --nodes 1200 --seed 5 --category medium -C out").code, 0);
  for (const netgen::CsvFile& f : netgen::city_csv(netgen::generate_city({1200, 5, netgen::Category::Medium})))
    EXPECT_EQ(testkit::read_file(dir / "out" / f.name), f.text) << f.name;
  EXPECT_FALSE(dir.exists("out/TALVO.WK1")) << "work files only when asked";
}

// 2,000 nodes through schemgeo: it must end well and give each section line
// the coordinates of the very nodes the model joined, which it only does when
// every node line's numbers were read apart as written.
TEST(TalvoGenCity, SchemgeoReadsTheWorkFilesAndFindsEveryNode) {
  testkit::ScratchDir dir;
  ASSERT_EQ(run(TALVO_GEN, dir, "city --nodes 2000 --seed 3 --workfiles").code, 0);
  // The command line names no category while the model here is Low, so this also pins low as the
  // command's default.
  const netgen::City city = netgen::generate_city({2000, 3, netgen::Category::Low});

  const auto wk1 = crlf_lines(dir.read("TALVO.WK1"));
  ASSERT_EQ(wk1.size(), city.nodes.size() + 1);
  for (const std::string& line : wk1) ASSERT_LE(line.size(), 98u);
  for (std::size_t k = 0; k < city.nodes.size(); ++k) {
    // The name takes the rest of the line from column 36, counted from 0; without this check
    // substr would throw on a shorter line. A line of exactly 36 bytes holds an empty name.
    ASSERT_GE(wk1[k + 1].size(), 36u);
    EXPECT_EQ(wk1[k + 1].substr(36), dosrt::utf8_to_cp866(city.nodes[k].name)) << k;
  }
  // The caption that names the pressures' unit, then one line a section.
  auto wk2 = crlf_lines(dir.read("TALVO.WK2"));
  ASSERT_EQ(wk2.size(), city.sections.size() + 1);
  EXPECT_EQ(wk2.front(), workfiles::section_caption(workfiles::PressureUnit::Kpa));
  EXPECT_EQ(workfiles::stated_pressure_unit(dir.read("TALVO.WK2")), workfiles::PressureUnit::Kpa);
  // With the caption gone, wk2[k] is section k. wk2 also serves as the copy from before schemgeo,
  // which changes TALVO.WK2 below.
  wk2.erase(wk2.begin());
  for (std::size_t k = 0; k < wk2.size(); ++k) ASSERT_EQ(wk2[k].size(), 125u) << k;
  EXPECT_EQ(crlf_lines(dir.read("trub.wrk")).size(), city.pipes.size() + 1);

  const Ran geo = run(SCHEMGEO, dir, "");
  ASSERT_EQ(geo.code, 0) << geo.err;
  auto done = crlf_lines(dir.read("TALVO.WK2"));
  // wk2 has lost its caption and done has not yet, hence the + 1.
  ASSERT_EQ(done.size(), wk2.size() + 1);
  done.erase(done.begin());
  for (std::size_t k = 0; k < city.sections.size(); ++k) {
    const netgen::Section& s = city.sections[k];
    const std::string& line = done[k];
    ASSERT_EQ(line.substr(0, 85), wk2[k].substr(0, 85));
    // Four numbers, each 8 columns wide, start at 85, 94, 103 and 112; stod skips their leading
    // blanks. They can be compared exactly because x and y are whole numbers, as the CSV tests
    // check. node1 and node2 are indexes into city.nodes, not node numbers.
    const double x1 = std::stod(line.substr(85, 8)), y1 = std::stod(line.substr(94, 8));
    const double x2 = std::stod(line.substr(103, 8)), y2 = std::stod(line.substr(112, 8));
    ASSERT_EQ(x1, city.nodes[s.node1].x) << "section " << s.number;
    ASSERT_EQ(y1, city.nodes[s.node1].y) << "section " << s.number;
    ASSERT_EQ(x2, city.nodes[s.node2].x) << "section " << s.number;
    ASSERT_EQ(y2, city.nodes[s.node2].y) << "section " << s.number;
  }
}

// The work files read back through the formats library's readers give the
// model's numbers: every node's number and place, every section's ends, pipe
// and diameter, every pipe of the list; on towns of each category.
TEST(TalvoGenCity, WorkFilesReadBackAsTheModel) {
  // Node numbers from -999 to 9999 are 999 + 1 + 9999 = 10999, so the last town is the largest the
  // work files can number. category and model say the same thing, once for the command line and
  // once for generate_city, and have to agree.
  const struct {
    int nodes;
    std::uint64_t seed;
    const char* category;
    netgen::Category model;
  } cases[] = {{10, 1, "low", netgen::Category::Low},
               {900, 7, "medium", netgen::Category::Medium},
               {10999, 2, "high", netgen::Category::High}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodes);
    testkit::ScratchDir dir;
    const std::string args = "city --nodes " + std::to_string(c.nodes) + " --seed " + std::to_string(c.seed) +
                             " --category " + c.category + " --workfiles";
    const Ran ran = run(TALVO_GEN, dir, args);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const netgen::City city = netgen::generate_city({c.nodes, c.seed, c.model});

    const auto wk1 = workfiles::read_node_file(dir.read("TALVO.WK1"));
    ASSERT_TRUE(wk1) << wk1.line << ": " << wk1.error;
    ASSERT_EQ(wk1.value->header.nuzl, static_cast<int>(city.nodes.size()));
    EXPECT_EQ(wk1.value->header.hdr2, 2);
    EXPECT_EQ(wk1.value->header.hdr3, 1);
    ASSERT_EQ(wk1.value->nodes.size(), city.nodes.size());
    for (std::size_t k = 0; k < city.nodes.size(); ++k) {
      const workfiles::NodeLine& n = wk1.value->nodes[k];
      ASSERT_EQ(n.nn, city.nodes[k].number) << k;
      ASSERT_EQ(n.xx, city.nodes[k].x) << k;
      ASSERT_EQ(n.yy, city.nodes[k].y) << k;
    }
    const auto wk2 = workfiles::read_section_file(dir.read("TALVO.WK2"));
    ASSERT_TRUE(wk2) << wk2.line << ": " << wk2.error;
    ASSERT_EQ(wk2.value->size(), city.sections.size());
    for (std::size_t k = 0; k < city.sections.size(); ++k) {
      const netgen::Section& s = city.sections[k];
      const workfiles::SectionLine& line = (*wk2.value)[k];
      ASSERT_EQ(line.number, s.number) << k;
      ASSERT_EQ(line.t1, city.nodes[s.node1].number) << k;
      ASSERT_EQ(line.t2, city.nodes[s.node2].number) << k;
      ASSERT_EQ(line.field5, s.pipe_type) << k;
      // The flow is compared as a float: the text in the line must read back as the same float the
      // model's value narrows to.
      ASSERT_EQ(line.rashod, static_cast<float>(city.estimate.flow_m3_h[k])) << k;
    }
    const auto pipes = workfiles::read_pipe_list(dir.read("trub.wrk"));
    ASSERT_TRUE(pipes) << pipes.line << ": " << pipes.error;
    ASSERT_EQ(pipes.value->size(), city.pipes.size());
    for (std::size_t k = 0; k < city.pipes.size(); ++k) {
      EXPECT_EQ((*pipes.value)[k].type, city.pipes[k].type);
      EXPECT_EQ((*pipes.value)[k].nominal, city.pipes[k].nominal_mm);
      EXPECT_EQ((*pipes.value)[k].name, dosrt::utf8_to_cp866(city.pipes[k].material));
    }
  }
}

// Status 2 goes with a command line that cannot be taken, 1 with one that is well formed but asks
// for too many nodes: 11000 lies within 1 to 100000 yet is one over the 10999 numbers, and is
// refused even without --workfiles.
TEST(TalvoGenCity, RefusesBadCommandLinesAndCitiesTheWorkFilesCannotNumber) {
  const struct {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"city --nodes 11000", 1, "11000 nodes: the work files' node numbers (-999..9999) hold 10999 at most"},
      {"city --nodes 11000 --workfiles", 1, "hold 10999 at most"},
      {"city --nodes 0", 2, "--nodes takes 1 to 100000"},
      {"city --nodes 100001", 2, "--nodes takes 1 to 100000"},
      {"city --nodes 10 --category mid", 2, "--category takes low, medium or high"},
      {"city --seed 4", 2, "city needs --nodes"},
      {"city --nodes 10 --sections 5", 2, "unknown option --sections"},
      {"city --nodes", 2, "--nodes needs a value"},
      {"network --nodes 10 --sections 5 --workfiles", 2, "--workfiles needs a value"},
  };
  for (const auto& k : cases) {
    testkit::ScratchDir dir;
    const Ran r = run(TALVO_GEN, dir, k.args);
    EXPECT_EQ(r.code, k.code) << k.args;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
    for (const char* file : {"nodes.csv", "general.csv", "TALVO.WK1"}) EXPECT_FALSE(dir.exists(file)) << k.args;
  }
}

}  // namespace
