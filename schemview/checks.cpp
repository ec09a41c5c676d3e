/*
 * Examines a network already read from the two work files and words what is wrong with it as
 * findings, each with its file and line. check_network runs every check into one Report, which
 * sorts the findings when they are taken; drawing_refusals separately lists what prevents a
 * drawing and stops early when a more basic cause explains the rest. Both leave the network
 * unchanged. The header's node count governs much of the work, since node lines beyond it are not
 * checked and without a usable count section ends are not looked up. To say where a number stands,
 * the patterns are scanned again piece by piece.
 */
#include "checks.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <tuple>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"
#include "dosrt/numbers.hpp"
#include "words.hpp"

namespace schemview {

namespace {

using dosrt::ScanTarget;

std::string num(long v) { return dosrt::format_int(v, 1); }
std::string real(double v) { return dosrt::format_fixed(v, 1, 2); }

using dosrt::is_digit;

// What schemgeo writes into each kind of line, as the messages name it.
constexpr std::string_view kHeaderWritten = "габаритов и длин участков";
constexpr std::string_view kNodeWritten = "давления и цифры свободного квадранта";
constexpr std::string_view kSectionWritten = "координат концов и класса диаметра";

using workfiles::Columns;
// "bytes 0-3": a range of columns as the messages name it.
std::string bytes(Columns c) { return num(c.from) + "-" + num(c.to - 1); }
std::string longer_than(std::size_t most) { return "длиннее " + plural(static_cast<long>(most), "символа", "символов", "символов"); }

// Where one conversion of a pattern took its text from.
struct Span {
  std::size_t from = 0, to = 0;  // [from, to) of the text, white space before the number included
  bool converted = false;
  bool out_of_range = false;
};

// The span of every conversion of `pattern`, found by converting ever longer
// beginnings of the pattern. The targets are scratch values.
std::vector<Span> spans(std::string_view text, std::string_view pattern, std::initializer_list<ScanTarget> targets) {
  // Splits the pattern before each '%': "%4d%5d%5d" gives the ends 3, 6 and 9. This holds only for
  // patterns in which every '%' starts a conversion.
  std::vector<std::size_t> ends;  // where each conversion's part of the pattern ends
  for (std::size_t p = pattern.find('%'); p != std::string_view::npos;) {
    const std::size_t next = pattern.find('%', p + 1);
    ends.push_back(next == std::string_view::npos ? pattern.size() : next);
    p = next;
  }
  std::vector<Span> out;
  dosrt::ScanResult before;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    // Each round repeats the earlier conversions and adds one, so the difference in consumed text
    // is what the new one took. For " 12  340" the first ends at 3 and the second at 8, which
    // gives the spans [0,3) and [3,8).
    const auto r = dosrt::scan(text, pattern.substr(0, ends[k]), targets);
    // The range flag speaks for the whole beginning of the pattern, so it is credited to the
    // conversion at which it first appears.
    out.push_back({before.consumed, r.consumed, r.assigned == static_cast<int>(k + 1),
                   r.out_of_range && !before.out_of_range});
    // The conversion that failed stays in the list as its last entry, with converted false. The
    // result can thus be shorter than the pattern, but its indices still match the field order.
    if (r.assigned != static_cast<int>(k + 1)) break;
    before = r;
  }
  return out;
}

// Where the text of the numbers that convert ends: a conversion that fails has
// passed over the blanks in front of it, and those belong to no number.
std::size_t numbers_end(const std::vector<Span>& s) {
  // Stays 0 when nothing converted, which is below every column start the callers compare with, so
  // they report no overrun.
  std::size_t end = 0;
  for (const Span& span : s)
    if (span.converted) end = span.to;
  return end;
}

// The span must have been measured in the same text that is passed here. Its leading blanks are
// dropped, and the file's CP866 bytes become UTF-8 like the rest of the message.
std::string number_text(std::string_view text, const Span& s) {
  std::string_view t = text.substr(s.from, s.to - s.from);
  while (!t.empty() && dosrt::is_blank_or_tab(t.front())) t.remove_prefix(1);
  return dosrt::cp866_to_utf8(t);
}

// Collects the findings of all checks in the order in which they run. take() hands the list over
// by moving it, so it is called once, after the last check.
class Report {
 public:
  void add(std::string_view file, std::size_t line, std::string message) {
    findings_.push_back({file, line, std::move(message)});
  }
  std::vector<Finding> take() {
    // Stable, so that several findings on one line keep the order in which the checks added them.
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      const int fa = a.file == kNodeFile ? 0 : 1, fb = b.file == kNodeFile ? 0 : 1;
      return fa != fb ? fa < fb : a.line < b.line;
    });
    return std::move(findings_);
  }

 private:
  std::vector<Finding> findings_;
};

