// The picture of the worked example read back as XML data: what is drawn, where
// each label stands, and that the work files stay as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "dosrt/cp866.hpp"
#include "viewkit.hpp"

namespace {

using namespace dosrt::literals;
using testkit::ScratchDir;
using viewkit::number_attr;
using viewkit::with_class;

// One run of schemview with its results. The scratch directory is a member, so the files stay at
// hand for as long as the test looks at the picture.
struct Drawn {
  ScratchDir dir;
  viewkit::Console console;
  pugi::xml_document doc;
  pugi::xml_parse_result parsed;
};

// Draws the files of `from` (optionally changed by `edit`) and parses the picture.
void draw(Drawn& d, const std::filesystem::path& from) {
  d.dir.copy_from(from);
  d.console = viewkit::schemview({"-C", d.dir.path().string(), "--pressure-unit", "кгс/см²"});
  // With no picture, `parsed` keeps its default state, which pugixml defines as a failure. The
  // caller's ASSERT_TRUE(d.parsed) then stops the test, and `console` still holds the exit code
  // and the messages.
  if (!d.dir.exists("schema.svg")) return;
  std::string error;
  EXPECT_TRUE(viewkit::well_formed(d.dir.read("schema.svg"), error)) << error;
  d.parsed = d.doc.load_file((d.dir / "schema.svg").c_str());
}

// Positions are in the picture's own units, millimetres of the sheet, with y growing downwards as
// in SVG.
struct NodeDrawn {
  double cx, cy;      // the symbol's centre
  double x, y;        // label anchor
  std::string cls;    // of the node's group
  std::string title;  // its tooltip
};

// Reads the node groups back, keyed by the number printed in each label. Two groups with the same
// number would fall into one entry, so a test that needs every node also checks the size of the
// map. A label without a number makes std::stoi throw, which fails the test.
std::map<int, NodeDrawn> nodes_of(const pugi::xml_document& doc) {
  std::map<int, NodeDrawn> out;
  for (const auto& g : with_class(doc, "g", "node")) {
    const pugi::xml_node n = g.node();
    const pugi::xml_node label = n.find_child_by_attribute("text", "class", "label");
    const int number = std::stoi(label.find_child_by_attribute("tspan", "class", "number").text().get());
    double cx = number_attr(n.child("circle"), "cx"), cy = number_attr(n.child("circle"), "cy");
    // A rect gives its corner and not its centre, so half the size is added: x = 10 with width 4
    // gives cx = 12.
    if (!n.child("circle")) {  // a source's square
      const pugi::xml_node r = n.child("rect");
      cx = number_attr(r, "x") + number_attr(r, "width") / 2;
      cy = number_attr(r, "y") + number_attr(r, "height") / 2;
    }
    out[number] = {cx, cy, number_attr(label, "x"), number_attr(label, "y"), n.attribute("class").value(),
                   n.child("title").text().get()};
  }
  return out;
}

// The quadrant of the label's anchor around the circle, y pointing up.
int quadrant(const NodeDrawn& n) {
  // SVG's y grows downwards, so a smaller y is higher up. With the circle at (100, 100), an anchor
  // at (103, 96) is right and up, quadrant 1, and one at (97, 104) is left and down, quadrant 3.
  // An anchor exactly level with the centre counts as down, and one exactly above or below it as
  // left.
  const bool right = n.x > n.cx, up = n.y < n.cy;
  return up ? (right ? 1 : 2) : (right ? 4 : 3);
}

TEST(SchemviewSvg, WorkedExampleDrawsEverySectionAndNode) {
  Drawn d;
  draw(d, viewkit::worked_processed());
  ASSERT_EQ(d.console.code, 0) << d.console.err;
  // draw() passes --pressure-unit, so even the note about an assumed unit has no reason to appear.
  EXPECT_EQ(d.console.err, "");
  ASSERT_TRUE(d.parsed) << d.parsed.description();

  const pugi::xml_node svg = d.doc.child("svg");
  EXPECT_STREQ(svg.attribute("width").value(), "420.00mm");
  EXPECT_STREQ(svg.attribute("height").value(), "297.00mm");
  EXPECT_STREQ(svg.attribute("viewBox").value(), "0 0 420.00 297.00");

  EXPECT_EQ(with_class(d.doc, "line", "section").size(), 5U);
  EXPECT_EQ(with_class(d.doc, "g", "node").size(), 5U);

  std::map<int, std::pair<double, std::string>> look;  // width and colour of each class
  for (const auto& l : with_class(d.doc, "line", "section")) {
    const std::string cls = l.node().attribute("class").value();
    // The class number is read out of the class attribute: from "section dn65" the text after "dn"
    // gives 65. Sections of one class would share an entry, the last one winning.
    look[std::stoi(cls.substr(cls.find("dn") + 2))] = {number_attr(l.node(), "stroke-width"), l.node().attribute("stroke").value()};
  }
  ASSERT_EQ(look.size(), 5U);  // classes 40, 50, 65, 100, 600
  // The map is ordered by diameter, so neighbours in it are neighbouring classes. A larger class
  // may be drawn as wide as the one before it, but then its colour has to differ. The size check
  // above also keeps std::next from stepping past the end of an empty map.
  for (auto it = look.begin(); std::next(it) != look.end(); ++it) {
    EXPECT_LE(it->second.first, std::next(it)->second.first) << "class " << it->first << " is wider than the next";
    EXPECT_NE(it->second, std::next(it)->second) << "classes " << it->first << " and the next look alike";
  }

  // The samples are collected in document order, so the comparison fixes the legend's order,
  // smallest diameter first, as well as its contents.
  std::vector<std::string> legend;
  for (const auto& s : with_class(d.doc, "line", "sample")) legend.emplace_back(s.node().attribute("class").value());
  EXPECT_EQ(legend, (std::vector<std::string>{"sample dn40", "sample dn50", "sample dn65", "sample dn100", "sample dn600"}));

  // The main inscription: the value under each head of Стадия, Лист, Листов,
  // the scale in the drawing's name, the counts with the units, the format
  // under the frame.
  std::map<std::string, std::string> block;
  // The spans are walked in document order and each value is filed under the last caption seen
  // before it. Values ahead of the first caption are dropped, and a second value under the same
  // caption replaces the first.
  std::string caption;
  for (const auto& t : d.doc.select_nodes("//g[contains(@class,'titleblock')]//tspan")) {
    const std::string cls = t.node().attribute("class").value();
    if (cls == "caption") caption = t.node().text().get();
    if (cls == "value" && !caption.empty()) block[caption] = t.node().text().get();
  }
  EXPECT_EQ(block["Лист"], "1");
  EXPECT_EQ(block["Листов"], "1");
  // These pieces are sought in the raw file, each with the < that ends its text. At 1:100 the
  // network of 30 x 20 m takes 300 x 200 mm, which fits on 420 x 297; at twice that size it would
  // not.
  const std::string text = d.dir.read("schema.svg");
  EXPECT_NE(text.find("М 1:100<"), std::string::npos);  // 30 x 20 m on an A3 sheet
  EXPECT_NE(text.find("узлов 5, участков 5<"), std::string::npos);
  EXPECT_NE(text.find(">Формат A3<"), std::string::npos);
}

// The rectangles of the main inscription against the form's dimensions (mm,
// from the block's top left corner), the block in the frame's bottom right
// corner, and no text on the sheet smaller than 2.5 mm: on one sheet, and on
// the first and a following sheet of an atlas.
TEST(SchemviewSvg, TheMainInscriptionHasTheFormsDimensions) {
  // A rectangle looked for by class, with its corner measured from the corner of titleblock-box
  // and not from the sheet's.
  struct Cell {
    const char* cls;
    double x, y, w, h;
  };
  // The block of the first sheet is 55 mm high and that of a following sheet 15 mm, each 185 mm
  // wide. Cells at the right edge add up to that width: 65 + 120 for the designation, 135 + 50 for
  // the organisation, and 65 + 110 + 10 on a following sheet.
  const std::vector<Cell> first = {
      {"titleblock-box", 0, 0, 185, 55}, {"designation", 65, 0, 120, 15}, {"object", 65, 15, 120, 10},
      {"network", 65, 25, 70, 15},       {"sheet-name", 65, 40, 70, 15},  {"organisation", 135, 40, 50, 15},
      {"count-head", 135, 25, 15, 5},    {"count", 150, 30, 15, 10},      {"count", 165, 30, 20, 10},
      {"change", 0, 10, 10, 5},          {"change", 40, 10, 15, 5},       {"signature", 0, 50, 20, 5},
      {"signature", 55, 15, 10, 5}};
  const std::vector<Cell> following = {{"titleblock-box", 0, 0, 185, 15}, {"designation", 65, 0, 110, 15},
                                       {"sheet-head", 175, 0, 10, 7},     {"sheet", 175, 7, 10, 8},
                                       {"change", 55, 10, 10, 5}};
  ScratchDir dir;
  dir.copy_from(viewkit::sample_dir());
  // schemview refuses work files that schemgeo has not processed, so schemgeo has to run first.
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  // With --tiles the name given by -o becomes a stem: a.svg is written as a-01.svg, a-02.svg and
  // so on. The small sheet and the fixed scale are there to make the sample need more than one.
  const auto c = viewkit::schemview({"-C", dir.path().string(), "-o", "a.svg", "--sheet", "A4", "--tiles", "--scale",
                                     "1:5000", "--designation", "123-2026-ГСН"});
  ASSERT_EQ(c.code, 0) << c.err;
  for (const auto& [file, cells] : {std::pair{"a-01.svg", first}, std::pair{"a-02.svg", following}}) {
    SCOPED_TRACE(file);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir / file).c_str()));
    const auto frame = with_class(doc, "rect", "frame");
    ASSERT_EQ(frame.size(), 1U);
    const double right = number_attr(frame[0].node(), "x") + number_attr(frame[0].node(), "width");
    const double bottom = number_attr(frame[0].node(), "y") + number_attr(frame[0].node(), "height");
    const auto box = with_class(doc, "rect", "titleblock-box");
    ASSERT_EQ(box.size(), 1U);
    const double x0 = number_attr(box[0].node(), "x"), y0 = number_attr(box[0].node(), "y");
    // The width is the literal 185 for both kinds of sheet, but the height is read from the box
    // because it differs between them.
    EXPECT_NEAR(x0 + 185, right, 0.01);
    EXPECT_NEAR(y0 + number_attr(box[0].node(), "height"), bottom, 0.01);
    for (const Cell& cell : cells) {
      bool found = false;
      // Classes such as count, change and signature are shared by several rectangles, so one of
      // them has to match in all four measures at once. For the cell {"count", 165, 30, 20, 10}
      // the rectangle at 150, 30 does not do.
      for (const auto& r : with_class(doc, "rect", cell.cls)) {
        const pugi::xml_node n = r.node();
        found = found || (std::abs(number_attr(n, "x") - x0 - cell.x) < 0.01 && std::abs(number_attr(n, "y") - y0 - cell.y) < 0.01 &&
                          std::abs(number_attr(n, "width") - cell.w) < 0.01 && std::abs(number_attr(n, "height") - cell.h) < 0.01);
      }
      EXPECT_TRUE(found) << cell.cls << " at " << cell.x << ", " << cell.y << " of " << cell.w << " x " << cell.h;
    }
    double smallest = 1e9;
    for (const auto& t : doc.select_nodes("//tspan")) smallest = std::min(smallest, number_attr(t.node(), "font-size"));
    EXPECT_GE(smallest, 2.5);
    // The designation is looked for on both sheets, since a following sheet has to carry it too.
    EXPECT_NE(testkit::read_file(dir / file).find(">123-2026-ГСН<"), std::string::npos);
  }
}

