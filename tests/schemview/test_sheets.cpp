// Sheets and scale: the paper sizes, the standard scales, the tiling of an
// atlas with its overlap and neighbours, and the command line that asks for
// them, down to the pages of the PDF (read back with poppler's pdfinfo).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <memory>

#include "metrics.hpp"
#include "furniture.hpp"
#include "sheets.hpp"
#include "viewkit.hpp"

namespace {

using schemview::Box;
using schemview::Tile;
using testkit::ScratchDir;

TEST(Sheets, StandardScales) {
  struct Case {
    double at_least;
    long scale, larger;
  };
  for (const Case& c : std::vector<Case>{{0.3, 1, 1}, {77, 100, 50}, {100, 100, 50}, {101, 200, 100},
                                         {2001, 2500, 2000}, {2600, 5000, 2500}, {9000, 10000, 5000}}) {
    EXPECT_EQ(schemview::standard_scale_at_least(c.at_least), c.scale) << c.at_least;
    EXPECT_EQ(schemview::next_larger_scale(c.scale), c.larger) << c.scale;
  }
}

TEST(Sheets, ScalesAndPapersByName) {
  EXPECT_EQ(schemview::scale_named("1:2000"), 2000);
  EXPECT_EQ(schemview::scale_named("500"), 500);
  for (const char* bad : {"1:", "1:0", "1:-5", "1:2k", "2:1000", ""}) EXPECT_FALSE(schemview::scale_named(bad)) << bad;
  EXPECT_EQ(schemview::paper_named("a1"), schemview::Paper::A1);
  EXPECT_FALSE(schemview::paper_named("A5"));
  const schemview::SheetFormat a4{schemview::Paper::A4, false}, a0{schemview::Paper::A0, true};
  EXPECT_EQ(a4.width(), 210);
  EXPECT_EQ(a4.height(), 297);
  EXPECT_EQ(a0.width(), 1189);
  EXPECT_EQ(a0.height(), 841);
}

// A plan 3.5 plots wide and 1.2 high: 4 x 2 tiles that overlap by the same
// amount everywhere, cover it all, and name each other as neighbours.
TEST(Sheets, TilesCoverThePlanWithTheirOverlapAndKnowTheirNeighbours) {
  const double pw = 400, ph = 250;
  const Box content{0, 0, 3.5 * pw, 1.2 * ph};
  const auto tiles = schemview::tile(content, pw, ph, [](const Box&) { return true; });
  ASSERT_EQ(tiles.size(), 8U);
  for (const Tile& t : tiles) {
    EXPECT_DOUBLE_EQ(t.window.width(), pw);
    EXPECT_DOUBLE_EQ(t.window.height(), ph);
    if (t.right) {
      EXPECT_NEAR(t.window.right - tiles[static_cast<std::size_t>(t.right - 1)].window.left, schemview::kTileOverlap, 1e-9);
      EXPECT_EQ(tiles[static_cast<std::size_t>(t.right - 1)].left, t.number);
    }
    if (t.below) {
      EXPECT_NEAR(t.window.bottom - tiles[static_cast<std::size_t>(t.below - 1)].window.top, schemview::kTileOverlap, 1e-9);
      EXPECT_EQ(tiles[static_cast<std::size_t>(t.below - 1)].above, t.number);
    }
  }
  EXPECT_EQ(tiles.front().number, 1);
  EXPECT_EQ(tiles.front().right, 2);
  EXPECT_EQ(tiles.front().below, 5);
  EXPECT_EQ(tiles.front().left + tiles.front().above, 0);
  // Together the windows hold the whole plan.
  EXPECT_LE(tiles.front().window.left, content.left);
  EXPECT_LE(tiles.front().window.top, content.top);
  EXPECT_GE(tiles.back().window.right, content.right);
  EXPECT_GE(tiles.back().window.bottom, content.bottom);
}

// An L-shaped town: the tile that would show nothing is dropped, and its
// neighbours name no sheet there.
TEST(Sheets, TilesThatShowNothingAreDropped) {
  const Box content{0, 0, 700, 400};  // 2 x 2 sheets of 400 x 250
  const Box empty_corner{600, -50, 750, 150};
  const auto tiles = schemview::tile(content, 400, 250, [&](const Box& w) { return !schemview::overlap(w, empty_corner); });
  ASSERT_EQ(tiles.size(), 3U);
  EXPECT_EQ(tiles[0].right, 0);
  EXPECT_EQ(tiles[0].below, 2);
  EXPECT_EQ(tiles[1].right, 3);
  EXPECT_EQ(tiles[1].above, 1);
  EXPECT_EQ(tiles[2].above, 0);
  EXPECT_EQ(tiles[2].left, 2);
}

// The label engine's widths are DejaVu Sans's as cairo measures it: a label
// gets the room its text takes, in every output.
TEST(Sheets, TextWidthsAreTheFontsOwn) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4),
                                                                        cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(s.get()), cairo_destroy);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr.get(), o);
  cairo_font_options_destroy(o);
  for (const bool bold : {false, true})
    for (const std::string text : {"1234567890", "-999 2.85", "ул. Лесная, 14", "ГРП-1, источник", "Задвижка №7"}) {
      cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr.get(), 100);
      cairo_text_extents_t e;
      cairo_text_extents(cr.get(), text.c_str(), &e);
      EXPECT_NEAR(schemview::text_width(text, 100, bold), e.x_advance, 0.5) << text << (bold ? " bold" : "");
    }
}

