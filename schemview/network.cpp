#include "network.hpp"

#include <algorithm>
#include <array>

#include "dosrt/filename.hpp"

namespace schemview {

namespace {

using schemgeo::Columns;

bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A number written in fixed columns: the whole slice is the number and the
// blanks before it, nothing else.
template <typename T>
std::optional<T> column_value(std::string_view text, std::size_t from, std::size_t width,
                              std::string_view pattern) {
  if (text.size() < from + width) return std::nullopt;
  const std::string_view slice = text.substr(from, width);
  T value{};
  const auto r = dosrt::scan(slice, pattern, {&value});
  if (r.assigned != 1 || r.out_of_range || !is_blank(slice.substr(r.consumed))) return std::nullopt;
  return value;
}

std::optional<float> real_column(std::string_view text, std::size_t from) {
  return column_value<float>(text, from, 8, "%f");
}

// Reals of 8 columns with one blank between them, from `from` on.
template <std::size_t N>
std::optional<std::array<float, N>> real_columns(std::string_view text, std::size_t from) {
  std::array<float, N> values{};
  for (std::size_t k = 0; k < N; ++k) {
    const std::size_t at = from + 9 * k;
    const auto v = real_column(text, at);
    if (!v || (k + 1 < N && text[at + 8] != ' ')) return std::nullopt;
    values[k] = *v;
  }
  return values;
}

Written columns_state(std::string_view text, Columns columns) {
  const auto to = static_cast<std::size_t>(columns.to);
  if (text.size() < to) return Written::Short;
  const auto from = static_cast<std::size_t>(columns.from);
  return is_blank(text.substr(from, to - from)) ? Written::Blank : Written::Unreadable;
}

void read_written(Header& h) {
  h.state = columns_state(h.record.text, schemgeo::kHeaderColumns);
  if (h.state != Written::Unreadable) return;
  const auto v = real_columns<6>(h.record.text, 5);
  if (!v) return;
  h.extents = {(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
  h.state = Written::Values;
}

void read_written(Node& n) {
  n.state = columns_state(n.record.text, schemgeo::kNodeColumns);
  if (n.state != Written::Unreadable) return;
  const std::string_view t = n.record.text;
  const auto dav = real_column(t, 26);
  if (!dav || t[34] != ' ' || t[35] < '0' || t[35] > '4') return;
  n.dav = *dav;
  n.digit = t[35] - '0';
  n.state = Written::Values;
}

void read_written(Section& s) {
  s.state = columns_state(s.record.text, schemgeo::kSectionColumns);
  if (s.state != Written::Unreadable) return;
  const auto ends = real_columns<4>(s.record.text, 85);
  const auto klass = column_value<std::int16_t>(s.record.text, 121, 4, "%d");
  if (!ends || s.record.text[120] != ' ' || !klass) return;
  s.x1 = (*ends)[0];
  s.y1 = (*ends)[1];
  s.x2 = (*ends)[2];
  s.y2 = (*ends)[3];
  s.klass = *klass;
  s.state = Written::Values;
}

// Every record of a file, read with the stream's line reads and the limits
// schemgeo uses: `first_limit` for the first read, `limit` for every other.
struct ReadFile {
  std::vector<Record> records;
  bool opened = false;
  bool read_error = false;
};

ReadFile read_records(dosrt::Runtime& rt, std::string_view name, std::size_t first_limit,
                      std::size_t limit) {
  ReadFile file;
  dosrt::Stream* s = rt.open(name, dosrt::Mode::Read);
  if (s == nullptr) return file;
  file.opened = true;
  std::array<char, 160> buf{};
  std::size_t line = 1;
  bool continues = false;
  for (std::size_t lim = first_limit;; lim = limit) {
    const auto got = s->gets(buf.data(), lim);
    if (!got) break;
    Record r;
    r.line = line;
    r.continuation = continues;
    const bool ended = !got->empty() && got->back() == '\n';
    const std::string_view text = ended ? got->substr(0, got->size() - 1) : *got;
    r.text = std::string(text.substr(0, text.find('\0')));
    // A read without its line end is the limit's cut, unless the file ends there.
    continues = !ended && got->size() == lim - 1;
    if (!continues) ++line;
    file.records.push_back(std::move(r));
  }
  file.read_error = s->read_error();
  rt.close(s);
  for (std::size_t i = 0; i + 1 < file.records.size(); ++i)
    file.records[i].cut = file.records[i + 1].continuation;
  return file;
}

std::string cannot(std::string_view what, std::string_view name, const dosrt::Runtime& rt) {
  return std::string("cannot ") + std::string(what) + " " + std::string(name) + " in " + dosrt::utf8_of(rt.dir());
}

}  // namespace

std::string_view Node::remark() const {
  std::string_view t = record.text;
  if (t.size() <= 36) return {};
  t.remove_prefix(36);
  const auto first = t.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

std::size_t Network::counted_nodes() const {
  if (!header || header->count <= 0) return 0;
  return std::min(nodes.size(), static_cast<std::size_t>(header->count));
}

NodeIndex::NodeIndex(const Network& network) : first_(65536, 0) {
  const std::size_t counted = network.counted_nodes();
  for (std::size_t i = counted; i-- > 0;)
    first_[static_cast<std::size_t>(network.nodes[i].fields.nn + 32768)] = static_cast<std::int32_t>(i + 1);
  has_empty_records_ = network.header && network.header->count > 0 &&
                       static_cast<std::size_t>(network.header->count) > counted;
}

NodeIndex::Found NodeIndex::find(std::int16_t nn) const {
  Found f;
  if (const std::int32_t i = first_[static_cast<std::size_t>(nn + 32768)]; i != 0)
    f.node = static_cast<std::size_t>(i - 1);
  else
    f.empty_record = nn == 0 && has_empty_records_;
  return f;
}

LoadResult load_network(dosrt::Runtime& rt) {
  LoadResult result;
  ReadFile wk1 = read_records(rt, kNodeFile, schemgeo::kHeaderFirstLimit, schemgeo::kWk1Limit);
  if (!wk1.opened || wk1.read_error) {
    result.error = cannot(wk1.opened ? "read" : "open", kNodeFile, rt);
    return result;
  }
  ReadFile wk2 = read_records(rt, kSectionFile, schemgeo::kWk2Limit, schemgeo::kWk2Limit);
  if (!wk2.opened || wk2.read_error) {
    result.error = cannot(wk2.opened ? "read" : "open", kSectionFile, rt);
    return result;
  }

  Network net;
  for (std::size_t i = 0; i < wk1.records.size(); ++i) {
    Record& r = wk1.records[i];
    if (i == 0) {
      Header h;
      h.record = std::move(r);
      h.count_scan = schemgeo::read_node_count(h.record.text, h.count);
      read_written(h);
      net.header = std::move(h);
      continue;
    }
    Node n;
    n.record = std::move(r);
    n.scan = schemgeo::read_node_line(n.record.text, n.fields);
    read_written(n);
    net.nodes.push_back(std::move(n));
  }

  schemgeo::SectionFields carried;  // t1 and t2 start at 0, once for the whole file
  for (Record& r : wk2.records) {
    if (r.cut) net.cut_wk2_lines.push_back(r.line);
    if (!schemgeo::is_section_line(r.text)) continue;
    Section s;
    s.record = std::move(r);
    s.scan = schemgeo::read_section_line(s.record.text, carried);
    s.fields = carried;
    read_written(s);
    net.sections.push_back(std::move(s));
  }
  result.network = std::move(net);
  return result;
}

}  // namespace schemview
