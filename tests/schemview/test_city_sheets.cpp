// The label guarantees as properties of the sheets drawn for generated city
// networks (dense centres, sparse outskirts, coincident valve nodes, service
// lines, second lines beside mains) of 1,000 to 5,000 nodes, at every sheet
// size and as an atlas, counted from the SVG's own geometry.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <regex>

#include "dosrt/runtime.hpp"
#include "layout.hpp"
#include "pipefacts.hpp"
#include "print.hpp"
#include "schemview.hpp"
#include "sheetkit.hpp"
#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

// A city's work files after schemgeo, made once for each size.
const std::filesystem::path& city(int nodes) {
  static std::map<int, std::unique_ptr<ScratchDir>> made;
  auto& dir = made[nodes];
  if (!dir) {
    dir = std::make_unique<ScratchDir>();
    const std::string command = "cd '" + dir->path().string() + "' && '" TALVO_GEN "' city --nodes " +
                                std::to_string(nodes) + " --seed " + std::to_string(nodes % 7 + 1) +
                                " --workfiles >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_EQ(viewkit::schemgeo_in(dir->path()), 0);
  }
  return dir->path();
}

struct SheetCase {
  int nodes;
  std::string sheet;
  bool portrait;
  bool remarks = false;  // the street names under the labels
};

class CitySheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(CitySheets, NoLabelOverAnotherOrASymbolAndNoPipeOverOneWherePlaceIsFree) {
  const SheetCase& c = GetParam();
  ScratchDir out;
  std::vector<std::string> args = {"-C", city(c.nodes).string(), "-o", (out / "s.svg").string(), "--sheet", c.sheet,
                                   "--stats"};
  if (c.portrait) args.push_back("--portrait");
  if (c.remarks) args.push_back("--remarks");
  const auto run = viewkit::schemview(args);
  ASSERT_EQ(run.code, 0) << run.err;
  const sheetkit::Sheet sheet = sheetkit::read_sheet(out / "s.svg");
  std::size_t drawn = 0;
  for (const auto& l : sheet.labels) drawn += l.nodes;
  ASSERT_EQ(drawn, static_cast<std::size_t>(c.nodes));
  EXPECT_LT(sheet.labels.size(), drawn) << "a generated town has coincident nodes, each pair one symbol";
  const auto found = sheetkit::faults(sheet);
  EXPECT_TRUE(found.empty()) << found.size() << " faults, the first: " << found.front();
  if (getenv("SHEET_FAULTS")) for (const auto& f : found) std::cerr << f << "\n";
  // --stats counts what the sheet shows.
  std::size_t shown = 0;
  for (const auto& l : sheet.labels) shown += l.shown ? 1 : 0;
  EXPECT_NE(run.out.find("размещено " + std::to_string(shown) + " "), std::string::npos) << run.out;
  EXPECT_GT(shown, 0U);
}

std::vector<SheetCase> sheet_cases() {
  std::vector<SheetCase> out;
  for (const int n : {1000, 2500, 5000})
    for (const char* s : {"A4", "A3", "A2", "A1", "A0"}) out.push_back({n, s, false});
  out.push_back({2500, "A3", true});
  out.push_back({2500, "A1", false, true});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CitySheets, ::testing::ValuesIn(sheet_cases()), [](const auto& p) {
  return "Nodes" + std::to_string(p.param.nodes) + p.param.sheet + (p.param.portrait ? "Portrait" : "") +
         (p.param.remarks ? "Remarks" : "");
});