// The exclusive end of the columns is also the length a line needs: for {26, 36} the message names
// bytes 26-35 and asks for 36 characters.
std::string too_short(std::size_t length, std::string_view what, workfiles::Columns c) {
  return "в строке " + plural(static_cast<long>(length), "символ", "символа", "символов") + ": мало для " + std::string(what) +
         ", которые schemgeo пишет в байты " + bytes(c) + " (нужно " + num(c.to) + ")";
}

// A count of 0 is usable. This must stay the exact opposite of count_problem having something to
// say, because drawing_refusals takes its message from there as soon as this is false.
bool count_usable(const Header& h) { return h.count_scan.assigned > 0 && !h.count_scan.out_of_range && h.count >= 0; }

// Why the header's node count cannot be used; empty when it can.
std::string count_problem(const Header& h) {
  if (h.count_scan.assigned == 0) return "в начале строки заголовка нет числа узлов";
  // The count is the first thing on the line, so its span runs from 0 to what the scan consumed;
  // number_text removes the blanks in front.
  const Span s{0, h.count_scan.consumed, true, h.count_scan.out_of_range};
  if (s.out_of_range) return "число узлов " + number_text(h.record.text, s) + " не помещается в 16 бит";
  if (h.count < 0) return "число узлов " + num(h.count) + " отрицательно";
  return {};
}

constexpr std::string_view kEmptyNodeFile = "файл пуст: нет строки заголовка с числом узлов";

void check_header(const Network& net, Report& report) {
  if (!net.header) {
    report.add(kNodeFile, 1, std::string(kEmptyNodeFile));
    return;
  }
  const Header& h = *net.header;
  const std::string_view text = h.record.text;
  if (h.record.cut || text.size() > workfiles::kWk1MaxText)
    report.add(kNodeFile, 1, "строка заголовка " + longer_than(workfiles::kWk1MaxText) + ": schemgeo её не примет; укоротите её");
  if (std::string why = count_problem(h); !why.empty()) report.add(kNodeFile, 1, std::move(why));
  if (h.count_scan.assigned > 0) {
    // The count may fill bytes 0 to 4. Consuming 5 characters is still fine; a sixth would lie in
    // the extents and be overwritten.
    if (h.count_scan.consumed > static_cast<std::size_t>(workfiles::kHeaderColumns.from))
      report.add(kNodeFile, 1, "число узлов заходит за байт " + num(workfiles::kHeaderCount.to - 1) +
                                     " в габариты, которые schemgeo пишет с байта " +
                                     num(workfiles::kHeaderColumns.from));
  }
  if (text.size() < static_cast<std::size_t>(workfiles::kHeaderColumns.to))
    report.add(kNodeFile, 1, too_short(text.size(), kHeaderWritten, workfiles::kHeaderColumns));

  // The comparison with the lines below needs a number that means something; otherwise the problem
  // has been reported above.
  if (!count_usable(h)) return;
  // Continuation records are left out, as in check_nodes and check_sections, because they are not
  // lines of their own in the file.
  const auto lines = static_cast<long>(std::count_if(net.nodes.begin(), net.nodes.end(),
                                                     [](const Node& n) { return !n.record.continuation; }));
  const long count = h.count;
  const std::string says = "заголовок насчитывает " + plural(count, "узел", "узла", "узлов") + ", а строк узлов за ним " +
                           num(lines) + ": ";
  // A count of 5 over 3 lines leaves 2 records empty; a count of 3 over 4 lines leaves the last
  // line unread. Equal numbers give no finding.
  if (count > lines)
    report.add(kNodeFile, 1, says + "остальные записи (" + num(count - lines) + ") остаются пустыми, в точке (0, 0)");
  else if (count < lines)
    report.add(kNodeFile, 1, says + (lines - count == 1 ? std::string("последнюю строку schemgeo не читает")
                                                        : "последние строки (" + num(lines - count) + ") schemgeo не читает"));
}

