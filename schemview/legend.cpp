/*
 * Lays out and draws the legend, and divides the band at the foot of the sheet between it, the key
 * map, the furniture and the title block. One list of entries, built from the plan, serves both
 * measuring and drawing; it fills columns from top to bottom, and the box's height decides how
 * many entries a column holds. band_height measures the list to choose the band's height,
 * band_boxes measures it again to cut the band into boxes, and draw_legend fills the box it is
 * given. They have to agree on rows, widths and gaps, or entries measured to fit are dropped when
 * drawn.
 */
#include "legend.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dosrt/format.hpp"
#include "metrics.hpp"
#include "furniture.hpp"
#include "titleblock.hpp"

namespace schemview {

namespace {

constexpr double kSize = 2.5;      // type of the legend
constexpr double kHead = 6.0;      // its heading's row
constexpr double kRow = 4.2;       // each entry's
constexpr double kSample = 11.0;   // the sample before an entry's text
constexpr double kColumnGap = 4.0;
constexpr double kUnitsRoom = 8.5;    // the two units lines under the entries
constexpr double kLeastWidth = 112;  // what the longer of them needs

// As many entries a column as the box's height holds.
std::size_t rows_in(double height) {
  // At least 1, because callers divide by the result. A height of 42 leaves 27.5 for entries,
  // which is 6.5 rows and so 6.
  return static_cast<std::size_t>(std::max(1.0, std::floor((height - kHead - kUnitsRoom) / kRow)));
}

enum class Kind { Node, Source, Consumer, Leader, Class, Category, Ramp, Arrow, Note };

struct Item {
  Kind kind;
  std::string text;
  // Set for Kind::Class only; draw_sample looks the class up by it.
  std::int16_t klass = 0;
};

std::string real(double v) { return dosrt::format_fixed(v, 1, 2); }

std::string label_count(std::size_t n) {
  const std::size_t tens = n % 100, ones = n % 10;
  // The last two digits are tested before the last one, so 12 and 111 take "подписей", while 21
  // takes "подпись" and 22 "подписи".
  const char* word = (tens >= 11 && tens <= 14) || ones == 0 || ones >= 5 ? "подписей" : ones == 1 ? "подпись" : "подписи";
  return std::to_string(n) + " " + word;
}

// `left_out` as the labels' count, or reserved room when not yet known.
std::vector<Item> items(const Plan& plan, bool reserve_note) {
  // The note comes last, so that a list measured with it and one drawn without it put the other
  // entries in the same columns and rows.
  std::vector<Item> out;
  out.push_back({Kind::Node, "узел: номер и давление, " + plan.options.pressure_unit});
  if (plan.sources) out.push_back({Kind::Source, "источник (газ выходит из узла)"});
  if (plan.consumers) out.push_back({Kind::Consumer, "потребитель (газ отбирается в узле)"});
  out.push_back({Kind::Leader, "подпись на выноске"});
  // Classes are listed even when colour shows something else, since the sample still shows the
  // line's width; draw_sample then draws it grey.
  for (const ClassKey& k : plan.classes) {
    const auto named = plan.options.class_names.find(k.klass);
    const std::string name = named != plan.options.class_names.end() ? named->second : "Ду " + std::to_string(k.klass);
    out.push_back({Kind::Class, name + " мм, участков " + std::to_string(k.sections), k.klass});
  }
  if (plan.category) out.push_back({Kind::Category, category_words(*plan.category)});
  if (plan.colour.by != ColourBy::Classes) {
    out.push_back({Kind::Ramp, plan.colour.what + ", " + plan.colour.unit + ": " + real(plan.colour.low) + " … " +
                                   real(plan.colour.high)});
    out.push_back({Kind::Arrow, "направление потока"});
  }
  // The text counts at least 1000 labels, so that the room measured before they are placed holds a
  // smaller count too; draw_legend writes the real one.
  if (reserve_note || plan.stats.left_out > 0)
    out.push_back({Kind::Note, "не показано " + label_count(std::max<std::size_t>(plan.stats.left_out, 1000)) +
                                   " (список: --list-unplaced)"});
  return out;
}

// The 1.5 between sample and text is the one draw_legend uses. A note is measured with the
// sample's room too, though it is drawn without one.
double item_width(const Item& i) { return kSample + 1.5 + text_width(i.text, kSize, false); }

std::vector<double> column_widths(const std::vector<Item>& list, std::size_t rows) {
  std::vector<double> widths;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The first entry of a column opens its width; i = 0 does so at once, which makes back() valid
    // below.
    if (i % rows == 0) widths.push_back(0);
    widths.back() = std::max(widths.back(), item_width(list[i]));
  }
  return widths;
}

double legend_width(const std::vector<Item>& list, std::size_t rows) {
  const auto w = column_widths(list, rows);
  double total = 0;
  // The gap is added after the last column too: columns of 50 and 40 need 98.
  for (const double x : w) total += x + kColumnGap;
  return total;
}

// `at` is the left end of the entry's baseline. As y grows downwards, mid lies 0.75 above that
// line, halfway along the sample.
void draw_sample(const Plan& plan, const Item& item, Point at, Canvas& c) {
  const Point mid{at.x + kSample / 2, at.y - 0.75};
  switch (item.kind) {
    case Kind::Node:
      c.circle({at.x + 1.2, mid.y}, Style::kNodeRadius, kWhite, Pen{kInk, 0.25});
      c.text({at.x + 2.6, mid.y + 0.9}, {{"12", kSize, true, kInk, "number"}, {"2.98", kSize, false, pressure_ink(plan.options), "pressure", 0.4}},
             "key", false);
      break;
    case Kind::Source:
      c.rect(Box{mid.x - Style::kSourceHalf, mid.y - Style::kSourceHalf, mid.x + Style::kSourceHalf, mid.y + Style::kSourceHalf},
             kInk, std::nullopt, "key");
      break;
    case Kind::Consumer: c.circle(mid, Style::kNodeRadius, kInk, std::nullopt); break;
    case Kind::Leader:
      c.circle({at.x + 1, mid.y + 0.8}, Style::kNodeRadius * 0.8, kWhite, Pen{kInk, 0.25});
      c.line({at.x + 1.7, mid.y + 0.2}, {at.x + kSample, mid.y - 0.8}, Pen{kInk, 0.18}, "leader");
      break;
    case Kind::Class: {
      // The item's class must be in plan.classes, as it is when items() built the list from the
      // same plan: k is used without a test for end().
      const auto k = std::find_if(plan.classes.begin(), plan.classes.end(), [&](const ClassKey& x) { return x.klass == item.klass; });
      const Rgb colour = plan.colour.by == ColourBy::Classes ? k->colour : kGrey;
      c.line({at.x + 0.8, mid.y}, {at.x + kSample - 0.8, mid.y}, Pen{colour, k->width}, "sample dn" + std::to_string(item.klass));
      break;
    }
    case Kind::Category: {
      c.line({at.x + 0.5, mid.y}, {at.x + kSample - 0.5, mid.y}, Pen{kInk, 0.45});
      const std::string t = category_text(*plan.category);
      // Centred on mid: left by half the text's width, and down by half the capitals' height, 0.95
      // at size 2.5, since text is placed by its baseline.
      c.text({mid.x - text_width(t, kSize, false) / 2, mid.y + kSize * kCapHeight / 2}, {{t, kSize, false, kInk, "category"}},
             "category", true);
      break;
    }
    case Kind::Ramp:
      // Nine swatches stand 11/9 = 1.22 apart and are 0.05 wider than that, which closes the
      // seams. Dividing by 8 gives the first the low value, the fifth the middle and the ninth the
      // high one.
      for (int s = 0; s < 9; ++s) {
        const double x = at.x + s * kSample / 9;
        c.rect(Box{x, mid.y - 1, x + kSample / 9 + 0.05, mid.y + 1},
               ramp(plan.colour.low + (plan.colour.high - plan.colour.low) * s / 8.0, plan.colour.low, plan.colour.high,
                    plan.options.mono),
               std::nullopt, "ramp");
      }
      break;
    case Kind::Arrow:
      c.line({at.x + 0.5, mid.y}, {at.x + kSample - 0.5, mid.y}, Pen{kGrey, 0.45});
      c.polygon({{mid.x + 1.1, mid.y}, {mid.x - 1.1, mid.y - 1.1}, {mid.x - 1.1, mid.y + 1.1}}, kInk, "arrow-key");
      break;
    case Kind::Note: break;
  }
}

}  // namespace

