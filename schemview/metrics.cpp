/*
 * Gives the length of a line of type from built-in tables, without asking a font library.
 * text_width decodes the UTF-8 one character at a time, advance looks each up by range and weight,
 * and the sum of thousandths is scaled to the type size at the end. No kerning is applied, and a
 * character found in no table counts as a full 1000.
 */
#include "metrics.hpp"

#include <array>
#include <cstdint>

namespace schemview {

namespace {

// Advances in thousandths of the type size, as cairo measures DejaVu Sans
// (first of each pair of tables) and DejaVu Sans Bold: U+0020 to U+007E, then
// U+0400 to U+045F.
constexpr std::array<std::uint16_t, 95> kAsciiRegular = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361, 318, 337,
    636, 636, 636, 636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531,
    1000, 684, 686, 698, 770, 632, 575, 775, 752, 295, 295, 656, 557, 863, 748, 787,
    603, 787, 695, 635, 611, 732, 684, 989, 685, 611, 685, 390, 337, 390, 838, 500,
    500, 613, 635, 550, 635, 615, 352, 635, 634, 278, 278, 579, 278, 974, 634, 612,
    635, 635, 411, 521, 392, 634, 592, 818, 592, 592, 525, 636, 337, 636, 838,
};
// Sixteen to a row, so a row holds the codes that differ only in their last hex digit: U+0414 is
// the fifth number of the second row, 781.
constexpr std::array<std::uint16_t, 96> kCyrillicRegular = {
    632, 632, 786, 610, 698, 635, 295, 295, 295, 1094, 1045, 786, 710, 748, 609, 752,
    684, 686, 686, 610, 781, 632, 1077, 641, 748, 748, 710, 752, 863, 752, 787, 752,
    603, 698, 611, 609, 861, 685, 776, 686, 1069, 1094, 833, 882, 686, 698, 1080, 695,
    613, 617, 589, 525, 691, 615, 901, 532, 650, 650, 604, 639, 754, 654, 612, 654,
    635, 550, 583, 592, 855, 592, 681, 591, 915, 942, 707, 790, 589, 549, 842, 602,
    615, 615, 625, 525, 549, 521, 278, 278, 278, 902, 898, 652, 604, 650, 592, 654,
};
constexpr std::array<std::uint16_t, 95> kAsciiBold = {
    348, 456, 521, 838, 696, 1002, 872, 306, 457, 457, 523, 838, 380, 415, 380, 365,
    696, 696, 696, 696, 696, 696, 696, 696, 696, 696, 400, 400, 838, 838, 838, 580,
    1000, 774, 762, 734, 830, 683, 683, 821, 837, 372, 372, 775, 637, 995, 837, 850,
    733, 850, 770, 720, 682, 812, 774, 1103, 771, 724, 725, 457, 365, 457, 838, 500,
    500, 675, 716, 593, 716, 678, 435, 716, 712, 343, 343, 665, 343, 1042, 712, 687,
    716, 716, 493, 595, 478, 712, 652, 924, 645, 652, 582, 712, 365, 712, 838,
};
constexpr std::array<std::uint16_t, 96> kCyrillicBold = {
    683, 683, 878, 637, 734, 720, 372, 372, 372, 1154, 1130, 878, 817, 837, 771, 837,
    774, 762, 762, 637, 891, 683, 1224, 710, 837, 837, 817, 831, 995, 837, 850, 837,
    733, 734, 682, 771, 992, 771, 928, 808, 1235, 1326, 939, 1036, 762, 734, 1174, 770,
    675, 698, 633, 522, 808, 678, 995, 581, 701, 701, 679, 732, 817, 691, 687, 691,
    716, 593, 580, 652, 992, 645, 741, 687, 1062, 1105, 751, 904, 632, 593, 972, 642,
    678, 678, 714, 522, 593, 595, 343, 343, 343, 991, 956, 734, 679, 701, 652, 691,
};

struct Extra {
  char32_t code;
  std::uint16_t regular, bold;
};
// The length 12 goes with the list: a line more does not compile, and a line fewer leaves an entry
// of zeros that matches U+0000.
constexpr std::array<Extra, 12> kExtras = {{
    {0x2116, 1040, 1203},
    {0xB2, 401, 438},
    {0xB3, 401, 438},
    {0xB0, 500, 500},
    {0x2014, 1000, 1000},
    {0x2013, 500, 500},
    {0xAB, 612, 646},
    {0xBB, 612, 646},
    {0x2192, 838, 838},
    {0x2190, 838, 838},
    {0x2191, 838, 838},
    {0x2193, 838, 838},
}};

// Anything else is taken as wide as the widest capital, so that a label never
// gets less room than it takes.
constexpr std::uint16_t kOther = 1000;

// Both ranges include their ends, whose indexes 94 and 95 are the last of the tables; a range
// widened here needs longer tables in both weights.
std::uint16_t advance(char32_t c, bool bold) {
  if (c >= 0x20 && c <= 0x7E) return (bold ? kAsciiBold : kAsciiRegular)[c - 0x20];
  if (c >= 0x400 && c <= 0x45F) return (bold ? kCyrillicBold : kCyrillicRegular)[c - 0x400];
  for (const Extra& e : kExtras)
    if (e.code == c) return bold ? e.bold : e.regular;
  return kOther;
}

}  // namespace

// For example, "Ду" in regular type at 2.5 is 781 + 592 = 1373 thousandths, or 3.43. An empty text
// gives 0.
double text_width(std::string_view utf8, double size, bool bold) {
  long total = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length. A byte from 0x80 to 0xBF in this place leads nothing and
    // counts as one character, so the loop still moves on.
    const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // The mask keeps the lead byte's own bits, 0x0F for three bytes: E2 84 96 gives 2, then 132,
    // then 8470, which is U+2116.
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    // A sequence cut off by the end of the text is decoded from the bytes there are; i then passes
    // the size and the outer loop ends.
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    total += advance(c, bold);
    i += n;
  }
  return static_cast<double>(total) / 1000.0 * size;
}

}  // namespace schemview