// In the order of the conversions in the node pattern, so that the index of a span picks its name.
constexpr std::array<std::string_view, 3> kNodeNumbers = {"номер узла", "координата x", "координата y"};
using workfiles::kNodeWidths;

// "%4d%5d%5d" takes at most 4 and 5 characters; a number that fills its width
// with a digit right behind it has been cut, and the rest read as the next number.
bool ran_together(std::string_view text, const std::vector<Span>& s) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    // Only the last span can be unconverted, so there is nothing to look at behind it.
    if (!s[k].converted) break;
    std::size_t from = s[k].from;
    while (from < s[k].to && dosrt::is_blank_or_tab(text[from])) ++from;
    // Blanks do not count toward a scan width, hence the start past them. "12345 10" gives 1234
    // for "%4d" with a 5 right behind, so the number was cut; a blank or a sign there would begin
    // the next number properly.
    if (s[k].to - from == static_cast<std::size_t>(kNodeWidths[k]) && s[k].to < text.size() && is_digit(text[s[k].to])) return true;
  }
  return false;
}

// Reads one column by its place, regardless of its neighbours. The whole slice must be used up by
// a single number: "  12" gives 12, while "12 x", an overflow or a line that ends too early gives
// nothing.
std::optional<std::int16_t> fixed_column(std::string_view text, Columns c) {
  const auto from = static_cast<std::size_t>(c.from), width = static_cast<std::size_t>(c.width());
  if (text.size() < from + width) return std::nullopt;
  const std::string_view slice = text.substr(from, width);
  std::int16_t v = 0;
  const auto r = dosrt::scan(slice, "%d", {&v});
  if (r.assigned != 1 || r.out_of_range || r.consumed != slice.size()) return std::nullopt;
  return v;
}

std::string node_at(long nn, long x, long y) { return "узел " + num(nn) + " в точке (" + num(x) + ", " + num(y) + ")"; }

// A reading that took digits of the next column: warn unless the fixed
// columns say the same (numbers that fill their columns exactly, "0001", are
// read right).
void check_run_together(const Node& n, const std::vector<Span>& s, const workfiles::strkoord& read, Report& report) {
  const std::string_view text = n.record.text;
  if (!ran_together(text, s)) return;
  const auto nn = fixed_column(text, workfiles::kNodeNumber), x = fixed_column(text, workfiles::kNodeX),
             y = fixed_column(text, workfiles::kNodeY);
  const bool fixed = nn && x && y;
  // "00010010000200" has digits touching, yet the pattern reads 1, 100 and 200 from it. When the
  // columns give the same three numbers, the reading was right and no warning is due.
  if (fixed && *nn == read.nn && *x == read.xx && *y == read.yy) return;
  std::string message = "числа слились: \"" + std::string(workfiles::kNodePattern) + "\" читает " +
                        node_at(read.nn, read.xx, read.yy);
  // The second reading is offered only when all three columns hold a number; otherwise the message
  // tells just what the pattern made of the line.
  if (fixed)
    message += ", а по столбцам " + bytes(workfiles::kNodeNumber) + ", " + bytes(workfiles::kNodeX) + " и " +
               bytes(workfiles::kNodeY) + " в строке " + node_at(*nn, *x, *y);
  report.add(kNodeFile, n.record.line, message + "; поставьте пробел перед каждым числом");
}