// Section A runs from node 5 to node 2, B 5-3, C 1-5, D 4-5, E 1-4: each line
// ends at the circles of its two nodes.
TEST(SchemviewSvg, SectionsRunBetweenTheCirclesOfTheirEndNodes) {
  Drawn d;
  draw(d, viewkit::worked_processed());
  ASSERT_TRUE(d.parsed);
  const auto n = nodes_of(d.doc);
  // The pairs stand in the order of the sections in the picture, and each begins with the node at
  // x1, y1. Entry 0 is {5, 2}, so the first line has to start at node 5 and end at node 2; the
  // same line drawn backwards would fail.
  const std::vector<std::pair<int, int>> ends = {{5, 2}, {5, 3}, {1, 5}, {4, 5}, {1, 4}};
  const auto lines = with_class(d.doc, "line", "section");
  // Both lists are indexed together below, so their lengths have to agree before the loop.
  ASSERT_EQ(lines.size(), ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const pugi::xml_node l = lines[i].node();
    const NodeDrawn& a = n.at(ends[i].first);
    const NodeDrawn& b = n.at(ends[i].second);
    EXPECT_NEAR(number_attr(l, "x1"), a.cx, 0.01) << "section " << i + 1;
    EXPECT_NEAR(number_attr(l, "y1"), a.cy, 0.01) << "section " << i + 1;
    EXPECT_NEAR(number_attr(l, "x2"), b.cx, 0.01) << "section " << i + 1;
    EXPECT_NEAR(number_attr(l, "y2"), b.cy, 0.01) << "section " << i + 1;
  }
}

