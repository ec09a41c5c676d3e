// CP866, the DOS Cyrillic code page of every work file and message.
//
// Russian texts stay readable in the source as UTF-8 and become CP866 bytes at
// compile time:  "Нет памяти"_cp866  is a std::string_view of the CP866 bytes.
// A character that CP866 cannot hold is a compile error.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace dosrt {

namespace cp866_detail {

// Unicode code point of each CP866 byte from 0x80 to 0xFF.
inline constexpr std::array<char32_t, 128> kHigh = {
    // 0x80..0x9F: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0..0xAF: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input yields 0xFFFFFFFF.
constexpr char32_t next_code_point(const char* s, std::size_t n, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFFFFFF;
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= n) return 0xFFFFFFFF;
    const auto b = static_cast<unsigned char>(s[i++]);
    if ((b & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// The CP866 byte of a code point, or -1 when the code page has none.
constexpr int byte_of(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (std::size_t k = 0; k < kHigh.size(); ++k)
    if (kHigh[k] == cp) return static_cast<int>(0x80 + k);
  return -1;
}

template <std::size_t N>
struct Utf8Literal {
  char s[N];
  consteval Utf8Literal(const char (&in)[N]) {
    for (std::size_t k = 0; k < N; ++k) s[k] = in[k];
  }
  consteval std::size_t code_points() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < N - 1;) {
      next_code_point(s, N - 1, i);
      ++count;
    }
    return count;
  }
};

template <Utf8Literal S>
struct Encoded {
  static constexpr std::array<char, S.code_points()> make() {
    std::array<char, S.code_points()> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i < sizeof(S.s) - 1;) {
      const int b = byte_of(next_code_point(S.s, sizeof(S.s) - 1, i));
      if (b < 0) throw "character not in CP866";  // stops compilation
      out[o++] = static_cast<char>(b);
    }
    return out;
  }
  static constexpr std::array<char, S.code_points()> bytes = make();
};

}  // namespace cp866_detail

inline namespace literals {
template <cp866_detail::Utf8Literal S>
constexpr std::string_view operator""_cp866() {
  return {cp866_detail::Encoded<S>::bytes.data(), cp866_detail::Encoded<S>::bytes.size()};
}
}  // namespace literals

// CP866 bytes to UTF-8, for tools that show work-file text on a modern terminal or page.
std::string cp866_to_utf8(std::string_view cp866);

// UTF-8 to CP866 at run time; a character that the code page lacks becomes '?'.
std::string utf8_to_cp866(std::string_view utf8);

}  // namespace dosrt
