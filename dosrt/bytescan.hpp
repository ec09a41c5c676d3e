// Searches for a few given bytes in a short stretch of text, sixteen bytes at a
// time. Every line of a work file is looked at this way once or twice (for its
// line end, its CRs, a Ctrl-Z, its commas), so the search is written for lines
// of about a hundred bytes: one compare per byte kind and block, no call.
//
// On x86-64 (Linux and Windows alike) SSE2 is always there and does a block in
// a few instructions; elsewhere a plain loop gives the same masks. A build
// with DOSRT_BYTESCAN_SCALAR takes the plain loop on x86-64 too, so that its
// tests run there; the two forms live in namespaces of their own, so a program
// may hold both.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DOSRT_BYTESCAN_SCALAR)
#include <emmintrin.h>
#define DOSRT_BYTESCAN_SSE2 1
#endif

namespace dosrt {
#ifdef DOSRT_BYTESCAN_SSE2
inline namespace bytescan_sse2 {
#else
inline namespace bytescan_scalar {
#endif

inline constexpr std::size_t kScanBlock = 16;

// Bit i set when p[i] is one of the bytes of `set` (1 to 4 of them), for the 16
// bytes at p, which must all be readable.
template <char... Set>
inline std::uint32_t block_mask(const char* p) {
  static_assert(sizeof...(Set) >= 1 && sizeof...(Set) <= 4);
#ifdef DOSRT_BYTESCAN_SSE2
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Set)))), ...);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
#else
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < kScanBlock; ++i)
    if (((p[i] == Set) || ...)) mask |= 1U << i;
  return mask;
#endif
}

// Goes over the n bytes at p, at least 16 of them, a block of 16 at a time:
// take(at, mask) gets the mask that mask_of() gives of the block at p + at,
// bit 0 for byte `at`. The last block is the last 16 bytes less those already
// looked at, so no byte is seen twice. Stops when take() returns false; gives
// where the bytes not looked at begin (n when all were).
template <typename MaskOf, typename Take>
inline std::size_t for_each_block(const char* p, std::size_t n, MaskOf mask_of, Take take) {
  std::size_t at = 0;
  for (; at + kScanBlock <= n; at += kScanBlock)
    if (!take(at, mask_of(p + at))) return at + kScanBlock;
  if (at < n) {
    const std::size_t last = n - kScanBlock;
    take(at, mask_of(p + last) >> (at - last));
  }
  return n;
}

// The offset of the first set bit of the first block mask_of() marks; n when
// none. Shorter texts than a block go byte by byte.
template <char... Set, typename MaskOf>
inline std::size_t find_first(const char* p, std::size_t n, MaskOf mask_of) {
  if (n < kScanBlock) {
    for (std::size_t at = 0; at < n; ++at)
      if (((p[at] == Set) || ...)) return at;
    return n;
  }
  std::size_t found = n;
  for_each_block(p, n, mask_of, [&found](std::size_t at, std::uint32_t mask) {
    if (mask == 0) return true;
    found = at + static_cast<std::size_t>(std::countr_zero(mask));
    return false;
  });
  return found;
}

// The offset of the first of the n bytes at p that is one of `Set`; n when
// there is none.
template <char... Set>
inline std::size_t find_any(const char* p, std::size_t n) {
  return find_first<Set...>(p, n, block_mask<Set...>);
}

// As find_any(), for bytes all below the blank (line ends, NUL, Ctrl-Z),
// which text holds few of: a block is first tested for any byte up to the
// largest of them, one compare, and only such a block for the bytes
// themselves.
template <char... Set>
inline std::size_t find_any_control(const char* p, std::size_t n) {
  static_assert(((static_cast<unsigned char>(Set) < 0x20) && ...));
#ifdef DOSRT_BYTESCAN_SSE2
  const __m128i top = _mm_set1_epi8(std::max({Set...}));
  const auto low = [top](const char* block_at) {  // bytes up to the top
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_at));
    return _mm_cmpeq_epi8(_mm_min_epu8(block, top), block);
  };
  const auto mask_of = [&low](const char* block_at) -> std::uint32_t {
    if (_mm_movemask_epi8(low(block_at)) == 0) return 0;
    return block_mask<Set...>(block_at);
  };
  // Two blocks a step, one test for both: a line of a work file is several
  // blocks long and holds such bytes only at its end.
  std::size_t at = 0;
  for (; at + 2 * kScanBlock <= n; at += 2 * kScanBlock) {
    if (_mm_movemask_epi8(_mm_or_si128(low(p + at), low(p + at + kScanBlock))) == 0) continue;
    for (const std::size_t block : {at, at + kScanBlock})
      if (const std::uint32_t mask = mask_of(p + block)) return block + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return at + find_first<Set...>(p + at, n - at, mask_of);
#else
  return find_any<Set...>(p, n);
#endif
}

// The text up to its first NUL, which ends the text of a line for the
// conversions and fields; all of it when it has none.
inline std::string_view before_nul(std::string_view text) {
  return text.substr(0, find_any<'\0'>(text.data(), text.size()));
}

}  // inline namespace
}  // namespace dosrt