void check_node(const Node& n, Report& report) {
  const std::string_view text = n.record.text;
  const std::size_t line = n.record.line;
  if (n.record.cut)
    report.add(kNodeFile, line,
               "строка длиннее 98 символов: её остаток прочитался бы как следующая строка узла и все дальнейшие "
               "строки узлов сдвинулись бы на одну, поэтому schemgeo её не примет; укоротите её до 98 символов");
  workfiles::strkoord read;
  // Scanned again into a scratch node, because the stored scan result gives only totals and not
  // the place of each number.
  const auto s = spans(text, workfiles::kNodePattern, {&read.nn, &read.xx, &read.yy});
  for (std::size_t k = 0; k < s.size(); ++k)
    if (s[k].out_of_range)
      report.add(kNodeFile, line, std::string(kNodeNumbers[k]) + " " + number_text(text, s[k]) +
                                      " не помещается в 16 бит");
  // With one number read, both coordinates are missing; with two, only y is. The wording below
  // follows that.
  const int assigned = n.scan.assigned;
  if (assigned == 0)
    report.add(kNodeFile, line, "в начале строки нет номера узла");
  else if (assigned < 3)
    report.add(kNodeFile, line, "в строке только " + num(assigned) + " из трёх чисел (номер узла, x, y): " +
                                    (assigned == 1 ? "x и y берутся равными" : "y берётся равным") + " 0");
  check_run_together(n, s, read, report);
  // Measured by numbers_end and not by the consumed length, since a failed conversion may have
  // passed over blanks right up to the pressure. An end of exactly 26 is allowed, as the last
  // character is then byte 25.
  if (numbers_end(s) > static_cast<std::size_t>(workfiles::kNodeColumns.from))
    report.add(kNodeFile, line, "числа заходят за байт " + num(workfiles::kNodeColumns.from - 1) +
                                    " в давление, которое schemgeo пишет с байта " +
                                    num(workfiles::kNodeColumns.from));
  if (text.size() < static_cast<std::size_t>(workfiles::kNodeColumns.to))
    report.add(kNodeFile, line, too_short(text.size(), kNodeWritten, workfiles::kNodeColumns));
}

void check_nodes(const Network& net, Report& report) {
  std::map<std::int16_t, std::size_t> first_line;
  // Lines beyond the header's count are not examined here; check_header reports them as unread.
  const std::size_t counted = net.counted_nodes();
  for (std::size_t i = 0; i < counted; ++i) {
    const Node& n = net.nodes[i];
    if (n.record.continuation) continue;
    check_node(n, report);
    // Without a node number there is nothing to compare, and the stored one would produce a false
    // duplicate.
    if (n.scan.assigned == 0) continue;
    // emplace keeps the entry that is already there, so a third line with the same number also
    // refers to the first one and not to the second.
    const auto [it, fresh] = first_line.emplace(n.fields.nn, n.record.line);
    if (!fresh)
      report.add(kNodeFile, n.record.line, "узел " + num(n.fields.nn) + " есть и в строке " + num(static_cast<long>(it->second)) +
                                               ": участки всегда находят ту, первую, а эту никогда; дайте узлу другой номер");
  }
}

// In the order of the section pattern's conversions, indexed from 0, while the texts count from 1.
constexpr std::array<std::string_view, 9> kSectionFields = {
    "поле 1", "поле 2 (первый конечный узел)", "поле 3", "поле 4 (второй конечный узел)", "поле 5",
    "поле 6", "поле 7 (давление первого конца)", "поле 8 (давление второго конца)",
    "поле 9 (диаметр)"};

void check_end(const Network& net, const NodeIndex& index, const Section& s, std::int16_t nn, Report& report) {
  if (index.find(nn).found()) return;
  std::string message = "конечного узла " + num(nn) + " нет в " + std::string(kNodeFile);
  // Searches the lines behind the counted ones. If the node stands there, the cure is a larger
  // count in the header and not a new node line, so the message says so.
  const auto later = std::find_if(net.nodes.begin() + static_cast<std::ptrdiff_t>(net.counted_nodes()),
                                  net.nodes.end(), [nn](const Node& n) { return n.scan.assigned > 0 && n.fields.nn == nn; });
  if (later != net.nodes.end())
    message += ": он стоит в строке " + num(static_cast<long>(later->record.line)) + ", а заголовок насчитывает только " +
               plural(net.header->count, "узел", "узла", "узлов") + "; исправьте число узлов в заголовке";
  report.add(kSectionFile, s.record.line, std::move(message));
}

// `field` counts from 1, like the number of assigned fields. A pressure that this line did not
// supply was carried over from an earlier one and is not blamed on this line.
void check_pressure(const Section& s, int field, float value, std::int16_t nn, Report& report) {
  if (s.scan.assigned < field || workfiles::fits_real_column(value)) return;
  report.add(kSectionFile, s.record.line, "давление " + real(value) + " конечного узла " + num(nn) +
                                              " не помещается в " + num(workfiles::kRealWidth) +
                                              " столбцов его строки узла (от -9999.99 до 99999.99)");
}

