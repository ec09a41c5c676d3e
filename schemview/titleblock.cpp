#include "titleblock.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "metrics.hpp"

namespace schemview {

namespace {

constexpr double kThick = 0.5, kThin = 0.25;  // the block's outline and main lines; its inner rows
constexpr double kSmall = 2.5, kLarge = 3.5;   // type: captions and most values; the designation

// The left part of both forms: the change columns (Изм., Кол.уч., Лист, № док.,
// Подп., Дата), each row 5 mm.
constexpr std::array<double, 7> kLeftColumns = {0, 10, 20, 30, 40, 55, 65};
constexpr std::array<std::string_view, 6> kChangeHeads = {"Изм.", "Кол.уч", "Лист", "№ док.", "Подп.", "Дата"};
constexpr double kRow = 5;

// The text of `value` in `box`, left-aligned and centred in its height, cut to
// the width with an ellipsis.
void put(Canvas& c, const Box& box, std::string_view value, double size, bool bold, std::string_view cls) {
  if (value.empty()) return;
  const double baseline = box.centre().y + size * kCapHeight / 2;
  c.text({box.left + 1, baseline}, {{fitted(value, size, bold, box.width() - 2), size, bold, kInk, std::string(cls)}},
         cls, false);
}

void put_centred(Canvas& c, const Box& box, std::string_view value, double size, std::string_view cls) {
  if (value.empty()) return;
  const std::string text = fitted(value, size, false, box.width() - 1);
  const double w = text_width(text, size, false);
  c.text({box.centre().x - w / 2, box.centre().y + size * kCapHeight / 2}, {{text, size, false, kInk, std::string(cls)}},
         cls, false);
}

// Words over as many lines as the box holds, the last one cut when they do not fit.
void put_wrapped(Canvas& c, const Box& box, std::string_view value, double size, std::string_view cls) {
  const double line = size * 1.45, width = box.width() - 2;
  const auto most = static_cast<std::size_t>(std::max(1.0, (box.height() - 1) / line));
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t end = std::min(value.find(' ', i), value.size());
    const std::string word(value.substr(i, end - i));
    i = end + 1;
    if (word.empty()) continue;
    const std::string joined = current.empty() ? word : current + " " + word;
    if (current.empty() || text_width(joined, size, false) <= width || lines.size() + 1 == most) {
      current = joined;
    } else {
      lines.push_back(current);
      current = word;
    }
  }
  if (!current.empty()) lines.push_back(current);
  const double top = box.centre().y - line * static_cast<double>(lines.size()) / 2;
  for (std::size_t k = 0; k < lines.size(); ++k)
    c.text({box.left + 1, top + line * static_cast<double>(k) + (line + size * kCapHeight) / 2},
           {{fitted(lines[k], size, false, width), size, false, kInk, std::string(cls)}}, cls, false);
}

void cell(Canvas& c, const Box& b, std::string_view cls) { c.rect(b, std::nullopt, Pen{kInk, kThin, false}, cls); }

// The change rows and their heads: rows 0..rows-2 for entries, the last for the heads.
void change_columns(Canvas& c, double x, double y, int rows) {
  for (int r = 0; r < rows; ++r)
    for (std::size_t k = 0; k + 1 < kLeftColumns.size(); ++k)
      cell(c, {x + kLeftColumns[k], y + r * kRow, x + kLeftColumns[k + 1], y + (r + 1) * kRow}, "change");
  const double head = y + (rows - 1) * kRow;
  for (std::size_t k = 0; k < kChangeHeads.size(); ++k)
    put_centred(c, {x + kLeftColumns[k], head, x + kLeftColumns[k + 1], head + kRow}, kChangeHeads[k], kSmall, "caption");
}

// The date column is 10 mm wide and takes month and year ("02.27"), as drawings
// are signed; a date not in the form DD.MM.YYYY stands as given.
std::string month_year(const std::string& date) {
  const bool dated = date.size() == 10 && date[2] == '.' && date[5] == '.' &&
                     std::all_of(date.begin(), date.end(), [](char ch) { return ch == '.' || (ch >= '0' && ch <= '9'); });
  return dated ? date.substr(3, 3) + date.substr(8, 2) : date;
}

std::string drawing_name(const Plan& plan, std::size_t page) {
  const std::string& given = plan.options.stamp.drawing;
  const std::string name = given.empty() ? std::string("Схема газораспределительной сети") : given;
  if (has_overview(plan) && page == 0) return name + ". Схема расположения листов. М 1:" + std::to_string(overview_scale(plan));
  return name + ". М 1:" + std::to_string(plan.scale);
}

std::string network_line(const Plan& plan) {
  const std::string name = plan.name.empty() ? "без названия" : plan.name;
  return "Газораспределительная сеть «" + name + "»";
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

Box title_block_box(const Box& frame, bool first) {
  const double h = first ? kForm3Height : kForm2aHeight;
  return {frame.right - kTitleBlockWidth, frame.bottom - h, frame.right, frame.bottom};
}

void draw_title_block(const Plan& plan, std::size_t page, const Box& b, Canvas& c) {
  const Stamp& st = plan.options.stamp;
  const double x = b.left, y = b.top;
  if (page > 0) {
    c.begin_group("titleblock form2a");
    c.rect(b, kWhite, Pen{kInk, kThick, false}, "titleblock-box");
    change_columns(c, x, y, 3);
    const Box designation{x + 65, y, x + 175, y + 15};
    cell(c, designation, "designation");
    put_centred(c, designation, st.designation, kLarge, "value");
    cell(c, {x + 175, y, x + 185, y + 7}, "sheet-head");
    put_centred(c, {x + 175, y, x + 185, y + 7}, "Лист", kSmall, "caption");
    cell(c, {x + 175, y + 7, x + 185, y + 15}, "sheet");
    put_centred(c, {x + 175, y + 7, x + 185, y + 15}, std::to_string(page + 1), kSmall, "value");
    c.end_group();
    return;
  }
  c.begin_group("titleblock form3");
  c.rect(b, kWhite, Pen{kInk, kThick, false}, "titleblock-box");
  change_columns(c, x, y, 3);
  // The signature table: role, surname, signature, date. Without a stamp file
  // the usual roles stand there to be signed by hand, the drawing's date by the
  // author's; a signer's own date goes before the drawing's.
  static const std::vector<Signer> kUsual = {{"Разраб.", "", ""}, {"Пров.", "", ""}, {"Н. контр.", "", ""}, {"Утв.", "", ""}};
  const std::vector<Signer>& signers = st.signers.empty() ? kUsual : st.signers;
  for (std::size_t r = 0; r < kMostSigners; ++r) {
    const double top = y + 15 + static_cast<double>(r) * kRow;
    const Box role{x, top, x + 20, top + kRow}, surname{x + 20, top, x + 40, top + kRow};
    const Box sign{x + 40, top, x + 55, top + kRow}, date{x + 55, top, x + 65, top + kRow};
    for (const Box& k : {role, surname, sign, date}) cell(c, k, "signature");
    if (r >= signers.size()) continue;
    const Signer& s = signers[r];
    put(c, role, s.role, kSmall, false, "role");
    put(c, surname, s.surname, kSmall, false, "surname");
    const bool dated = !s.date.empty() || !s.surname.empty() || r == 0;
    put(c, date, month_year(s.date.empty() && dated ? plan.options.date : s.date), kSmall, false, "date");
  }
  const Box designation{x + 65, y, x + 185, y + 15}, object{x + 65, y + 15, x + 185, y + 25};
  const Box network{x + 65, y + 25, x + 135, y + 40}, name{x + 65, y + 40, x + 135, y + 55};
  const Box organisation{x + 135, y + 40, x + 185, y + 55};
  cell(c, designation, "designation");
  put_centred(c, designation, st.designation, kLarge, "value");
  cell(c, object, "object");
  put_centred(c, object, st.object.empty() ? network_line(plan) : st.object, kSmall, "value");
  cell(c, network, "network");
  if (!st.object.empty()) put_wrapped(c, network, network_line(plan), kSmall, "value");
  cell(c, name, "sheet-name");
  put_wrapped(c, name, drawing_name(plan, page), kSmall, "value");
  cell(c, organisation, "organisation");
  put_wrapped(c, organisation, st.organisation, kSmall, "value");
  // Стадия, Лист, Листов: a head row of 5 mm over the values.
  const std::array<std::pair<std::string_view, std::string>, 3> counts = {
      {{"Стадия", st.stage}, {"Лист", std::to_string(page + 1)}, {"Листов", std::to_string(sheet_count(plan))}}};
  const std::array<double, 4> at = {135, 150, 165, 185};
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const Box head{x + at[k], y + 25, x + at[k + 1], y + 30}, value{x + at[k], y + 30, x + at[k + 1], y + 40};
    cell(c, head, "count-head");
    put_centred(c, head, counts[k].first, kSmall, "caption");
    cell(c, value, "count");
    put_centred(c, value, counts[k].second, kSmall, "value");
  }
  // The main lines of the form over the thin ones.
  c.line({x + 65, y}, {x + 65, y + 55}, Pen{kInk, kThick, false}, "main-line");
  c.line({x, y + 15}, {x + 185, y + 15}, Pen{kInk, kThick, false}, "main-line");
  c.line({x + 135, y + 25}, {x + 135, y + 55}, Pen{kInk, kThick, false}, "main-line");
  c.end_group();
}

void draw_format(const Plan& plan, Canvas& c) {
  const std::string text = "Формат " + plan.sheet.format.name();
  const Box& f = plan.sheet.frame;
  c.text({f.right - text_width(text, kSmall, false), f.bottom + 1 + kSmall * kCapHeight},
         {{text, kSmall, false, kInk, "format"}}, "format", false);
}

namespace {

// The network on the key map, for orientation: its largest pipes, at most
// kKeyMapPipes of them (every page of an atlas carries the map), none shorter
// than a tenth of a millimetre there.
constexpr std::size_t kKeyMapPipes = 600;

std::vector<std::size_t> key_map_pipes(const Plan& plan, double k) {
  std::vector<std::pair<double, std::size_t>> weighed;  // class and length: larger first
  for (std::size_t i = 0; i < plan.pipes.size(); ++i) {
    const PipeStroke& p = plan.pipes[i];
    const double length = std::hypot(p.b.x - p.a.x, p.b.y - p.a.y) * k;
    if (length >= 0.1) weighed.push_back({-(p.klass * 1000.0 + std::min(length, 999.0)), i});
  }
  if (weighed.size() > kKeyMapPipes) {
    std::nth_element(weighed.begin(), weighed.begin() + kKeyMapPipes, weighed.end());
    weighed.resize(kKeyMapPipes);
  }
  std::vector<std::size_t> out;
  for (const auto& w : weighed) out.push_back(w.second);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

void draw_key_map(const Plan& plan, std::size_t page, const Box& b, Canvas& c) {
  c.begin_group("keymap");
  c.rect(b, kWhite, Pen{kInk, 0.35, false}, "keymap-box");
  c.text({b.left + 1.5, b.top + 3.6}, {{"Схема листов", kSmall, true, kInk, "heading"}}, "heading", false);
  const Box room{b.left + 2, b.top + 5.5, b.right - 2, b.bottom - 2};
  const Box& a = plan.area;
  const double k = std::min(room.width() / a.width(), room.height() / a.height());
  const double ox = room.centre().x - a.centre().x * k, oy = room.centre().y - a.centre().y * k;
  const auto to = [&](Point p) { return Point{ox + p.x * k, oy + p.y * k}; };
  c.same_on_every_page("keymap-pipes", room, [&](Canvas& into) {
    for (const std::size_t i : key_map_pipes(plan, k)) into.line(to(plan.pipes[i].a), to(plan.pipes[i].b), Pen{kGrey, 0.12}, "keymap-pipe");
  });
  const Tile* current = tile_of_page(plan, page);
  for (std::size_t i = 0; i < plan.tiles.size(); ++i) {
    const Tile& t = plan.tiles[i];
    const bool here = &t == current;
    const Box w{to({t.window.left, t.window.top}).x, to({t.window.left, t.window.top}).y,
                to({t.window.right, t.window.bottom}).x, to({t.window.right, t.window.bottom}).y};
    c.rect(w, std::nullopt, Pen{here && !plan.options.mono ? kPressureInk : kInk, here ? 0.35 : 0.18, false}, "keymap-sheet");
  }
  // The numbers where they fit at the smallest readable size: the current sheet's always.
  for (std::size_t i = 0; i < plan.tiles.size(); ++i) {
    const Tile& t = plan.tiles[i];
    const Point centre = to(t.window.centre());
    const double cell = std::min(t.window.width(), t.window.height()) * k;
    const std::string n = std::to_string(t.number);
    const bool here = &t == current;
    if (cell < text_width(n, kSmall, true) + 0.4 && !here) continue;
    c.text({centre.x - text_width(n, kSmall, true) / 2, centre.y + kSmall * kCapHeight / 2},
           {{n, kSmall, true, here && !plan.options.mono ? kPressureInk : kInk, "keymap-number"}}, "keymap-number", true);
  }
  c.end_group();
}

}  // namespace schemview
