// The checks of `schemview --check`: everything in the work files that makes
// schemgeo stop, write into the wrong place, or read something other than
// what the file seems to say. They work before and after schemgeo has run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "network.hpp"

namespace schemview {

struct Finding {
  std::string_view file;  // kNodeFile or kSectionFile
  std::size_t line = 0;
  std::string message;  // UTF-8

  bool operator==(const Finding&) const = default;
};

// Every finding, TALVO.WK1's before TALVO.WK2's, each file's in line order.
std::vector<Finding> check_network(const Network& network);

// What the drawing refuses to draw, in the words of the findings; the drawing
// names the first. Files that schemgeo has not yet processed at all give one
// finding, kBeforeSchemgeo, with `before_schemgeo` set: the check judges such
// files as they are meant to be before schemgeo, and says the drawing waits.
struct Refusals {
  std::vector<Finding> findings;
  bool before_schemgeo = false;
};
Refusals drawing_refusals(const Network& network);

inline constexpr std::string_view kBeforeSchemgeo =
    "рабочие файлы ещё не обработаны schemgeo: в них нет габаритов чертежа, давлений узлов и координат концов "
    "участков, и схему рисовать не по чему; сначала запустите schemgeo";

// Findings in the order check_network() gives them.
void sort_findings(std::vector<Finding>& findings);

// The one line of a check that found nothing, with the counts.
std::string clean_line(const Network& network);

// "TALVO.WK2:7: end node 12 is not in TALVO.WK1"; a finding of line 0 is about
// the file as a whole.
std::string finding_line(const Finding& finding);

}  // namespace schemview
