// The network as the work files hold it: the header and node lines of
// TALVO.WK1 and the section lines of TALVO.WK2, each read the way schemgeo
// reads it (same read limits, same conversions, values carried from one
// section line to the next), together with what stands in the columns that
// schemgeo writes. Reading never changes a file: both are opened read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dosrt/runtime.hpp"
#include "dosrt/scan.hpp"
#include "workfiles/columns.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/nodetable.hpp"

// layout.cpp names the header's reals so until it reads them from workfiles.
namespace schemgeo {
using workfiles::Extents;
}

namespace schemview {

using workfiles::kNodeFile;
using workfiles::kSectionFile;
using workfiles::Written;

// One read of a work file: a whole line, or a piece of a line longer than the
// read limit allows.
struct Record {
  std::size_t line = 0;       // line number in the file, from 1
  std::string text;           // without its line end; a NUL ends it
  bool cut = false;           // the limit cut the line here and its rest is the next record
  bool continuation = false;  // this record is the rest of a cut line
};

struct Header {
  Record record;
  dosrt::ScanResult count_scan;  // "  %d"
  std::int16_t count = 0;        // nuzl
  Written state = Written::Short;
  workfiles::Extents extents;     // bytes 5..57 when state is Values
};

struct Node {
  Record record;
  dosrt::ScanResult scan;  // "%4d%5d%5d"
  workfiles::strkoord fields;
  Written state = Written::Short;
  float dav = 0;  // bytes 26..35 when state is Values
  int digit = 0;

  // The text from byte 36 on, blanks trimmed: a free remark such as a street name.
  std::string_view remark() const;
};

struct Section {
  Record record;
  dosrt::ScanResult scan;  // "%d%d%1s%d%d%f%f%f%d" from byte 1
  // The fields as schemgeo holds them after this line: those the line does not
  // convert keep the values of the section line before.
  workfiles::SectionFields fields;
  Written state = Written::Short;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // bytes 85..124 when state is Values
  std::int16_t klass = 0;
};

struct Network {
  std::optional<Header> header;  // nullopt: TALVO.WK1 is empty
  std::vector<Node> nodes;       // every record after the header, also those past the count
  std::vector<Section> sections;
  std::vector<std::size_t> cut_wk2_lines;  // lines of TALVO.WK2 longer than its read limit
  std::vector<std::string> wk2_comments;   // TALVO.WK2's "**" lines (CP866), in file order

  // The node records schemgeo reads: the first `count` of them, as far as the file goes.
  std::size_t counted_nodes() const;
};

// schemgeo's node table (workfiles::NodeTable): records 1..count, the counted
// node records and, when TALVO.WK1 ends early, empty records at (0, 0) after
// them. A section finds the first record with its node number; a later one
// with the same number never.
class NodeIndex {
 public:
  explicit NodeIndex(const Network& network);

  struct Found {
    std::optional<std::size_t> node;  // index into Network::nodes
    bool empty_record = false;        // found one of the empty records (node 0 only)
    bool found() const { return node.has_value() || empty_record; }
  };
  Found find(std::int16_t nn) const;

 private:
  workfiles::NodeTable table_;
  std::size_t counted_ = 0;  // the records that hold node lines
};

struct LoadResult {
  std::optional<Network> network;
  std::string error;  // why a file could not be opened or read, when network is empty
};

// Reads both work files of the run's directory.
LoadResult load_network(dosrt::Runtime& rt);

}  // namespace schemview