std::string pdfinfo_pages(const std::filesystem::path& pdf) {
  const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, decltype(&pclose)> p(popen(command.c_str(), "r"), pclose);
  char line[512];
  while (p && std::fgets(line, sizeof line, p.get()) != nullptr) {
    const std::string l = line;
    if (l.rfind("Pages:", 0) == 0) return l.substr(l.find_first_not_of(' ', 6), l.find('\n') - l.find_first_not_of(' ', 6));
  }
  return "";
}

class SampleSheets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.copy_from(viewkit::sample_dir());
    ASSERT_EQ(viewkit::schemgeo_in(dir_.path()), 0);
  }
  viewkit::Console view(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", dir_.path().string()});
    return viewkit::schemview(args);
  }
  ScratchDir dir_;
};

TEST_F(SampleSheets, AnAtlasIsOnePdfWithAPageForEverySheet) {
  const auto c = view({"-o", "atlas.pdf", "--sheet", "A4", "--portrait", "--tiles", "--scale", "1:5000", "--stats"});
  ASSERT_EQ(c.code, 0) << c.err;
  const auto lines = c.out_lines();
  ASSERT_EQ(lines.size(), 3U) << c.out;
  EXPECT_EQ(lines[0], "подписи: размещено 61 (у узла 61, на выноске 0, поверх трубы 0), не показано 0");
  EXPECT_EQ(lines[1].rfind("подписи участков: размещено ", 0), 0U) << lines[1];
  const std::string sheets = lines[2].substr(lines[2].find(", ") + 2, lines[2].find(' ', lines[2].find(", ") + 2) - lines[2].find(", ") - 2);
  EXPECT_EQ(lines[2].rfind("масштаб 1:5000, " + sheets + " лист", 0), 0U) << lines[2];
  EXPECT_EQ(lines[2].substr(lines[2].size() - 3), " A4");
  EXPECT_EQ(pdfinfo_pages(dir_ / "atlas.pdf"), sheets);
  EXPECT_GT(std::stoi(sheets), 4);
}