// An atlas at a fixed scale: every sheet keeps the guarantees, names its
// neighbours both ways, carries the key map and a match line a neighbour, and
// shows a label only whole and only where its node stands; sheet 1 is the
// overview, with every other sheet's outline and number.
TEST(CityAtlas, EverySheetKeepsTheGuaranteesAndNamesItsNeighbours) {
  ScratchDir out;
  const auto run = viewkit::schemview({"-C", city(2500).string(), "-o", (out / "atlas.svg").string(), "--sheet", "A3",
                                       "--tiles", "--scale", "1:10000", "--stats"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 2U);
  ASSERT_LT(files.size(), 100U);
  EXPECT_NE(run.out.find(std::to_string(files.size()) + " лист"), std::string::npos) << run.out;
  std::map<std::size_t, std::vector<int>> named;  // sheet number: the neighbours it names
  // Labels the plan's place would cut on the sheet of their node: placed again
  // inside it, or, where no room is free there, left off it.
  std::size_t cut_off = 0, inward = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].filename().string(), "atlas-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + ".svg")
        << "fewer than 100 sheets are numbered in two digits";
    if (i == 0) {
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_file(files[i].c_str()));
      std::vector<int> numbers;
      for (const auto& t : viewkit::with_class(doc, "tspan", "overview-number")) numbers.push_back(t.node().text().as_int());
      std::vector<int> expected;
      for (int n = 2; n <= static_cast<int>(files.size()); ++n) expected.push_back(n);
      EXPECT_EQ(numbers, expected);
      EXPECT_EQ(viewkit::with_class(doc, "rect", "overview-sheet").size(), files.size() - 1);
      for (const auto& t : doc.select_nodes("//tspan"))
        EXPECT_GE(viewkit::number_attr(t.node(), "font-size"), 2.5);
      continue;
    }
    const sheetkit::Sheet s = sheetkit::read_sheet(files[i]);
    const auto found = sheetkit::faults(s, false);
    EXPECT_TRUE(found.empty()) << files[i].filename() << ": " << found.size() << " faults, the first: " << found.front();
    EXPECT_TRUE(s.key_map) << files[i].filename() << ": every sheet carries the key map";
    bool something = false;
    for (const auto& l : s.labels) {
      const bool on_sheet = schemview::distance(l.symbol.centre, s.plot) <= l.symbol.radius;
      something = something || on_sheet;
      // A label its node's sheet would cut is placed again inside that sheet.
      if (schemview::inside(schemview::Box{l.symbol.centre.x, l.symbol.centre.y, l.symbol.centre.x, l.symbol.centre.y}, s.plot))
        cut_off += l.cls.find(" elsewhere") != std::string::npos ? 1 : 0;
      inward += l.cls.find(" inward") != std::string::npos ? 1 : 0;
      if (!l.shown) continue;
      EXPECT_TRUE(on_sheet) << files[i].filename() << ": the label of node " << l.number << " without its node";
      EXPECT_TRUE(schemview::inside(l.ink, s.plot.grown(0.05))) << files[i].filename() << ": node " << l.number << "'s label cut";
    }
    EXPECT_TRUE(something || !s.pipes.empty()) << files[i].filename() << " shows nothing";
    EXPECT_EQ(testkit::read_file(files[i]).find("совмещать с листом") != std::string::npos, !s.neighbour_notes.empty());
    for (const auto& note : s.neighbour_notes) named[i + 1].push_back(std::stoi(note.substr(note.rfind(' ') + 1)));
  }
  EXPECT_GT(inward, 0U) << "labels at a sheet's edge stand inward on the sheet of their node (" << cut_off << " left off it)";
  for (const auto& [sheet, neighbours] : named)
    for (const int n : neighbours) {
      ASSERT_TRUE(named.count(static_cast<std::size_t>(n))) << "sheet " << sheet << " names sheet " << n;
      const auto& back = named[static_cast<std::size_t>(n)];
      EXPECT_NE(std::find(back.begin(), back.end(), static_cast<int>(sheet)), back.end())
          << "sheet " << sheet << " names " << n << ", which does not name it back";
    }
}

// The pipe labels of an atlas at the scale it picks, the short service lines
// and the fittings between valve nodes included: each along its pipe or on a
// leader, none over another mark; the scale is the atlas's own, chosen with
// them counted.
TEST(CityAtlas, PipeLabelsAlongOrOnALeaderNoneOverAnotherMark) {
  dosrt::Runtime rt({.dir = city(1000)});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network);
  const auto facts = schemview::read_pipe_facts(city(1000), *loaded.network);
  schemview::PlanOptions o;
  o.date = "01.01.2027";
  o.pressure_unit = "кПа";
  o.tiles = true;
  for (std::size_t k = 0; k < loaded.network->sections.size(); ++k)
    o.pipe_texts.push_back(
        schemview::pipe_label_text(facts.sections[k], loaded.network->sections[k].klass, schemview::PipeLabels::Full));
  const auto planned = schemview::lay_out(*loaded.network, o);
  ASSERT_TRUE(planned.plan) << planned.error;
  const auto& plan = *planned.plan;
  EXPECT_EQ(plan.pipe_labels.size() + plan.pipe_labels_left_out, loaded.network->sections.size());
  const auto on_leader = std::count_if(plan.pipe_labels.begin(), plan.pipe_labels.end(), [](const auto& l) { return l.on_leader; });
  EXPECT_GT(on_leader, 0) << "a city's service lines are too short for a label along them";
  viewkit::expect_pipe_labels_apart(plan);
}

