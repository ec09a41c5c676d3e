#include "workfiles/nodetable.hpp"

#include <algorithm>

namespace workfiles {

void NodeTable::build_index() {
  found_.clear();
  if (nuzl() == 0) return;
  const auto [low, high] = std::minmax_element(records_.begin() + 1, records_.end(),
                                               [](const strkoord& a, const strkoord& b) { return a.nn < b.nn; });
  lowest_ = low->nn;
  found_.resize(static_cast<std::size_t>(high->nn - lowest_) + 1);
  // From the last record to the first: the first with a number is written last and wins.
  for (int n = nuzl(); n >= 1; --n) {
    FoundNode& entry = found_[static_cast<std::size_t>(records_[static_cast<std::size_t>(n)].nn - lowest_)];
    entry.node = records_[static_cast<std::size_t>(n)];
    entry.record = static_cast<std::int16_t>(n);
  }
}

const strkoord& NodeTable::node(int n) const {
  const strkoord& record = records_[static_cast<std::size_t>(n)];
  const FoundNode& entry = found_[static_cast<std::size_t>(record.nn - lowest_)];
  return entry.record == n ? entry.node : record;
}

}  // namespace workfiles