// Measured with the note reserved, so the height holds whether or not labels are left out later.
// The band stays at kForm3Height if the legend fits the width that the title block, the furniture
// and the key map leave; otherwise it gets a row above them.
double band_height(const Plan& plan, const SheetFormat& format, bool key_map) {
  const double frame = format.width() - 25;
  const double beside = frame - kTitleBlockWidth - kFurnitureWidth - (key_map ? kKeyMapWidth : 0);
  const auto list = items(plan, true);
  if (legend_width(list, rows_in(kForm3Height)) <= beside) return kForm3Height;
  // A row of its own above, with as many entries a column as its width needs.
  std::size_t rows = rows_in(kLegendRowHeight);
  while (rows < list.size() && legend_width(list, rows) > frame - kFurnitureWidth) ++rows;
  // With 7 rows the sum is 6 + 29.4 + 8.5 + 0.5 = 44.4, more than the least 42. The spare 0.5
  // keeps rows_in from losing a row to rounding when it is given this height.
  return kForm3Height + std::max(kLegendRowHeight, kHead + kRow * static_cast<double>(rows) + kUnitsRoom + 0.5);
}

std::vector<Box> BandBoxes::all() const {
  std::vector<Box> out = {title_block, legend, furniture};
  if (key_map) out.push_back(*key_map);
  return out;
}

