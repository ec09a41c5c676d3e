#include "checks.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"
#include "dosrt/numbers.hpp"

namespace schemview {

namespace {

using dosrt::ScanTarget;

std::string num(long v) { return dosrt::format_int(v, 1); }
std::string real(double v) { return dosrt::format_fixed(v, 1, 2); }
std::string counted(long n, std::string_view thing) { return num(n) + " " + std::string(thing) + (n == 1 ? "" : "s"); }

using dosrt::is_digit;

using workfiles::Columns;
// "bytes 0-3": a range of columns as the messages name it.
std::string bytes(Columns c) { return num(c.from) + "-" + num(c.to - 1); }
std::string longer_than(std::size_t most) { return "longer than " + num(static_cast<long>(most)) + " characters"; }

// Where one conversion of a pattern took its text from.
struct Span {
  std::size_t from = 0, to = 0;  // [from, to) of the text, white space before the number included
  bool converted = false;
  bool out_of_range = false;
};

// The span of every conversion of `pattern`, found by converting ever longer
// beginnings of the pattern. The targets are scratch values.
std::vector<Span> spans(std::string_view text, std::string_view pattern, std::initializer_list<ScanTarget> targets) {
  std::vector<std::size_t> ends;  // where each conversion's part of the pattern ends
  for (std::size_t p = pattern.find('%'); p != std::string_view::npos;) {
    const std::size_t next = pattern.find('%', p + 1);
    ends.push_back(next == std::string_view::npos ? pattern.size() : next);
    p = next;
  }
  std::vector<Span> out;
  dosrt::ScanResult before;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const auto r = dosrt::scan(text, pattern.substr(0, ends[k]), targets);
    out.push_back({before.consumed, r.consumed, r.assigned == static_cast<int>(k + 1),
                   r.out_of_range && !before.out_of_range});
    if (r.assigned != static_cast<int>(k + 1)) break;
    before = r;
  }
  return out;
}

// Where the text of the numbers that convert ends: a conversion that fails has
// passed over the blanks in front of it, and those belong to no number.
std::size_t numbers_end(const std::vector<Span>& s) {
  std::size_t end = 0;
  for (const Span& span : s)
    if (span.converted) end = span.to;
  return end;
}

std::string number_text(std::string_view text, const Span& s) {
  std::string_view t = text.substr(s.from, s.to - s.from);
  while (!t.empty() && dosrt::is_blank_or_tab(t.front())) t.remove_prefix(1);
  return dosrt::cp866_to_utf8(t);
}

class Report {
 public:
  void add(std::string_view file, std::size_t line, std::string message) {
    findings_.push_back({file, line, std::move(message)});
  }
  std::vector<Finding> take() {
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      const int fa = a.file == kNodeFile ? 0 : 1, fb = b.file == kNodeFile ? 0 : 1;
      return fa != fb ? fa < fb : a.line < b.line;
    });
    return std::move(findings_);
  }

 private:
  std::vector<Finding> findings_;
};

std::string too_short(std::size_t length, std::string_view what, workfiles::Columns c) {
  return "line has " + num(static_cast<long>(length)) + " characters, too short for the " + std::string(what) +
         " that schemgeo writes in bytes " + bytes(c) + " (it needs " + num(c.to) + ")";
}

void check_header(const Network& net, Report& report) {
  if (!net.header) {
    report.add(kNodeFile, 1, "the file is empty: there is no header line with the node count");
    return;
  }
  const Header& h = *net.header;
  const std::string_view text = h.record.text;
  if (h.record.cut || text.size() > workfiles::kWk1MaxText)
    report.add(kNodeFile, 1, "the header line is " + longer_than(workfiles::kWk1MaxText) + ": schemgeo refuses it");
  if (h.count_scan.assigned == 0) {
    report.add(kNodeFile, 1, "there is no node count at the start of the header line");
  } else {
    const Span s{0, h.count_scan.consumed, true, h.count_scan.out_of_range};
    if (s.out_of_range)
      report.add(kNodeFile, 1, "the node count " + number_text(text, s) + " is beyond 16 bits");
    else if (h.count < 0)
      report.add(kNodeFile, 1, "the node count " + num(h.count) + " is negative");
    if (h.count_scan.consumed > static_cast<std::size_t>(workfiles::kHeaderColumns.from))
      report.add(kNodeFile, 1, "the node count runs past byte " + num(workfiles::kHeaderCount.to - 1) +
                                     " into the extents that schemgeo writes from byte " +
                                     num(workfiles::kHeaderColumns.from));
  }
  if (text.size() < static_cast<std::size_t>(workfiles::kHeaderColumns.to))
    report.add(kNodeFile, 1, too_short(text.size(), "extents and section lengths", workfiles::kHeaderColumns));

  if (h.count_scan.assigned == 0 || h.count_scan.out_of_range || h.count < 0) return;
  const auto lines = static_cast<long>(std::count_if(net.nodes.begin(), net.nodes.end(),
                                                     [](const Node& n) { return !n.record.continuation; }));
  const long count = h.count;
  const std::string says = "the header counts " + counted(count, "node") + ", but " + counted(lines, "node line") +
                           (lines == 1 ? " follows: " : " follow: ");
  if (count > lines)
    report.add(kNodeFile, 1, says + counted(count - lines, "record") + (count - lines == 1 ? " stays" : " stay") +
                                 " empty, at (0, 0)");
  else if (count < lines)
    report.add(kNodeFile, 1, says + "schemgeo never reads the last " +
                                 (lines - count == 1 ? std::string("one") : num(lines - count)));
}