TEST_F(SampleSheets, SvgAndPngGoOneFileASheet) {
  ASSERT_EQ(view({"-o", "plan.png", "--sheet", "A4", "--tiles", "--scale", "1:10000", "--dpi", "30"}).code, 0);
  EXPECT_TRUE(dir_.exists("plan-01.png"));
  EXPECT_TRUE(dir_.exists("plan-02.png"));
  EXPECT_EQ(dir_.read("plan-01.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(dir_.exists("plan.png"));
  ASSERT_EQ(view({"-o", "one.SVG"}).code, 0);  // one sheet: the name as given, the extension in any case
  EXPECT_TRUE(dir_.exists("one.SVG"));
}

TEST_F(SampleSheets, TheTitleBlockNamesTheNetworkScaleDateAndSheet) {
  ASSERT_EQ(view({"-o", "t.svg", "--date", "01.02.2027"}).code, 0);
  const std::string svg = dir_.read("t.svg");
  for (const std::string s : {"«Заречный»<", "М 1:10000<", ">02.27<", ">Лист<", ">Листов<", "кгс/см²", "м³/ч"})
    EXPECT_NE(svg.find(s), std::string::npos) << s;
  ASSERT_EQ(view({"-o", "t.svg", "--title", "Посёлок <Новый>"}).code, 0);
  EXPECT_NE(dir_.read("t.svg").find("«Посёлок &lt;Новый&gt;»<"), std::string::npos);
  // A low-pressure network's files in kPa: every pressure says so.
  ASSERT_EQ(view({"-o", "t.svg", "--pressure-unit", "кПа"}).code, 0);
  const std::string kpa = dir_.read("t.svg");
  EXPECT_EQ(kpa.find("кгс/см²"), std::string::npos);
  for (const std::string s : {"давление в кПа", "номер и давление, кПа", "давление 3.00 кПа"})
    EXPECT_NE(kpa.find(s), std::string::npos) << s;
}

TEST_F(SampleSheets, RefusalsNameWhatToDo) {
  auto c = view({"--scale", "1:1000"});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{
                               "schemview: сеть не помещается на один лист A3 в масштабе 1:1000: самый крупный подходящий "
                               "масштаб 1:10000; или возьмите --tiles, чтобы разбить схему на листы"});
  EXPECT_FALSE(dir_.exists("schema.svg"));
  c = view({"--scale", "1:10", "--tiles"});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{"schemview: в масштабе 1:10 схема заняла бы больше 1000 листов A3 "
                                                    "(1138021): возьмите масштаб мельче"});
  // The sample's sections carry flows; without them there is nothing to colour.
  std::string wk2 = dir_.read("TALVO.WK2");
  for (std::size_t at = 0; (at = wk2.find("\r\n*", at)) != std::string::npos; at += 3)
    wk2.replace(at + 23, 8, "   0.000");  // field 6, the flow
  dir_.write("TALVO.WK2", wk2);
  c = view({"--color", "flow"});
  EXPECT_EQ(c.code, 1) << c.err;
  EXPECT_EQ(c.err_lines(), std::vector<std::string>{"schemview: в TALVO.WK2 нет расходов и давлений участков: "
                                                    "для --color нечего показать"});
}

TEST_F(SampleSheets, LabelsLeftOutAreListedAndCounted) {
  // The sample on an A4 sheet at 1:25000 with the remarks: not every label finds room.
  const auto c = view({"-o", "s.svg", "--sheet", "A4", "--remarks", "--list-unplaced", "--stats"});
  ASSERT_EQ(c.code, 0) << c.err;
  const auto lines = c.out_lines();
  std::size_t listed = 0;
  for (const auto& l : lines) listed += l.find(": подпись не показана") != std::string::npos ? 1 : 0;
  ASSERT_GT(listed, 0U) << c.out;
  EXPECT_NE(c.out.find("не показано " + std::to_string(listed) + "\r\n"), std::string::npos) << c.out;
  EXPECT_NE(dir_.read("s.svg").find("не показано " + std::to_string(listed) + " "), std::string::npos);
  EXPECT_EQ(lines.back().rfind("TALVO.WK1:", 0), 0U);
}

}  // namespace

