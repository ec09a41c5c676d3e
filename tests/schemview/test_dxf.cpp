// The DXF for CAD read back with GDAL's ogrinfo: the entities on each layer
// (a pipe line a section of its class, a symbol and a label a node, the
// texts of the main inscription), and the pipes at their drawing coordinates
// in metres, 1:1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

struct Entity {
  std::string layer, geometry;
};

std::vector<Entity> read_back(const std::filesystem::path& dxf, const ScratchDir& dir) {
  const std::string command = "ogrinfo -ro -al -q '" + dxf.string() + "' > '" + (dir / "ogr.txt").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Entity> out;
  std::istringstream in(dir.read("ogr.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("OGRFeature(") != std::string::npos) out.emplace_back();
    if (out.empty()) continue;
    if (const auto at = line.find("Layer (String) = "); at != std::string::npos) out.back().layer = line.substr(at + 17);
    if (line.starts_with("  LINESTRING") || line.starts_with("  POINT")) out.back().geometry = line.substr(2);
  }
  return out;
}

TEST(Dxf, LayersPerKindAndPipesAtTheirCoordinates) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", "s.dxf", "--pressure-unit", "кгс/см²", "--designation",
                                     "123-ГСН", "--stats"});
  ASSERT_EQ(c.code, 0) << c.err;
  const auto entities = read_back(dir / "s.dxf", dir);
  std::map<std::string, int> per_layer;
  for (const Entity& e : entities) ++per_layer[e.layer];
  // The worked example: five sections of the classes 40, 50, 65, 100, 600, five nodes, every label placed.
  for (const char* pipes : {"PIPES_DN40", "PIPES_DN50", "PIPES_DN65", "PIPES_DN100", "PIPES_DN600"})
    EXPECT_EQ(per_layer[pipes], 1) << pipes;
  EXPECT_EQ(per_layer["NODES"], 5);
  EXPECT_EQ(per_layer["NODE_LABELS"], 5);
  EXPECT_GT(per_layer["TITLE_BLOCK"], 40);
  EXPECT_GT(per_layer["FRAME"], 0);
  EXPECT_GT(per_layer["PRESSURE_MARKS"], 0);
  EXPECT_EQ(per_layer["SHEET"], 0) << "every mark on a layer of its kind";
  // Every pipe from one node to another at their coordinates in TALVO.WK1 (the worked example's units are metres).
  std::set<std::pair<long, long>> nodes;
  std::istringstream wk1(dir.read("TALVO.WK1"));
  std::string text;
  std::getline(wk1, text);  // the header
  while (std::getline(wk1, text))
    if (text.size() >= 14) nodes.insert({std::stol(text.substr(4, 5)), std::stol(text.substr(9, 5))});
  const std::regex line(R"(LINESTRING \(([-0-9.e]+) ([-0-9.e]+),([-0-9.e]+) ([-0-9.e]+)\))");
  int pipes_at_nodes = 0;
  for (const Entity& e : entities) {
    std::smatch m;
    if (!e.layer.starts_with("PIPES_DN") || !std::regex_search(e.geometry, m, line)) continue;
    for (const int k : {1, 3}) {
      const double x = std::stod(m[k]), y = std::stod(m[k + 1]);
      EXPECT_TRUE(nodes.count({std::lround(x), std::lround(y)}) && std::abs(x - std::round(x)) < 0.01 &&
                  std::abs(y - std::round(y)) < 0.01)
          << e.geometry;
    }
    ++pipes_at_nodes;
  }
  EXPECT_EQ(pipes_at_nodes, 5);
  // The texts are Cyrillic and read back as written.
  EXPECT_NE(dir.read("ogr.txt").find("123-ГСН"), std::string::npos);
  EXPECT_NE(dir.read("ogr.txt").find("Разраб."), std::string::npos);
}

TEST(Dxf, AnAtlasIsNoDxf) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", "s.dxf", "--tiles", "--pressure-unit", "кгс/см²"});
  EXPECT_EQ(c.code, 2);
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{"schemview: DXF пишется одним листом в масштабе 1:1, его масштабирует "
                                                    "САПР: уберите --tiles"});
  EXPECT_FALSE(dir.exists("s.dxf"));
}

}  // namespace