constexpr std::array<std::string_view, 3> kNodeNumbers = {"node number", "x coordinate", "y coordinate"};
using workfiles::kNodeWidths;

// "%4d%5d%5d" takes at most 4 and 5 characters; a number that fills its width
// with a digit right behind it has been cut, and the rest read as the next number.
bool ran_together(std::string_view text, const std::vector<Span>& s) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (!s[k].converted) break;
    std::size_t from = s[k].from;
    while (from < s[k].to && dosrt::is_blank_or_tab(text[from])) ++from;
    if (s[k].to - from == static_cast<std::size_t>(kNodeWidths[k]) && s[k].to < text.size() && is_digit(text[s[k].to])) return true;
  }
  return false;
}

std::optional<std::int16_t> fixed_column(std::string_view text, Columns c) {
  const auto from = static_cast<std::size_t>(c.from), width = static_cast<std::size_t>(c.width());
  if (text.size() < from + width) return std::nullopt;
  const std::string_view slice = text.substr(from, width);
  std::int16_t v = 0;
  const auto r = dosrt::scan(slice, "%d", {&v});
  if (r.assigned != 1 || r.out_of_range || r.consumed != slice.size()) return std::nullopt;
  return v;
}

std::string node_at(long nn, long x, long y) { return "node " + num(nn) + " at (" + num(x) + ", " + num(y) + ")"; }

// A reading that took digits of the next column: warn unless the fixed
// columns say the same (numbers that fill their columns exactly, "0001", are
// read right).
void check_run_together(const Node& n, const std::vector<Span>& s, const workfiles::strkoord& read, Report& report) {
  const std::string_view text = n.record.text;
  if (!ran_together(text, s)) return;
  const auto nn = fixed_column(text, workfiles::kNodeNumber), x = fixed_column(text, workfiles::kNodeX),
             y = fixed_column(text, workfiles::kNodeY);
  const bool fixed = nn && x && y;
  if (fixed && *nn == read.nn && *x == read.xx && *y == read.yy) return;
  std::string message = "the numbers run together: \"" + std::string(workfiles::kNodePattern) + "\" reads " +
                        node_at(read.nn, read.xx, read.yy);
  if (fixed)
    message += "; in the columns " + bytes(workfiles::kNodeNumber) + ", " + bytes(workfiles::kNodeX) + " and " +
               bytes(workfiles::kNodeY) + " the line says " + node_at(*nn, *x, *y);
  report.add(kNodeFile, n.record.line, message + ": put a blank before each number");
}

void check_node(const Node& n, Report& report) {
  const std::string_view text = n.record.text;
  const std::size_t line = n.record.line;
  if (n.record.cut)
    report.add(kNodeFile, line, "the line is " + longer_than(workfiles::kWk1MaxText) + ": schemgeo refuses it");
  workfiles::strkoord read;
  const auto s = spans(text, workfiles::kNodePattern, {&read.nn, &read.xx, &read.yy});
  for (std::size_t k = 0; k < s.size(); ++k)
    if (s[k].out_of_range)
      report.add(kNodeFile, line, "the " + std::string(kNodeNumbers[k]) + " " + number_text(text, s[k]) +
                                      " is beyond 16 bits");
  const int assigned = n.scan.assigned;
  if (assigned == 0)
    report.add(kNodeFile, line, "there is no node number at the start of the line");
  else if (assigned < 3)
    report.add(kNodeFile, line, "the line holds only " + num(assigned) + " of its three numbers (node number, x, y): " +
                                    (assigned == 1 ? "x and y are" : "y is") + " taken as 0");
  check_run_together(n, s, read, report);
  if (numbers_end(s) > static_cast<std::size_t>(workfiles::kNodeColumns.from))
    report.add(kNodeFile, line, "the numbers run past byte " + num(workfiles::kNodeColumns.from - 1) +
                                    " into the pressure that schemgeo writes from byte " +
                                    num(workfiles::kNodeColumns.from));
  if (text.size() < static_cast<std::size_t>(workfiles::kNodeColumns.to))
    report.add(kNodeFile, line, too_short(text.size(), "pressure and free-quadrant digit", workfiles::kNodeColumns));
}