namespace {

// The map furniture and the band on single sheets of every size: the network
// at the scale it gets keeps off the band's boxes (no node or label under the
// legend, the scale bar's box or the main inscription), the scale bar is as
// long on paper as its figure says at the sheet's scale, and the grid's figures
// are round values one step apart.
TEST_F(SampleSheets, FurnitureAndBandLeaveTheNetworkInSight) {
  for (const std::string sheet : {"A4", "A3", "A1"}) {
    SCOPED_TRACE(sheet);
    const auto c = view({"-o", "f.svg", "--sheet", sheet, "--stats"});
    ASSERT_EQ(c.code, 0) << c.err;
    const std::string stats = c.out_lines().back();
    const long scale = std::stol(stats.substr(stats.find("1:") + 2));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir_ / "f.svg").c_str()));
    std::vector<Box> band;
    for (const char* cls : {"legend-box", "furniture-box", "titleblock-box"})
      for (const auto& r : viewkit::with_class(doc, "rect", cls)) {
        const auto n = r.node();
        const double x = viewkit::number_attr(n, "x"), y = viewkit::number_attr(n, "y");
        band.push_back({x, y, x + viewkit::number_attr(n, "width"), y + viewkit::number_attr(n, "height")});
      }
    ASSERT_EQ(band.size(), 3U);
    for (const auto& circle : doc.select_nodes("//g[contains(@class,'node')]/circle")) {
      const double x = viewkit::number_attr(circle.node(), "cx"), y = viewkit::number_attr(circle.node(), "cy");
      for (const Box& b : band) EXPECT_FALSE(x > b.left && x < b.right && y > b.top && y < b.bottom) << x << ", " << y;
    }
    // The bar: four parts, the figure at its end in metres.
    double left = 1e9, right = -1e9;
    for (const auto& r : viewkit::with_class(doc, "rect", "scale-bar")) {
      left = std::min(left, viewkit::number_attr(r.node(), "x"));
      right = std::max(right, viewkit::number_attr(r.node(), "x") + viewkit::number_attr(r.node(), "width"));
    }
    std::vector<std::string> figures;
    for (const auto& t : viewkit::with_class(doc, "tspan", "scale-figure")) figures.emplace_back(t.node().text().get());
    ASSERT_EQ(figures.size(), 2U);
    const double metres = std::stod(figures[1]);
    EXPECT_NEAR(right - left, metres * 1000.0 / static_cast<double>(scale), 0.02) << figures[1];
    EXPECT_EQ(figures[1].substr(figures[1].size() - 3), " м");
    EXPECT_EQ(viewkit::with_class(doc, "polygon", "north-arrow").size(), 2U);
    std::vector<long> grid;
    for (const auto& t : viewkit::with_class(doc, "tspan", "grid-figure")) grid.push_back(std::stol(t.node().text().get()));
    ASSERT_GE(grid.size(), 2U);
    const long step = grid[1] - grid[0];
    EXPECT_GT(step, 0);
    for (std::size_t k = 0; k + 1 < grid.size() && grid[k + 1] > grid[k]; ++k) {
      EXPECT_EQ(grid[k] % step, 0) << grid[k];
      EXPECT_EQ((grid[k + 1] - grid[k]) % step, 0);
    }
    EXPECT_FALSE(viewkit::with_class(doc, "line", "grid-cross").empty());
  }
}

// The scale bar's length and the grid's step: round values at every scale.
TEST(Furniture, RoundLengthsAtEveryScale) {
  const struct {
    long scale;
    double most_mm, bar_m, step;
  } cases[] = {{100, 28, 2, 5}, {1000, 28, 20, 50}, {2500, 28, 50, 100}, {10000, 28, 200, 500}, {25000, 40, 1000, 1000}};
  for (const auto& k : cases) {
    EXPECT_EQ(schemview::scale_bar_metres(k.scale, k.most_mm), k.bar_m) << k.scale;
    EXPECT_EQ(schemview::grid_step(k.scale, 1), k.step) << k.scale;
  }
}

}  // namespace

namespace {

// A network five times as tall as wide: without an orientation it is drawn on
// a portrait sheet at a larger scale than landscape gives; --landscape keeps
// landscape; --tiles on a network whose labels all fit one sheet gives one.
TEST(Orientation, TheOneThatGivesTheLargerScale) {
  using viewkit::header;
  using viewkit::node;
  ScratchDir dir;
  dir.write("TALVO.WK1", viewkit::file({header(3), node(1, 0, 0), node(2, 0, 2700), node(3, 500, 2700)}));
  dir.write("TALVO.WK2", viewkit::file({viewkit::section(1, 2, 2.0, 1.9, 57), viewkit::section(2, 3, 1.9, 1.8, 57)}));
  ASSERT_EQ(viewkit::schemgeo_in(dir.path()), 0);
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"-C", dir.path().string(), "-o", "o.svg", "--pressure-unit", "кгс/см²", "--stats"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto c = viewkit::schemview(args);
    EXPECT_EQ(c.code, 0) << c.err;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((dir / "o.svg").c_str()));
    const std::string width = doc.child("svg").attribute("width").value();
    return std::pair{c.out_lines().back(), width};
  };
  const auto [turned, turned_width] = run({});
  const auto [flat, flat_width] = run({"--landscape"});
  EXPECT_EQ(turned_width, "297.00mm") << turned;
  EXPECT_EQ(flat_width, "420.00mm") << flat;
  const auto denominator = [](const std::string& s) { return std::stol(s.substr(s.find("1:") + 2)); };
  EXPECT_LT(denominator(turned), denominator(flat)) << turned << " / " << flat;
  const auto [atlas, atlas_width] = run({"--tiles"});
  EXPECT_EQ(atlas, turned) << "a network that fits one sheet needs no atlas";
}

}  // namespace
