/*
 * Turns raw bytes into message text; a backslash is escaped too, so a literal \x0a in the input
 * shows as \x5cx0a.
 */
#include "check.hpp"

namespace fuzzkit {

std::string printable(std::string_view bytes, std::size_t max) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  // The limit counts input bytes; the output can be four times as long.
  if (bytes.size() > max) out += "...";
  return out;
}

}  // namespace fuzzkit