void check_nodes(const Network& net, Report& report) {
  std::map<std::int16_t, std::size_t> first_line;
  const std::size_t counted = net.counted_nodes();
  for (std::size_t i = 0; i < counted; ++i) {
    const Node& n = net.nodes[i];
    if (n.record.continuation) continue;
    check_node(n, report);
    if (n.scan.assigned == 0) continue;
    const auto [it, fresh] = first_line.emplace(n.fields.nn, n.record.line);
    if (!fresh)
      report.add(kNodeFile, n.record.line, "node " + num(n.fields.nn) + " is also on line " + num(static_cast<long>(it->second)) +
                                               ": sections always find that first one, never this");
  }
}

constexpr std::array<std::string_view, 9> kSectionFields = {
    "field 1", "field 2 (first end node)", "field 3", "field 4 (second end node)", "field 5",
    "field 6", "field 7 (pressure of the first end)", "field 8 (pressure of the second end)",
    "field 9 (diameter)"};

void check_end(const Network& net, const NodeIndex& index, const Section& s, std::int16_t nn, Report& report) {
  if (index.find(nn).found()) return;
  std::string message = "end node " + num(nn) + " is not in " + std::string(kNodeFile);
  const auto later = std::find_if(net.nodes.begin() + static_cast<std::ptrdiff_t>(net.counted_nodes()),
                                  net.nodes.end(), [nn](const Node& n) { return n.scan.assigned > 0 && n.fields.nn == nn; });
  if (later != net.nodes.end())
    message += ": it stands on line " + num(static_cast<long>(later->record.line)) + ", past the " +
               num(net.header->count) + " nodes that the header counts";
  report.add(kSectionFile, s.record.line, std::move(message));
}

void check_pressure(const Section& s, int field, float value, std::int16_t nn, Report& report) {
  if (s.scan.assigned < field || workfiles::fits_real_column(value)) return;
  report.add(kSectionFile, s.record.line, "the pressure " + real(value) + " of end node " + num(nn) +
                                              " does not fit the " + num(workfiles::kRealWidth) +
                                              " columns of its node line (-9999.99 to 99999.99)");
}

void check_section(const Network& net, const NodeIndex* index, const Section& s, Report& report) {
  const std::string_view text = s.record.text;
  const std::size_t line = s.record.line;
  workfiles::SectionFields f;
  const auto sp = spans(text.substr(1), workfiles::kSectionPattern,
                        {&f.t2, &f.t1, &f.str1, &f.t2, &f.field5, &f.rashod, &f.dav1, &f.dav2, &f.diam});
  for (std::size_t k = 0; k < sp.size(); ++k)
    if (sp[k].out_of_range)
      report.add(kSectionFile, line, std::string(kSectionFields[k]) + " " + number_text(text.substr(1), sp[k]) +
                                         (k >= 5 && k <= 7 ? " is beyond the range of a real" : " is beyond 16 bits"));
  if (const int k = s.scan.assigned; k < 9)
    report.add(kSectionFile, line, "only " + num(k) + " of the nine fields convert: " +
                                       (k == 8   ? std::string("field 9 keeps its value")
                                        : k == 7 ? std::string("fields 8 and 9 keep their values")
                                                 : "fields " + num(k + 1) + " to 9 keep their values") +
                                       " from the section line before");
  if (1 + numbers_end(sp) > static_cast<std::size_t>(workfiles::kSectionColumns.from))
    report.add(kSectionFile, line, "the nine fields run past byte " + num(workfiles::kSectionColumns.from - 1) +
                                       " into the columns that schemgeo writes from byte " +
                                       num(workfiles::kSectionColumns.from));
  if (index != nullptr) {
    check_end(net, *index, s, s.fields.t1, report);
    if (s.fields.t2 != s.fields.t1) check_end(net, *index, s, s.fields.t2, report);
  }
  check_pressure(s, 7, s.fields.dav1, s.fields.t1, report);
  check_pressure(s, 8, s.fields.dav2, s.fields.t2, report);
  if (text.size() < static_cast<std::size_t>(workfiles::kSectionColumns.to))
    report.add(kSectionFile, line, too_short(text.size(), "end coordinates and diameter class", workfiles::kSectionColumns));
}

void check_sections(const Network& net, Report& report) {
  for (const std::size_t line : net.cut_wk2_lines)
    report.add(kSectionFile, line, "the line is " + longer_than(workfiles::kWk2MaxText) + ": schemgeo reads its rest as a line of its own");
  // Without a usable node count schemgeo builds no node table to look ends up in.
  const bool has_table = net.header && net.header->count_scan.assigned > 0 && !net.header->count_scan.out_of_range &&
                         net.header->count >= 0;
  std::optional<NodeIndex> index;
  if (has_table) index.emplace(net);
  for (const Section& s : net.sections)
    if (!s.record.continuation) check_section(net, index ? &*index : nullptr, s, report);
}

}  // namespace

std::vector<Finding> check_network(const Network& network) {
  Report report;
  check_header(network, report);
  check_nodes(network, report);
  check_sections(network, report);
  return report.take();
}

std::string finding_line(const Finding& f) {
  return std::string(f.file) + ":" + num(static_cast<long>(f.line)) + ": " + f.message;
}

}  // namespace schemview
