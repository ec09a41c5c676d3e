/*
 * Converts whole strings between CP866 and UTF-8 at run time, using the same table and decoder as
 * the compile-time literals.
 */
#include "cp866.hpp"

namespace dosrt {

std::string cp866_to_utf8(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (const char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    // Byte 0x80 becomes U+0410, written below as 0xD0 0x90; box drawing takes the three-byte
    // branch.
    const char32_t cp = b < 0x80 ? b : cp866_detail::kHigh[b - 0x80];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_cp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // next_code_point() moves i on by at least one byte, and its invalid marker also yields -1,
    // hence '?'.
    const int b = cp866_detail::byte_of(cp866_detail::next_code_point(utf8.data(), utf8.size(), i));
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

}  // namespace dosrt
