// The map's data as one little-endian buffer of typed arrays, which the page
// reads as Float64Array views without parsing 10^5 rows of text (a city's
// JSON took longer to parse and turn into objects than to draw).
//
// Layout, version 1 (every array starts at a multiple of 8 bytes):
//   0  "NDMP"                       magic
//   4  u32 version                  1
//   8  u32 meta_bytes               the UTF-8 JSON text of the small members
//  12  u32 nodes                    N, the drawing's nodes (by number)
//  16  u32 sections                 S, the drawing's sections (by number)
//  20  u32 loads                    C, the nodes with consumers
//  24  u32 node_results             R
//  28  u32 section_results          Q
//  32  the JSON text, padded with spaces to a multiple of 8
//  then f64 arrays, each as long as its count, in this order:
//      node number, x, y, version                          (N each)
//      section number, node1, node2, version, length_m     (S each)
//      load node, load_m3_h                                (C each)
//      result node, pressure_kpa                           (R each)
//      result section, flow_m3_h, velocity_m_s, dp_kpa     (Q each)
//  NaN stands for an absent value. A half of the map (?part=) has zero
//  counts for what it leaves out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netdesk/core/map_drawing.hpp"
#include "netdesk/core/results.hpp"

namespace netdesk::web {

inline constexpr std::uint32_t map_binary_version = 1;
inline constexpr std::size_t map_binary_header_bytes = 32;

// drawing or results may be null: that half left out.
std::string map_binary(std::string_view meta, const MapDrawing* drawing, const StoredResults* results);

}  // namespace netdesk::web