void check_section(const Network& net, const NodeIndex* index, const Section& s, Report& report) {
  const std::string_view text = s.record.text;
  const std::size_t line = s.record.line;
  workfiles::SectionFields f;
  // Skips the leading "*", so the text must have at least one character. t2 is passed twice
  // because fields 1 and 4 both land in it, the later one winning.
  const auto sp = spans(text.substr(1), workfiles::kSectionPattern,
                        {&f.t2, &f.t1, &f.str1, &f.t2, &f.field5, &f.rashod, &f.dav1, &f.dav2, &f.diam});
  // k counts from 0, so 5 to 7 are the three real fields 6 to 8, whose range message differs from
  // that of the 16-bit integers.
  for (std::size_t k = 0; k < sp.size(); ++k)
    if (sp[k].out_of_range)
      report.add(kSectionFile, line, std::string(kSectionFields[k]) + " " + number_text(text.substr(1), sp[k]) +
                                         (k >= 5 && k <= 7 ? " вне пределов вещественного числа" : " не помещается в 16 бит"));
  // Names the fields this line did not supply: with 6 read it says fields 7 to 9, with 8 read only
  // field 9.
  if (const int k = s.scan.assigned; k < 9)
    report.add(kSectionFile, line, "читаются только " + num(k) + " из девяти полей: " +
                                       (k == 8   ? std::string("поле 9 сохраняет значение")
                                        : k == 7 ? std::string("поля 8 и 9 сохраняют значения")
                                                 : "поля с " + num(k + 1) + " по 9 сохраняют значения") +
                                       " из предыдущей строки участка");
  // The spans were measured behind the "*", so 1 is added to get bytes of the line. An end of 84
  // there becomes 85, which still leaves byte 85 free.
  if (1 + numbers_end(sp) > static_cast<std::size_t>(workfiles::kSectionColumns.from))
    report.add(kSectionFile, line, "девять полей заходят за байт " + num(workfiles::kSectionColumns.from - 1) +
                                       " в столбцы, которые schemgeo пишет с байта " +
                                       num(workfiles::kSectionColumns.from));
  // There is no index when the header's count is unusable; looking ends up regardless would bury
  // that one cause under a finding for every section.
  if (index != nullptr) {
    // Uses the stored fields and not the scratch f, because on a short line these hold the values
    // carried over from the lines before.
    check_end(net, *index, s, s.fields.t1, report);
    // A section that names one node twice would otherwise report the same missing node twice.
    if (s.fields.t2 != s.fields.t1) check_end(net, *index, s, s.fields.t2, report);
  }
  check_pressure(s, 7, s.fields.dav1, s.fields.t1, report);
  check_pressure(s, 8, s.fields.dav2, s.fields.t2, report);
  if (text.size() < static_cast<std::size_t>(workfiles::kSectionColumns.to))
    report.add(kSectionFile, line, too_short(text.size(), kSectionWritten, workfiles::kSectionColumns));
}

void check_sections(const Network& net, Report& report) {
  for (const std::size_t line : net.cut_wk2_lines)
    report.add(kSectionFile, line, "строка " + longer_than(workfiles::kWk2MaxText) + ": её остаток schemgeo читает как отдельную строку; укоротите её");
  // Without a usable node count schemgeo builds no node table to look ends up in.
  const bool has_table = net.header && net.header->count_scan.assigned > 0 && !net.header->count_scan.out_of_range &&
                         net.header->count >= 0;
  // Built once and shared by all sections; it stays empty when the header gives no usable count.
  std::optional<NodeIndex> index;
  if (has_table) index.emplace(net);
  for (const Section& s : net.sections)
    if (!s.record.continuation) check_section(net, index ? &*index : nullptr, s, report);
}

// ---- what users get wrong once the files exist ------------------------------

// Text other than blanks and numbers in the columns that schemgeo writes: it
// would be overwritten and lost.
bool holds_text(std::string_view text, workfiles::Columns c) {
  const auto from = static_cast<std::size_t>(c.from), to = static_cast<std::size_t>(c.to);
  if (text.size() < to) return false;  // too short: reported as that
  const std::string_view cols = text.substr(from, to - from);
  // Digits, points, signs and blanks pass, because the columns may hold the numbers of an earlier
  // run. Any other character, a tab included, counts as text that would be lost.
  return cols.find_first_not_of(" 0123456789.-+") != std::string_view::npos;
}

