// The node table of TALVO.WK1 (koord): one record per node line, and the
// look-up by node number in which the first record with a number wins.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace workfiles {

// One node of TALVO.WK1.
struct strkoord {
  std::int16_t nn = 0;  // node number
  std::int16_t xx = 0;  // drawing coordinates
  std::int16_t yy = 0;
  // Direction code: digit q-1 in base 8 counts the sections leaving into
  // quadrant q. Kept modulo 2^16 without sign: the free-quadrant digit reads
  // only the low four octal digits, which the wrap leaves as they are.
  std::uint16_t naprav = 0;
  float dav = 0;        // pressure, from the last section line that names the node
};

// A node's two coordinates as the section lines that name it show them,
// "%8.2f" each (columns.hpp makes them), copied into every section line that
// names the node.
using CoordinateText = std::array<char, 16>;

// What a section finds for a node number: the first record with that number,
// a copy of it that takes the direction codes and pressure of the section
// lines, and its coordinate columns, all in one 32-byte entry. A million
// section lines look up two nodes each, and one entry, found by the number
// itself, is one cache line to wait for.
struct alignas(32) FoundNode {
  strkoord node;
  std::int16_t record = 0;  // 0: no record has the number
  CoordinateText columns{};
};

// koord: records 1..nuzl hold the node lines in file order; record 0 stays empty.
class NodeTable {
 public:
  explicit NodeTable(int nuzl) : records_(static_cast<std::size_t>(nuzl) + 1) {}

  int nuzl() const { return static_cast<int>(records_.size()) - 1; }
  // Record n as its node line was read.
  strkoord& operator[](int n) { return records_[static_cast<std::size_t>(n)]; }
  const strkoord& operator[](int n) const { return records_[static_cast<std::size_t>(n)]; }

  // Indexes the node numbers once all node lines are in.
  void build_index();
  // The node of the first record whose number is `nn`, nullptr when there is
  // none. A later record with the same number is never found.
  FoundNode* find(std::int16_t nn) {
    const auto at = static_cast<std::size_t>(static_cast<unsigned>(nn - lowest_));
    if (at >= found_.size() || found_[at].record == 0) return nullptr;
    return &found_[at];
  }
  const FoundNode* find(std::int16_t nn) const { return const_cast<NodeTable*>(this)->find(nn); }
  // The entries by number, from the lowest number in use to the highest; a
  // number that no record has holds record 0.
  std::span<FoundNode> entries() { return found_; }
  // Record n with what the section lines gave its node: a record that is not
  // the first with its number is never found and keeps its direction code and
  // pressure as read.
  const strkoord& node(int n) const;

 private:
  std::vector<strkoord> records_;
  // Found by number from the lowest number in use on: node numbers take four
  // columns, so the numbers of a node file span at most -999..9999, but any
  // 16-bit number is indexed.
  std::vector<FoundNode> found_;
  int lowest_ = 0;
};

}  // namespace workfiles
