#include "titleblock.hpp"

#include <algorithm>

#include "metrics.hpp"

namespace schemview {

namespace {

constexpr double kCaption = 1.8, kValue = 2.8;

// One cell: a small caption on top, the value under it.
void cell(Canvas& c, const Box& b, std::string_view caption, std::string_view value) {
  c.rect(b, std::nullopt, Pen{kInk, 0.35, false}, "cell");
  c.text({b.left + 1.2, b.top + 2.3}, {{std::string(caption), kCaption, false, kInk, "caption"}}, "caption", false);
  c.text({b.left + 1.2, b.bottom - 1.3}, {{fitted(value, kValue, true, b.width() - 2.4), kValue, true, kInk, "value"}},
         "value", false);
}

}  // namespace

std::string fitted(std::string_view utf8, double size, bool bold, double width) {
  if (text_width(utf8, size, bold) <= width) return std::string(utf8);
  std::string s(utf8);
  while (!s.empty() && text_width(s + "…", size, bold) > width) {
    s.pop_back();
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();  // a whole character
    if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0xC0) s.pop_back();
  }
  return s + "…";
}

void draw_title_block(const Plan& plan, std::size_t page, const Box& b, Canvas& c) {
  c.begin_group("titleblock");
  c.rect(b, kWhite, Pen{kInk, 0.5, false}, "titleblock-box");
  const double w = b.width();
  const Box head{b.left, b.top, b.right, b.top + 12};
  c.rect(head, std::nullopt, Pen{kInk, 0.35, false}, "cell");
  c.text({b.left + 2, b.top + 4.6}, {{"Схема газораспределительной сети", 3.0, true, kInk, "drawing"}}, "drawing", false);
  const std::string name = plan.name.empty() ? "без названия" : plan.name;
  c.text({b.left + 2, b.top + 9.8}, {{fitted(name, 3.0, false, w - 4), 3.0, false, kInk, "name"}}, "name", false);

  const double row = 7, y1 = head.bottom, y2 = y1 + row;
  const double c1 = w * 0.34, c2 = w * 0.22;
  const Tile& t = plan.tiles[page];
  cell(c, {b.left, y1, b.left + c1, y2}, "Масштаб", "1:" + std::to_string(plan.scale));
  cell(c, {b.left + c1, y1, b.left + c1 + c2, y2}, "Лист", std::to_string(t.number));
  cell(c, {b.left + c1 + c2, y1, b.left + c1 + 2 * c2, y2}, "Листов", std::to_string(plan.tiles.size()));
  cell(c, {b.left + c1 + 2 * c2, y1, b.right, y2}, "Формат", plan.sheet.format.name());
  cell(c, {b.left, y2, b.left + c1, y2 + row}, "Узлов", std::to_string(plan.nodes.size()));
  cell(c, {b.left + c1, y2, b.left + c1 + 2 * c2, y2 + row}, "Участков", std::to_string(plan.sections));
  cell(c, {b.left + c1 + 2 * c2, y2, b.right, y2 + row}, "Дата", plan.options.date);

  const std::string units = "Координаты в м, давление в " + plan.options.pressure_unit +
                            (plan.options.unit_assumed ? " (принята: в TALVO.WK2 не названа)" : "") +
                            ", расход в м³/ч, условный диаметр Ду в мм";
  c.text({b.left + 1.5, b.bottom - 2}, {{fitted(units, 1.8, false, w - 3), 1.8, false, kInk, "units"}}, "units", false);
  c.end_group();
}

void draw_key_map(const Plan& plan, std::size_t page, const Box& b, Canvas& c) {
  c.begin_group("keymap");
  c.rect(b, kWhite, Pen{kInk, 0.35, false}, "keymap-box");
  c.text({b.left + 1.5, b.top + 3.2}, {{"Схема листов", 2.0, true, kInk, "heading"}}, "heading", false);
  const Box room{b.left + 2, b.top + 5, b.right - 2, b.bottom - 2};
  const Box& a = plan.area;
  const double k = std::min(room.width() / a.width(), room.height() / a.height());
  const double ox = room.centre().x - a.centre().x * k, oy = room.centre().y - a.centre().y * k;
  const auto to = [&](Point p) { return Point{ox + p.x * k, oy + p.y * k}; };
  if (plan.pipes.size() <= 20000)
    for (const PipeStroke& p : plan.pipes) c.line(to(p.a), to(p.b), Pen{kGrey, 0.12}, "keymap-pipe");
  for (std::size_t i = 0; i < plan.tiles.size(); ++i) {
    const Tile& t = plan.tiles[i];
    const Box w{to({t.window.left, t.window.top}).x, to({t.window.left, t.window.top}).y,
                to({t.window.right, t.window.bottom}).x, to({t.window.right, t.window.bottom}).y};
    c.rect(w, std::nullopt, Pen{i == page ? kPressureInk : kInk, i == page ? 0.35 : 0.18, false}, "keymap-sheet");
    const std::string n = std::to_string(t.number);
    const double size = std::clamp(std::min(w.width(), w.height()) * 0.45, 1.2, 2.5);
    c.text({w.centre().x - text_width(n, size, true) / 2, w.centre().y + size * kCapHeight / 2},
           {{n, size, true, kInk, "keymap-number"}}, "keymap-number", true);
  }
  c.end_group();
}

}  // namespace schemview