void check_overwritten(std::string_view file, const Record& r, workfiles::Columns c, std::string_view what, Report& report) {
  if (r.continuation || !holds_text(r.text, c)) return;
  const auto from = static_cast<std::size_t>(c.from);
  // holds_text has already made sure that the line reaches the end of the columns, so the slice
  // starts within it.
  std::string_view cols = std::string_view(r.text).substr(from, std::min(static_cast<std::size_t>(c.to), r.text.size()) - from);
  while (!cols.empty() && cols.back() == ' ') cols.remove_suffix(1);
  std::string message = "в байтах " + num(c.from) + "-" + num(c.to - 1) + " текст \"" + dosrt::cp866_to_utf8(cols) +
                        "\": это столбцы " + std::string(what) + ", которые пишет schemgeo, и текст пропадёт";
  // A tab is one byte however wide an editor shows it, so text behind one lies at a lower byte
  // than it seems to on the screen.
  if (std::string_view(r.text).substr(0, from).find('\t') != std::string_view::npos) message += " (его сдвинула сюда табуляция перед ним)";
  report.add(file, r.line, message + "; перенесите текст на байт " + num(c.to) + " или дальше");
}

void check_overwritten_texts(const Network& net, Report& report) {
  if (net.header) check_overwritten(kNodeFile, net.header->record, workfiles::kHeaderColumns, kHeaderWritten, report);
  for (std::size_t i = 0; i < net.counted_nodes(); ++i)
    check_overwritten(kNodeFile, net.nodes[i].record, workfiles::kNodeColumns, kNodeWritten, report);
  for (const Section& s : net.sections)
    check_overwritten(kSectionFile, s.record, workfiles::kSectionColumns, kSectionWritten, report);
}

std::string at(long x, long y) { return "(" + num(x) + ", " + num(y) + ")"; }

// Nodes on one spot: their symbols and labels fall on each other.
void check_coincident(const Network& net, Report& report) {
  // Keyed by the coordinates. The pointers lead into net.nodes, which does not change during the
  // check.
  std::map<std::pair<int, int>, const Node*> first;
  for (std::size_t i = 0; i < net.counted_nodes(); ++i) {
    const Node& n = net.nodes[i];
    if (n.record.continuation || n.scan.assigned == 0) continue;
    const auto [it, fresh] = first.emplace(std::pair<int, int>{n.fields.xx, n.fields.yy}, &n);
    // Two lines with the same node number are a duplicate, which check_nodes reports; here only
    // different nodes on one spot matter.
    if (fresh || it->second->fields.nn == n.fields.nn) continue;
    report.add(kNodeFile, n.record.line, "узел " + num(n.fields.nn) + " стоит в точке " + at(n.fields.xx, n.fields.yy) +
                                             ", как и узел " + num(it->second->fields.nn) + " из строки " +
                                             num(static_cast<long>(it->second->record.line)) +
                                             ": их знаки и подписи ложатся друг на друга; дайте одному из них другие "
                                             "координаты чертежа");
  }
}

// What the node table gives a section's end: the node, or nothing found.
const Node* end_node(const Network& net, const NodeIndex& index, std::int16_t nn) {
  const auto f = index.find(nn);
  // The pointer leads into net.nodes and is null when the index gives no node for the number; the
  // caller must test it.
  return f.node ? &net.nodes[*f.node] : nullptr;
}