TEST(SchemviewSvg, DrawingCoordinatesPointUpAndKeepTheirProportions) {
  Drawn d;
  draw(d, viewkit::worked_processed());
  ASSERT_TRUE(d.parsed);
  const auto n = nodes_of(d.doc);
  ASSERT_EQ(n.size(), 5U);
  // Node 1 at (0, 0), node 2 at (30, 20), node 3 at (0, 20).
  EXPECT_GT(n.at(2).cx, n.at(1).cx);
  // Node 2 lies 20 m above node 1, and on the sheet higher means a smaller cy.
  EXPECT_LT(n.at(2).cy, n.at(1).cy);
  EXPECT_DOUBLE_EQ(n.at(3).cx, n.at(1).cx);
  // Millimetres of sheet per metre of ground along each axis. The subtraction for sy is turned
  // round because y is flipped. At 1:100 both come to 10: 300 mm over 30 m and 200 mm over 20 m.
  const double sx = (n.at(2).cx - n.at(1).cx) / 30, sy = (n.at(1).cy - n.at(3).cy) / 20;
  EXPECT_NEAR(sx, sy, 0.01);
  // The whole drawing lies inside the sheet's frame, above its band.
  for (const auto& [number, node] : n) {
    // These limits hold for an A3 sheet lying on its side, 420 x 297: 20 mm on the left, 5 mm at
    // the top and on the right (420 - 5 = 415). At the bottom the limit is 260, well short of 297.
    EXPECT_GT(node.cx, 20);
    EXPECT_LT(node.cx, 415);
    EXPECT_GT(node.cy, 5);
    EXPECT_LT(node.cy, 260);
  }
}

