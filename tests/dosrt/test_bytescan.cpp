// The byte searches against a plain loop, on random text full of the bytes
// that matter and of their neighbours: other control bytes (a TAB is looked
// at twice by the control search), bytes with the top bit set.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "dosrt/bytescan.hpp"

// test_bytescan_scalar is built with the plain loop, whatever the host has.
#if defined(DOSRT_BYTESCAN_SCALAR) && defined(DOSRT_BYTESCAN_SSE2)
#error "the scalar build of the byte search took the SSE2 path"
#endif

namespace {

template <char... Set>
std::size_t naive(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at)
    if (((text[at] == Set) || ...)) return at;
  return text.size();
}

TEST(ByteScan, SearchesFindTheFirstByteOfTheSet) {
  std::mt19937 rng(1231);
  const std::string alphabet("ab \t\n\r\x1a\x1b\x0b\x7f\x80\xff", 12);
  const std::string rare("\n\r\x1a", 3);
  for (int k = 0; k < 200000; ++k) {
    std::string text;
    const std::size_t size = rng() % 80;
    for (std::size_t i = 0; i < size; ++i) {
      const auto pick = rng() % 100;
      text += pick < 2 ? '\0' : pick < 5 ? rare[rng() % rare.size()] : alphabet[rng() % alphabet.size()];
    }
    const std::size_t line_end = naive<'\n', '\r', '\x1a'>(text);
    const std::size_t stop = naive<'\n', '\r', '\x1a', '\0'>(text);
    ASSERT_EQ((dosrt::find_any_control<'\n', '\r', '\x1a'>(text.data(), text.size())), line_end) << k;
    ASSERT_EQ((dosrt::find_any_control<'\n', '\r', '\x1a', '\0'>(text.data(), text.size())), stop) << k;
    ASSERT_EQ((dosrt::find_any<'\n', '\r', '\x1a', '\0'>(text.data(), text.size())), stop) << k;
    ASSERT_EQ(dosrt::before_nul(text).size(), naive<'\0'>(text)) << k;
  }
}

// Lines as they come: long runs of plain bytes and, somewhere or nowhere, one
// of the bytes searched for, at every place in and across the blocks.
TEST(ByteScan, SearchesFindARareByteAnywhereInALongText) {
  std::mt19937 rng(20261231);
  const std::string plain("0123456789 .-*ab\x80\xff\t\x1b", 20);
  const std::string rare("\n\r\x1a\0", 4);
  for (int k = 0; k < 100000; ++k) {
    std::string text(rng() % 300, ' ');
    for (char& c : text) c = plain[rng() % plain.size()];
    if (!text.empty() && rng() % 4 != 0) text[rng() % text.size()] = rare[rng() % rare.size()];
    ASSERT_EQ((dosrt::find_any_control<'\n', '\r', '\x1a'>(text.data(), text.size())),
              (naive<'\n', '\r', '\x1a'>(text)))
        << k;
    ASSERT_EQ((dosrt::find_any_control<'\n', '\r', '\x1a', '\0'>(text.data(), text.size())),
              (naive<'\n', '\r', '\x1a', '\0'>(text)))
        << k;
  }
}

}  // namespace