// Sections of length 0, and end coordinates that no longer meet their nodes.
void check_section_geometry(const Network& net, Report& report) {
  if (!net.header || net.header->count_scan.assigned == 0 || net.header->count < 0) return;
  const NodeIndex index(net);
  for (const Section& s : net.sections) {
    if (s.record.continuation) continue;
    const Node* a = end_node(net, index, s.fields.t1);
    const Node* b = end_node(net, index, s.fields.t2);
    // Ends that cannot be found are the business of check_sections, and without both there is no
    // geometry to compare.
    if (a == nullptr || b == nullptr) continue;
    // Compares places and not numbers, so it catches a section from a node to itself as well as
    // one between two nodes on the same spot.
    if (a->fields.xx == b->fields.xx && a->fields.yy == b->fields.yy)
      report.add(kSectionFile, s.record.line,
                 "участок от узла " + num(s.fields.t1) + " до узла " + num(s.fields.t2) +
                     " имеет длину 0: оба конца стоят в точке " + at(a->fields.xx, a->fields.yy) +
                     ", кратчайший участок у schemgeo станет 0.00, а участка не будет видно; проверьте его конечные узлы");
    // The coordinates of the section mean something only when its columns were read as values;
    // drawing_refusals deals with the other states.
    if (s.state != Written::Values) continue;
    // Pairs each end node with the coordinates written for it: the first with x1 and y1, the
    // second with x2 and y2.
    for (const auto& [n, x, y] : {std::tuple{a, s.x1, s.y1}, std::tuple{b, s.x2, s.y2}}) {
      if (x == n->fields.xx && y == n->fields.yy) continue;
      report.add(kSectionFile, s.record.line,
                 "координаты концов в байтах 85-124 ставят узел " + num(n->fields.nn) + " в точку (" + real(x) + ", " +
                     real(y) + "), а в " + std::string(kNodeFile) + ", строка " + num(static_cast<long>(n->record.line)) +
                     ", он в точке " + at(n->fields.xx, n->fields.yy) +
                     ": узел передвинули после запуска schemgeo; запустите schemgeo снова");
      // One finding a section is enough, since running schemgeo again renews both ends.
      break;
    }
  }
}

void check_section_count(const Network& net, Report& report) {
  if (net.sections.empty())
    report.add(kSectionFile, 1,
               "в файле нет строк участков: schemgeo даст каждому узлу давление 0.00 и цифру 1, и рисовать нечего; "
               "сначала запишите в него участки сети");
}

// ---- what the drawing needs --------------------------------------------------

// The columns of one kind of line that schemgeo writes, as the refusals name them.
struct WrittenWhat {
  std::string_view file;
  std::string_view missing;     // "нет ..."
  std::string_view unreadable;  // "не читаются ..."
};

// The byte ranges in these texts are written out by hand and must follow kHeaderColumns,
// kNodeColumns and kSectionColumns: the last byte named is one less than the end of the columns.
constexpr WrittenWhat kHeaderWhat{kNodeFile, "габаритов чертежа в байтах 5-57", "габариты чертежа в байтах 5-57"};
constexpr WrittenWhat kNodeWhat{kNodeFile, "давления и цифры свободного квадранта в байтах 26-35",
                                "давление и цифра свободного квадранта в байтах 26-35"};
constexpr WrittenWhat kSectionWhat{kSectionFile, "координат концов и класса диаметра в байтах 85-124",
                                   "координаты концов и класс диаметра в байтах 85-124"};

// A line too short for the columns and one with blanks in them are treated alike, as not written.
// Unreadable is kept apart because it gets a message of its own.
bool unwritten(Written w) { return w == Written::Short || w == Written::Blank; }

// Takes the number of lines beyond the one already named, so 0 adds nothing to the message.
std::string and_more(std::size_t more) {
  if (more == 0) return {};
  return " (и так ещё в " + plural(static_cast<long>(more), "строке", "строках", "строках") + ")";
}

// The first line of each kind whose columns schemgeo has not written, or that
// hold something else, with the count of the others like it.
template <typename Line, typename Range>
void refuse_lines(const Range& lines, const WrittenWhat& what, std::vector<Finding>& out) {
  const Line* first_missing = nullptr;
  const Line* first_unreadable = nullptr;
  std::size_t missing = 0, unreadable = 0;
  for (const Line& l : lines) {
    if (l.record.continuation) continue;
    // The count goes up for every such line, but only the first sets the pointer. With three lines
    // missing their columns, the finding names the first and adds "2 more". A set pointer thus
    // means a count of at least 1, and the subtraction below cannot wrap.
    if (unwritten(l.state) && missing++ == 0) first_missing = &l;
    if (l.state == Written::Unreadable && unreadable++ == 0) first_unreadable = &l;
  }
  if (first_missing != nullptr)
    out.push_back({what.file, first_missing->record.line,
                   "нет " + std::string(what.missing) + and_more(missing - 1) +
                       ": строку добавили или изменили после запуска schemgeo; запустите schemgeo снова"});
  if (first_unreadable != nullptr)
    out.push_back({what.file, first_unreadable->record.line,
                   "не читаются " + std::string(what.unreadable) + and_more(unreadable - 1) +
                       ": там должны стоять числа, которые пишет schemgeo; запустите schemgeo снова"});
}

}  // namespace