TEST(SchemviewSvg, LabelsStandInTheQuadrantSchemgeoChose) {
  Drawn d;
  draw(d, viewkit::worked_processed());
  ASSERT_TRUE(d.parsed);
  const auto n = nodes_of(d.doc);
  // The digits schemgeo wrote: node 1 2, nodes 2 to 4 1, node 5 0.
  for (const auto& [number, digit] : std::map<int, int>{{1, 2}, {2, 1}, {3, 1}, {4, 1}}) {
    // The digit is checked twice: by where the anchor really stands, and by the class of the
    // group. The space after the digit in the prefix keeps "q1" from matching a longer number.
    EXPECT_EQ(quadrant(n.at(number)), digit) << "node " << number;
    EXPECT_EQ(n.at(number).cls.rfind("node q" + std::to_string(digit) + " ", 0), 0U) << n.at(number).cls;
  }
  // Node 5 has pipes into every quadrant, to nodes 2 (26.6 degrees), 3 (135),
  // 1 (225) and 4 (315): its label stands beside it in an angle between two
  // of them, on no pipe and without a leader.
  const NodeDrawn& five = n.at(5);
  EXPECT_EQ(five.cls, "node q0 junction near");
  // Taking five.cy - five.y turns y upwards, so angles run anticlockwise from the right. atan2
  // answers between -180 and 180, so the pipe at 225 degrees is -135 here and the one at 315 is
  // -45; hence the two sums below. The label has to keep at least 3 degrees from each pipe.
  const double angle = std::atan2(five.cy - five.y, five.x - five.cx) * 180 / std::numbers::pi;
  EXPECT_FALSE(std::abs(angle - 26.6) < 3 || std::abs(angle - 135) < 3 || std::abs(angle + 135) < 3 ||
               std::abs(angle + 45) < 3)
      << angle;
}

