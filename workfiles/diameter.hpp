// The nominal diameter classes (diamgost) that schemgeo writes into the
// section lines and the schematic draws.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace workfiles {

// {upper bound, class}: a diameter takes the class of the first row whose
// bound it lies below; from 600 on it is 600. The class 65 begins at 60.
inline constexpr std::array<std::pair<int, std::int16_t>, 13> kDiameterClasses = {{
    {50, 40}, {60, 50}, {80, 65}, {100, 80}, {125, 100}, {150, 125}, {200, 150},
    {250, 200}, {300, 250}, {350, 300}, {400, 350}, {500, 400}, {600, 500},
}};
inline constexpr std::int16_t kLargestClass = 600;

// Every class in rising order, 40 to 600.
inline constexpr std::array<std::int16_t, 14> kClasses = {40, 50, 65, 80, 100, 125, 150,
                                                         200, 250, 300, 350, 400, 500, 600};

// The nominal diameter class of a diameter (signed comparisons: zero and
// negative diameters are 40).
std::int16_t diamgost(std::int16_t diam);

}  // namespace workfiles
