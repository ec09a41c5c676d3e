// The fixed tables of a generated city: its pipe catalogue, its districts and
// the names of its streets and consumers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "netgen/city.hpp"

namespace netgen {

// 10 steel and 5 polyethylene pipes, types 1..15, steel first, each material
// by growing diameter.
std::vector<Pipe> pipe_catalogue();

// District numbers: kCentre is the old centre, the others the four sides.
enum DistrictNumber { kCentre = 1, kNorth, kEast, kSouth, kWest };
std::vector<District> city_districts();

// Names of the streets that run along x (rows) and along y (columns); they
// repeat when the grid has more lines than the lists.
std::string_view row_street(std::size_t k);
std::string_view column_street(std::size_t k);

// A house consumer's kind, for the k-th consumer on a node.
std::string_view house_consumer(std::size_t k);

}  // namespace netgen
