/*
 * Reads the two work files into a Network and answers which node record a section's number leads
 * to. read_records splits a file into records by the read limits, and load_network turns them into
 * the header, nodes and sections, each with its raw text, the values scanned from it and those
 * found in its columns. A NodeIndex is built from a loaded Network afterwards; its results are
 * positions in Network::nodes, so that vector must keep its order while they are in use.
 */
#include "network.hpp"

#include <algorithm>
#include <array>

#include "dosrt/filename.hpp"

namespace schemview {

namespace {

// The overloads parse record.text, so it has to be filled before they run. The state is stored in
// any case, the values only when there are some; otherwise the defaults stay.
void read_written(Header& h) {
  const auto w = workfiles::header_columns(h.record.text);
  h.state = w.state;
  if (w.state == Written::Values) h.extents = w.values;
}

void read_written(Node& n) {
  const auto w = workfiles::node_columns(n.record.text);
  n.state = w.state;
  if (w.state != Written::Values) return;
  n.dav = w.values.dav;
  n.digit = w.values.digit;
}

void read_written(Section& s) {
  const auto w = workfiles::section_columns(s.record.text);
  s.state = w.state;
  if (w.state != Written::Values) return;
  s.x1 = w.values.x1;
  s.y1 = w.values.y1;
  s.x2 = w.values.x2;
  s.y2 = w.values.y2;
  s.klass = w.values.klass;
}

// Every record of a file, read with the stream's line reads and the limits
// schemgeo uses: `first_limit` for the first read, `limit` for every other.
struct ReadFile {
  std::vector<Record> records;
  bool opened = false;
  bool read_error = false;
};

// A file that does not open gives no records and leaves opened false; one that fails midway keeps
// the records read so far, with read_error set. Both limits must fit the buffer of 160.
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
    // With a limit of 81, a line of 100 characters comes as 80 and 20 under one line number. One
    // of exactly 80 leaves its line end to the next read, which becomes an empty continuation.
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
  // Taken from the record that follows, so a last read that fills the limit just where the file
  // ends does not count as cut.
  for (std::size_t i = 0; i + 1 < file.records.size(); ++i)
    file.records[i].cut = file.records[i + 1].continuation;
  return file;
}

std::string cannot(std::string_view what, std::string_view name, const dosrt::Runtime& rt) {
  return "не удаётся " + std::string(what) + " " + std::string(name) + " в каталоге " + dosrt::utf8_of(rt.dir());
}

}  // namespace

// The view points into record.text, so it is good only while the node is neither changed nor
// moved.
std::string_view Node::remark() const {
  std::string_view t = record.text;
  const auto from = static_cast<std::size_t>(workfiles::kNodeRemarkFrom);
  if (t.size() <= from) return {};
  t.remove_prefix(from);
  const auto first = t.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

std::size_t Network::counted_nodes() const {
  // A count below zero has to end here, as the cast would turn -1 into a huge number. With 7 node
  // lines, a count of 10 gives 7 and a count of 5 gives 5.
  if (!header || header->count <= 0) return 0;
  return std::min(nodes.size(), static_cast<std::size_t>(header->count));
}

NodeIndex::NodeIndex(const Network& network)
    : table_(network.header && network.header->count > 0 ? network.header->count : 0),
      counted_(network.counted_nodes()) {
  // The table numbers its records from 1, the vector from 0. The index is built once the fields
  // are in place.
  for (std::size_t i = 0; i < counted_; ++i) table_[static_cast<int>(i) + 1] = network.nodes[i].fields;
  table_.build_index();
}

NodeIndex::Found NodeIndex::find(std::int16_t nn) const {
  Found f;
  const workfiles::FoundNode* found = table_.find(nn);
  if (found == nullptr) return f;
  const auto record = static_cast<std::size_t>(found->record);
  // With a count of 10 and 7 node lines, record 3 is node 2, while record 8 is one of the empty
  // ones.
  if (record <= counted_)
    f.node = record - 1;
  else
    f.empty_record = true;  // a record TALVO.WK1 ended before: number 0 at (0, 0)
  return f;
}

LoadResult load_network(dosrt::Runtime& rt) {
  LoadResult result;
  ReadFile wk1 = read_records(rt, kNodeFile, workfiles::kHeaderFirstLimit, workfiles::kWk1Limit);
  if (!wk1.opened || wk1.read_error) {
    result.error = cannot(wk1.opened ? "прочитать" : "открыть", kNodeFile, rt);
    return result;
  }
  ReadFile wk2 = read_records(rt, kSectionFile, workfiles::kWk2Limit, workfiles::kWk2Limit);
  if (!wk2.opened || wk2.read_error) {
    result.error = cannot(wk2.opened ? "прочитать" : "открыть", kSectionFile, rt);
    return result;
  }

  Network net;
  // The first record is the header; every later one becomes a node, the rest of a cut line
  // included.
  for (std::size_t i = 0; i < wk1.records.size(); ++i) {
    Record& r = wk1.records[i];
    if (i == 0) {
      Header h;
      h.record = std::move(r);
      h.count_scan = workfiles::scan_node_count(h.record.text, h.count);
      read_written(h);
      net.header = std::move(h);
      continue;
    }
    Node n;
    n.record = std::move(r);
    n.scan = workfiles::scan_node_fields(n.record.text, n.fields);
    read_written(n);
    net.nodes.push_back(std::move(n));
  }

  workfiles::SectionFields carried;  // t1 and t2 start at 0, once for the whole file
  for (Record& r : wk2.records) {
    // The cut and comment tests come before r is moved into a section. The rest of a cut line may
    // happen to start with "**", so it is not taken as a comment.
    if (r.cut) net.cut_wk2_lines.push_back(r.line);
    if (!r.continuation && r.text.starts_with("**")) net.wk2_comments.push_back(r.text);
    if (!workfiles::is_section_line(r.text)) continue;
    Section s;
    s.record = std::move(r);
    // Scanned into carried and then copied, so that the next section line starts from what this
    // one left.
    s.scan = workfiles::scan_section_fields(s.record.text, carried);
    s.fields = carried;
    read_written(s);
    net.sections.push_back(std::move(s));
  }
  result.network = std::move(net);
  return result;
}

}  // namespace schemview