// Returns the reasons why the network cannot be drawn, and no findings when it can. A missing
// header, an unusable count, no nodes or a run not yet made each end the search with a single
// finding, since everything after it would only repeat the same cause.
Refusals drawing_refusals(const Network& net) {
  Refusals r;
  if (!net.header) {
    r.findings.push_back({kNodeFile, 1, std::string(kEmptyNodeFile)});
    return r;
  }
  const Header& h = *net.header;
  if (!count_usable(h)) {
    r.findings.push_back({kNodeFile, 1, count_problem(h)});
    return r;
  }
  const std::size_t counted = net.counted_nodes();
  if (counted == 0) {
    r.findings.push_back({kNodeFile, 1, "в файле нет строк узлов, рисовать нечего; запишите в него узлы сети"});
    return r;
  }
  // Limits the search to the nodes the header counts; columns missing on later lines do not stop
  // the drawing.
  const std::span<const Node> nodes(net.nodes.data(), counted);
  // No values of schemgeo anywhere: it has not run (text in its columns is a finding of its own).
  const auto no_values = [](const auto& l) { return l.state != Written::Values; };
  // A single line with values, be it the header, a counted node or a section, is enough to show
  // that schemgeo has run, and then the lines are judged one by one. An empty list of sections
  // does not speak against it.
  const bool nothing_written = no_values(h) && std::all_of(nodes.begin(), nodes.end(), no_values) &&
                               std::all_of(net.sections.begin(), net.sections.end(), no_values);
  if (nothing_written) {
    r.before_schemgeo = true;
    r.findings.push_back({kNodeFile, 1, std::string(kBeforeSchemgeo)});
    return r;
  }
  if (unwritten(h.state))
    r.findings.push_back({kNodeFile, 1, "нет " + std::string(kHeaderWhat.missing) +
                                            ": строку заголовка заменили после запуска schemgeo; запустите schemgeo снова"});
  if (h.state == Written::Unreadable)
    r.findings.push_back({kNodeFile, 1, "не читаются " + std::string(kHeaderWhat.unreadable) +
                                            ": там должны стоять числа, которые пишет schemgeo; запустите schemgeo снова"});
  refuse_lines<Node>(nodes, kNodeWhat, r.findings);
  refuse_lines<Section>(net.sections, kSectionWhat, r.findings);
  // The findings were gathered by kind, missing before unreadable, so the unreadable line may come
  // earlier in the file.
  sort_findings(r.findings);
  return r;
}

// Since the final sort is stable, the order of these calls shows only among findings on the same
// line.
std::vector<Finding> check_network(const Network& network) {
  Report report;
  check_header(network, report);
  check_nodes(network, report);
  check_sections(network, report);
  check_overwritten_texts(network, report);
  check_coincident(network, report);
  check_section_geometry(network, report);
  check_section_count(network, report);
  return report.take();
}

// The same order as in Report::take: the node file first, then by line. A change to one belongs in
// the other too, or the two lists will be ordered differently.
void sort_findings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    const int fa = a.file == kNodeFile ? 0 : 1, fb = b.file == kNodeFile ? 0 : 1;
    return fa != fb ? fa < fb : a.line < b.line;
  });
}

// Only words the counts and checks nothing itself, so the caller must already know that there are
// no findings.
std::string clean_line(const Network& network) {
  const long nodes = static_cast<long>(network.counted_nodes());
  const long sections = static_cast<long>(network.sections.size());
  return std::string(kNodeFile) + ": " + plural(nodes, "узел", "узла", "узлов") + ", " + std::string(kSectionFile) + ": " +
         plural(sections, "участок", "участка", "участков") + "; ошибок не найдено";
}

std::string finding_line(const Finding& f) {
  if (f.line == 0) return std::string(f.file) + ": " + f.message;
  return std::string(f.file) + ":" + num(static_cast<long>(f.line)) + ": " + f.message;
}

}  // namespace schemview