TEST(SchemviewSvg, NodeTextIsEscapedAndConverted) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  std::string wk1 = dir.read("TALVO.WK1");
  // The remark holds the characters XML treats specially, Cyrillic in the work file's own code
  // page, and the control byte 0x01.
  const std::string remark = std::string("<b>&\"'") + std::string("Лесная"_cp866) + "\x01</b>";
  // Only the first "uz" is replaced, the remark of node 1; node 2 keeps its own as a comparison.
  // If the file had no "uz", replace would throw and the test would fail there.
  wk1.replace(wk1.find("uz"), 2, remark);
  dir.write("TALVO.WK1", wk1);

  const auto c = viewkit::schemview({"-C", dir.path().string()});
  ASSERT_EQ(c.code, 0) << c.err;
  std::string error;
  ASSERT_TRUE(viewkit::well_formed(dir.read("schema.svg"), error)) << error;
  pugi::xml_document doc;
  const auto parsed = doc.load_file((dir / "schema.svg").c_str());
  ASSERT_TRUE(parsed) << parsed.description();
  const auto n = nodes_of(doc);
  // The parser has already undone the escaping, so the markup is expected back as plain
  // characters. XML 1.0 cannot carry the byte 0x01 even when escaped, so it has to come out as a
  // question mark.
  EXPECT_EQ(n.at(1).title, "узел 1, давление 2.10 кгс/см²: <b>&\"'Лесная?</b>");
  EXPECT_EQ(n.at(2).title, "узел 2, давление 1.90 кгс/см²: uz");
}

TEST(SchemviewSvg, WorkFilesAreNotChanged) {
  Drawn d;
  d.dir.copy_from(viewkit::worked_processed());
  const std::string wk1 = d.dir.read("TALVO.WK1"), wk2 = d.dir.read("TALVO.WK2");
  // The time is kept as well as the bytes: writing the same contents back would pass the
  // comparison of texts but move the time.
  const auto before = std::filesystem::last_write_time(d.dir / "TALVO.WK1");
  ASSERT_EQ(viewkit::schemview({"-C", d.dir.path().string()}).code, 0);
  ASSERT_EQ(viewkit::schemview({"-C", d.dir.path().string(), "--check"}).code, 0);
  EXPECT_EQ(d.dir.read("TALVO.WK1"), wk1);
  EXPECT_EQ(d.dir.read("TALVO.WK2"), wk2);
  EXPECT_EQ(std::filesystem::last_write_time(d.dir / "TALVO.WK1"), before);
}

