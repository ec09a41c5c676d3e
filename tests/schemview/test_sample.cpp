// The sample network of examples/sample/ holds together: its files keep the
// fixed columns and line ends of their formats, schemgeo and the checks take
// it as it is, and the report and pipe list agree with the work files.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "dosrt/scan.hpp"
#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

// Splits at CR LF and leaves the line ends out. A tail without its CR LF fails the expectation and
// is not returned; a lone LF stays inside its line. Empty input gives no lines.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = bytes.find("\r\n", start)) != std::string::npos; start = lf + 2)
    lines.push_back(bytes.substr(start, lf - start));
  EXPECT_EQ(start, bytes.size()) << "the file does not end with CR LF";
  return lines;
}

// Splits at every comma and keeps the apostrophes, which is why the block names below are compared
// as "'USEL'". A comma inside a quoted text would split it too, and an empty line gives no fields
// at all.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

// Columns count from 0, with `to` excluded. A line shorter than `to` is not blank, so this checks
// the length as well: blank(l, 14, 36) needs at least 36 characters.
bool blank(const std::string& s, std::size_t from, std::size_t to) {
  return s.size() >= to && s.find_first_not_of(' ', from) >= to;
}

const std::vector<std::string> kFiles = {"TALVO.WK1", "TALVO.WK2", "razbor.txt", "trub.wrk"};

TEST(Sample, EveryLineEndsWithCrLfAndNoOtherCr) {
  for (const auto& name : kFiles) {
    const std::string bytes = testkit::read_file(viewkit::sample_dir() / name);
    std::size_t crs = 0, crlfs = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r') ++crs;
      if (bytes[i] == '\n') {
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " byte " << i;
        ++crlfs;
      }
    }
    // Every LF was counted, so equal counts leave no CR over: "\r\r\n" gives 2 against 1. The
    // check inside the loop is still needed, since a lone LF and a lone CR would balance here.
    EXPECT_EQ(crs, crlfs) << name;
    EXPECT_EQ(bytes.find('\x1A'), std::string::npos) << name;
  }
}

TEST(Sample, WorkFilesKeepTheirFixedColumns) {
  const auto wk1 = lines_of(testkit::read_file(viewkit::sample_dir() / "TALVO.WK1"));
  ASSERT_GE(wk1.size(), 41U);
  // The header's first five columns hold the number of node lines, which is every line but the
  // header itself.
  EXPECT_EQ(std::stoul(wk1[0].substr(0, 5)), wk1.size() - 1);
  EXPECT_TRUE(blank(wk1[0], 5, 58));
  for (std::size_t i = 1; i < wk1.size(); ++i) {
    const std::string& l = wk1[i];
    EXPECT_LE(l.size(), 98U) << "line " << i + 1;
    // Right-aligned with a blank in front, so that the numbers never run together.
    EXPECT_EQ(l[0], ' ');
    EXPECT_EQ(l[4], ' ');
    EXPECT_EQ(l[9], ' ');
    // The pressure read back from column 26 after schemgeo lies in this stretch, so the sample
    // must come without it.
    EXPECT_TRUE(blank(l, 14, 36)) << "line " << i + 1;
  }
  const auto wk2 = lines_of(testkit::read_file(viewkit::sample_dir() / "TALVO.WK2"));
  for (std::size_t i = 0; i < wk2.size(); ++i) {
    // Lines that start with two asterisks are not sections; processed_sample passes over them in
    // the same way.
    if (wk2[i].rfind("**", 0) == 0) continue;
    EXPECT_EQ(wk2[i][0], '*');
    EXPECT_EQ(wk2[i].size(), 125U) << "line " << i + 1;
    EXPECT_TRUE(blank(wk2[i], 50, 125)) << "line " << i + 1;
  }
}

TEST(Sample, ChecksCleanBeforeAndAfterSchemgeo) {
  ScratchDir dir;
  dir.copy_from(viewkit::sample_dir());
  auto c = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(c.code, 0) << c.out;
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  c = viewkit::schemview({"-C", dir.path().string(), "--check"});
  EXPECT_EQ(c.code, 0) << c.out;
  EXPECT_EQ(viewkit::schemview({"-C", dir.path().string()}).code, 0);
}

struct Network {
  std::map<int, float> pressure;  // of every node after schemgeo
  struct Section {
    int number, t1, t2, pipe;
    float dav1, dav2;
  };
  // In the order of TALVO.WK2; the report's UCHAST lines are matched to these by position.
  std::vector<Section> sections;
};

