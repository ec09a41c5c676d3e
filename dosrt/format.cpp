#include "format.hpp"

#include <charconv>
#include <cmath>

namespace dosrt {

namespace {
std::string pad_left(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}
}  // namespace

std::string format_fixed(double value, int width, int precision) {
  if (std::isnan(value)) return pad_left(std::signbit(value) ? "-nan" : "nan", width);
  if (std::isinf(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  return pad_left(std::string(buf, r.ptr), width);
}

std::string format_int(long value, int width) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return pad_left(std::string(buf, r.ptr), width);
}

}  // namespace dosrt