// One pair of work files that must not be drawn. PrintTo makes GoogleTest show the case's name in
// place of the raw contents of both files.
struct Refusal {
  std::string name;
  std::string wk1, wk2;  // "" takes the worked example's processed file
  std::string message;   // a part of the one line on standard error
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class SchemviewRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(SchemviewRefuses, WithOneLineAndNoPicture) {
  const Refusal& r = GetParam();
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  // An empty string means "leave the file alone", so it cannot stand for an empty file. The case
  // EmptyNodeFile therefore uses "\x1A", the DOS end-of-file mark, as the whole contents.
  if (!r.wk1.empty()) dir.write("TALVO.WK1", r.wk1);
  if (!r.wk2.empty()) dir.write("TALVO.WK2", r.wk2);
  const auto c = viewkit::schemview({"-C", dir.path().string(), "--pressure-unit", "кгс/см²"});
  EXPECT_EQ(c.code, 1);
  // One line even when many rows are at fault: with all five sections unprocessed the message
  // names the first and adds that four more are alike.
  ASSERT_EQ(c.err_lines().size(), 1U) << c.err;
  EXPECT_NE(c.err.find(r.message), std::string::npos) << c.err;
  EXPECT_EQ(c.err.rfind("schemview: ", 0), 0U);
  EXPECT_FALSE(dir.exists("schema.svg"));
  viewkit::expect_one_judgement(dir.path());
}

std::vector<Refusal> refusals() {
  const std::string in1 = testkit::read_file(viewkit::worked_unprocessed() / "TALVO.WK1");
  const std::string in2 = testkit::read_file(viewkit::worked_unprocessed() / "TALVO.WK2");
  const std::string out1 = testkit::read_file(viewkit::worked_processed() / "TALVO.WK1");
  std::string garbled = out1;
  // The pressure and quadrant digit of node 1 are replaced by text of the same length, six
  // characters, so the fields after them keep their byte positions and only the number is
  // unreadable.
  garbled.replace(garbled.find("2.10 2"), 6, "2.1x 2");
  return {
      {"BothUnprocessed", in1, in2, "TALVO.WK1:1: рабочие файлы ещё не обработаны schemgeo"},
      {"SectionsUnprocessed", "", in2,
       "TALVO.WK2:2: нет координат концов и класса диаметра в байтах 85-124 (и так ещё в 4 строках)"},
      {"NodesUnprocessed", out1.substr(0, out1.find('\n') + 1) + in1.substr(in1.find('\n') + 1), "",
       "TALVO.WK1:2: нет давления и цифры свободного квадранта в байтах 26-35"},
      {"GarbledPressure", garbled, "", "TALVO.WK1:2: не читаются давление и цифра свободного квадранта"},
      {"EmptyNodeFile", "\x1A", "", "TALVO.WK1:1: файл пуст"},
      {"NoNodeCount", "\r\n", "", "TALVO.WK1:1: в начале строки заголовка нет числа узлов"},
  };
}

// The name of each case becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SchemviewRefuses, ::testing::ValuesIn(refusals()),
                         [](const auto& p) { return p.param.name; });

}  // namespace

namespace {

// Extents without width or height: one node, or nodes on one vertical line.
TEST(SchemviewSvg, DegenerateExtentsStillDrawInsideTheFrame) {
  using viewkit::header;
  using viewkit::node;
  // Each pair holds the lines of TALVO.WK1 and of TALVO.WK2. The single node has no extent either
  // way and no sections; the two nodes share x = 100 and differ only in y, 100 and 900. A scale
  // found by dividing the sheet by the extent would divide by zero here.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> networks = {
      {{header(1), node(7, 100, 100)}, {}},
      {{header(2), node(1, 100, 100), node(2, 100, 900)}, {viewkit::section(1, 2, 2.0, 1.9, 57)}},
  };
  for (const auto& [wk1, wk2] : networks) {
    ScratchDir dir;
    dir.write("TALVO.WK1", viewkit::file(wk1));
    dir.write("TALVO.WK2", viewkit::file(wk2));
    ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
    const auto c = viewkit::schemview({"-C", dir.path().string()});
    ASSERT_EQ(c.code, 0) << c.err;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir / "schema.svg").c_str()));
    const auto n = nodes_of(doc);
    // The first line of wk1 is the header, so the number of nodes is one less than the number of
    // lines.
    ASSERT_EQ(n.size(), wk1.size() - 1);
    // Inside the frame (whichever way the sheet is turned) and above the main inscription.
    const auto frame = with_class(doc, "rect", "frame");
    const auto block = with_class(doc, "rect", "titleblock-box");
    ASSERT_EQ(frame.size(), 1U);
    ASSERT_EQ(block.size(), 1U);
    const double left = number_attr(frame[0].node(), "x"), top = number_attr(frame[0].node(), "y");
    // The lower limit is the top edge of the main inscription and not the bottom of the frame, so
    // a node drawn level with the inscription fails even beside it.
    const double right = left + number_attr(frame[0].node(), "width"), bottom = number_attr(block[0].node(), "y");
    for (const auto& [number, drawn] : n) {
      // The comparisons are written so that a coordinate that is not a number fails as well, since
      // each comparison with NaN is false. The next line puts the label's anchor to the same test
      // as the symbol.
      EXPECT_TRUE(drawn.cx > left && drawn.cx < right && drawn.cy > top && drawn.cy < bottom) << number;
      EXPECT_TRUE(drawn.x > left && drawn.x < right && drawn.y > top && drawn.y < bottom) << number;
    }
  }
}

}  // namespace