Network processed_sample(ScratchDir& dir) {
  dir.copy_from(viewkit::sample_dir());
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  Network net;
  const auto wk1 = lines_of(dir.read("TALVO.WK1"));
  for (std::size_t i = 1; i < wk1.size(); ++i) {
    std::int16_t nn = 0;
    float dav = 0;
    dosrt::scan(wk1[i], "%4d", {&nn});
    // substr throws on a line shorter than 26 characters, so a cut-off node line ends the test.
    dosrt::scan(wk1[i].substr(26), "%f", {&dav});
    net.pressure[nn] = dav;
  }
  for (const auto& l : lines_of(dir.read("TALVO.WK2"))) {
    if (l.rfind("**", 0) == 0) continue;
    std::int16_t n = 0, t1 = 0, t2 = 0, pipe = 0, diam = 0;
    char dash = 0;
    float flow = 0, d1 = 0, d2 = 0;
    // %1s takes the dash between the two nodes; otherwise the second %d would read "1-2" as 1 and
    // -2. The flow is read to get past it to the pressures.
    dosrt::scan(l.substr(1), "%d%d%1s%d%d%f%f%f%d", {&n, &t1, &dash, &t2, &pipe, &flow, &d1, &d2, &diam});
    net.sections.push_back({n, t1, t2, pipe, d1, d2});
  }
  return net;
}

TEST(Sample, PressuresFallAwayFromTheSourceAndAgreeAtEveryNode) {
  ScratchDir dir;
  const Network net = processed_sample(dir);
  EXPECT_GE(net.pressure.size(), 40U);
  EXPECT_LE(net.pressure.size(), 80U);
  for (const auto& s : net.sections) {
    EXPECT_GE(s.dav1, s.dav2) << "section " << s.number << ": the first end is the upstream one";
    // schemgeo keeps the pressure of the last section naming a node: every
    // section must give each node the same one.
    EXPECT_FLOAT_EQ(net.pressure.at(s.t1), s.dav1) << "section " << s.number;
    EXPECT_FLOAT_EQ(net.pressure.at(s.t2), s.dav2) << "section " << s.number;
  }
  // Exactly one node may have the highest pressure. Comparing floats with == is sound here, as
  // `highest` is a copy of one of them.
  int sources = 0;
  float highest = 0;
  for (const auto& [nn, p] : net.pressure) highest = std::max(highest, p);
  for (const auto& [nn, p] : net.pressure) sources += p == highest ? 1 : 0;
  EXPECT_EQ(sources, 1);
}

TEST(Sample, ReportAndPipeListAgreeWithTheWorkFiles) {
  ScratchDir dir;
  const Network net = processed_sample(dir);
  std::map<std::string, int> blocks;
  std::vector<std::vector<std::string>> uchast;
  std::set<int> consumers, usel;
  for (const auto& l : lines_of(testkit::read_file(viewkit::sample_dir() / "razbor.txt"))) {
    const auto f = fields(l);
    ++blocks[f[0]];
    if (f[0] == "'UCHAST'") uchast.push_back(f);
    if (f[0] == "'USEL'") usel.insert(std::stoi(f[8]));
    if (f[0] == "'OBS'") {
      EXPECT_EQ(f.size(), 23U);
    }
  }
  // operator[] makes a missing block 0, so its absence shows as a failed count.
  EXPECT_EQ(blocks["'OBS'"], 1);
  EXPECT_GE(blocks["'ISTK'"], 1);
  // Fatal, since the loop below indexes both lists by the same i.
  ASSERT_EQ(uchast.size(), net.sections.size());
  for (std::size_t i = 0; i < uchast.size(); ++i) {
    EXPECT_EQ(std::stoi(uchast[i][1]), net.sections[i].number);
    EXPECT_EQ(std::stoi(uchast[i][2]), net.sections[i].t1);
    EXPECT_EQ(std::stoi(uchast[i][3]), net.sections[i].t2);
    EXPECT_EQ(std::stoi(uchast[i][7]), net.sections[i].pipe);
  }
  std::set<int> nodes;
  for (const auto& [nn, p] : net.pressure) nodes.insert(nn);
  // Whole sets are compared, so a node missing on either side fails.
  EXPECT_EQ(usel, nodes);

  const auto trub = lines_of(testkit::read_file(viewkit::sample_dir() / "trub.wrk"));
  std::set<int> pipes;
  for (std::size_t i = 1; i < trub.size(); ++i) {
    EXPECT_NE(trub[i].find('*'), std::string::npos);
    // Skips the first column, then stoi reads the pipe's number up to the first character that is
    // not a digit.
    pipes.insert(std::stoi(trub[i].substr(1)));
  }
  // One way only: the list may hold pipes that no section uses.
  for (const auto& s : net.sections) EXPECT_TRUE(pipes.count(s.pipe)) << "section " << s.number;
}

}  // namespace