// The pipe labels' second look, after every label's first and after the node
// labels at the sheets' edges moved inward: it adds labels on leaders where
// the first look found no place, moves none that the first placed, and keeps
// clear of the labels moved inward.
TEST(CityAtlas, PipeLabelsSecondLookOnlyAdds) {
  dosrt::Runtime rt({.dir = city(1000)});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network);
  const auto facts = schemview::read_pipe_facts(city(1000), *loaded.network);
  schemview::PlanOptions o;
  o.date = "01.01.2027";
  o.pressure_unit = "кПа";
  o.tiles = true;
  o.format = schemview::SheetFormat{schemview::Paper::A4, true};
  for (std::size_t k = 0; k < loaded.network->sections.size(); ++k)
    o.pipe_texts.push_back(
        schemview::pipe_label_text(facts.sections[k], loaded.network->sections[k].klass, schemview::PipeLabels::Full));
  const auto planned = schemview::lay_out(*loaded.network, o);
  ASSERT_TRUE(planned.plan) << planned.error;
  const auto& plan = *planned.plan;
  schemview::Plan before_labels = plan;
  before_labels.pipe_labels.clear();
  const auto first = schemview::place_pipe_labels(before_labels, o.pipe_texts);
  ASSERT_GT(plan.pipe_labels.size(), first.labels.size()) << "the second look places none";
  EXPECT_EQ(plan.pipe_labels_left_out, first.left_out - (plan.pipe_labels.size() - first.labels.size()));
  for (std::size_t i = 0; i < first.labels.size(); ++i) {
    EXPECT_EQ(plan.pipe_labels[i].pipe, first.labels[i].pipe);
    EXPECT_EQ(plan.pipe_labels[i].centre.x, first.labels[i].centre.x);
    EXPECT_EQ(plan.pipe_labels[i].centre.y, first.labels[i].centre.y);
  }
  for (std::size_t i = first.labels.size(); i < plan.pipe_labels.size(); ++i) {
    const auto& l = plan.pipe_labels[i];
    EXPECT_TRUE(l.on_leader) << "pipe " << l.pipe;
    const schemview::Box box{l.centre.x - l.width / 2, l.centre.y - l.height / 2, l.centre.x + l.width / 2,
                             l.centre.y + l.height / 2};
    for (const auto& sheet : plan.inward)
      for (const auto& moved : sheet)
        EXPECT_FALSE(schemview::overlap(box, moved.label.box)) << "pipe " << l.pipe << ", node " << moved.node;
  }
  viewkit::expect_pipe_labels_apart(plan);
}

// The pages of a PDF as images at 30 dpi, by poppler's pdftoppm, in order.
std::vector<std::string> page_images(const std::string& pdf) {
  ScratchDir dir;
  dir.write("a.pdf", pdf);
  const std::string command = "pdftoppm -r 30 '" + (dir.path() / "a.pdf").string() + "' '" + (dir.path() / "p").string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".ppm") files.push_back(e.path());
  std::sort(files.begin(), files.end());  // p-01.ppm, p-02.ppm, ...: the same width of numbers
  std::vector<std::string> images;
  for (const auto& f : files) images.push_back(dir.read(f.filename().string()));
  return images;
}

// An atlas prepared and printed on many workers is the one a single worker
// makes, byte for byte: the labels moved inward at the sheets' edges, and the
// PDF, whose parts printed side by side and joined show page for page what
// the atlas printed as one document shows.
TEST(CityAtlas, TheSameOnOneWorkerAsOnMany) {
  dosrt::Runtime rt({.dir = city(1000)});
  const auto loaded = schemview::load_network(rt);
  ASSERT_TRUE(loaded.network);
  schemview::PlanOptions o;
  o.date = "01.01.2027";
  o.pressure_unit = "кПа";
  o.tiles = true;
  o.format = schemview::SheetFormat{schemview::Paper::A4, true};
  o.jobs = 1;
  const auto one = schemview::lay_out(*loaded.network, o);
  o.jobs = 8;
  const auto many = schemview::lay_out(*loaded.network, o);
  ASSERT_TRUE(one.plan && many.plan);
  ASSERT_EQ(one.plan->inward.size(), many.plan->inward.size());
  std::size_t moved = 0;
  for (std::size_t t = 0; t < one.plan->inward.size(); ++t) {
    const auto &a = one.plan->inward[t], &b = many.plan->inward[t];
    ASSERT_EQ(a.size(), b.size()) << "sheet " << t;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].node, b[i].node);
      EXPECT_EQ(a[i].label.how, b[i].label.how);
      EXPECT_EQ(a[i].label.box.left, b[i].label.box.left);
      EXPECT_EQ(a[i].label.box.top, b[i].label.box.top);
    }
    moved += a.size();
  }
  EXPECT_GT(moved, 0U) << "no label moved inward: the fixture shows nothing";
  const auto& plan = *one.plan;
  ASSERT_GT(schemview::sheet_count(plan), schemview::kMostPdfParts) << "the atlas would not be printed in parts";
  const std::string created = "2027-01-01T12:00:00Z";
  const auto by_one = schemview::render_pdf(plan, 1, created), by_many = schemview::render_pdf(plan, 8, created);
  ASSERT_TRUE(by_one.bytes && by_many.bytes) << by_one.error << by_many.error;
  EXPECT_TRUE(*by_one.bytes == *by_many.bytes) << "the file depends on the number of workers";
  const auto whole = schemview::render_pdf(plan, 1, created, 1);
  ASSERT_TRUE(whole.bytes) << whole.error;
  EXPECT_EQ(by_many.bytes->substr(0, 8), whole.bytes->substr(0, 8)) << "the PDF version";
  const auto joined = page_images(*by_many.bytes), single = page_images(*whole.bytes);
  ASSERT_EQ(joined.size(), schemview::sheet_count(plan));
  ASSERT_EQ(joined.size(), single.size());
  for (std::size_t p = 0; p < joined.size(); ++p) EXPECT_TRUE(joined[p] == single[p]) << "page " << p + 1;
}

}  // namespace