BandBoxes band_boxes(const Plan& plan, std::size_t page) {
  const Box& band = plan.sheet.band;
  BandBoxes b;
  b.title_block = title_block_box(plan.sheet.frame, page == 0);
  // The full block sets the layout on every page, so the legend and the key map keep their places
  // where the page itself has the short block.
  const Box full = title_block_box(plan.sheet.frame, true);
  double right = full.left;
  if (plan.tiles.size() > 1) {
    b.key_map = Box{right - kKeyMapWidth, full.top, right, band.bottom};
    right -= kKeyMapWidth;
  }
  // The north arrow and the scale bar at the right end of the legend's row; on
  // a single sheet the legend takes only its own width, so that the network may
  // use the band's middle.
  const bool two_rows = band.height() > kForm3Height + 0.01;
  // The upper row lies above the key map and the title block, so it may run to the band's right
  // edge.
  if (two_rows) right = band.right;
  const double bottom = two_rows ? band.bottom - kForm3Height : band.bottom;
  if (!plan.options.tiles) {
    // Uses the same height, and so the same rows, as draw_legend will for this box. The 4 covers
    // its inset of 2 at the left and as much at the right.
    const double own = legend_width(items(plan, true), rows_in(bottom - band.top)) + 4;
    right = std::min(right, band.left + std::max(own, kLeastWidth) + kFurnitureWidth);
  }
  b.furniture = Box{right - kFurnitureWidth, band.top, right, bottom};
  b.legend = Box{band.left, band.top, right - kFurnitureWidth, bottom};
  return b;
}

void draw_legend(const Plan& plan, const Box& where, Canvas& c) {
  c.begin_group("legend");
  c.rect(where, kWhite, Pen{kInk, 0.25}, "legend-box");
  c.text({where.left + 2, where.top + 4}, {{"Условные обозначения", 2.5, true, kInk, "heading"}}, "heading", false);
  const auto list = items(plan, false);
  const std::size_t rows = rows_in(where.height());
  const auto widths = column_widths(list, rows);
  double x = where.left + 2;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t col = i / rows, row = i % rows;
    // x moves on once for each further column, at its first entry, by the width of the column
    // before.
    if (row == 0 && col > 0) x += widths[col - 1] + kColumnGap;
    // The baseline of the row; the first one stands 9.6 below the box's top.
    const Point at{x, where.top + kHead + kRow * static_cast<double>(row + 1) - 0.6};
    // Leaving the loop drops the later columns as well, as they would start further right still.
    if (x + widths[col] > where.right) break;  // never drawn over the next box
    draw_sample(plan, list[i], at, c);
    const double tx = list[i].kind == Kind::Note ? at.x : at.x + kSample + 1.5;
    std::string text = list[i].text;
    // Replaces the count that only reserved room: with 3 labels left out, the list's text says
    // 1000 and "3 подписи" is drawn.
    if (list[i].kind == Kind::Note) text = "не показано " + label_count(plan.stats.left_out) + " (список: --list-unplaced)";
    c.text({tx, at.y}, {{text, kSize, list[i].kind == Kind::Note, list[i].kind == Kind::Note && !plan.options.mono ? kPressureInk : kInk, "entry-text"}},
           list[i].kind == Kind::Note ? "unplaced-note" : "entry", false);
  }
  // The units of every number on the sheet, under the entries.
  const std::string units[] = {"Координаты в м, давление в " + plan.options.pressure_unit +
                                   (plan.options.unit_assumed ? " (принята: в TALVO.WK2 не названа)," : ","),
                               "расход в м³/ч, диаметры в мм; узлов " + std::to_string(plan.nodes.size()) + ", участков " +
                                   std::to_string(plan.sections)};
  // The baselines stand 5.6 and 1.6 above the bottom. With capitals 1.9 high the pair takes 7.5 of
  // the 8.5 that rows_in keeps free.
  for (int k = 0; k < 2; ++k)
    c.text({where.left + 2, where.bottom - 5.6 + 4 * k}, {{fitted(units[k], kSize, false, where.width() - 4), kSize, false, kInk, "units"}},
           "units", false);
  c.end_group();
}

}  // namespace schemview
