// Byte order of names, as the loader's binary search sees it: unsigned
// bytes compared in turn, a shorter name before a longer one it begins.
// Inline and sixteen bytes at a time, since names in order share long
// beginnings and are compared millions of times.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrove {

// Negative when `a` comes before `b`, zero when they are equal, positive
// when it comes after.
inline int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
#if defined(__SSE2__)
  if (common >= 16) {
    for (std::size_t at = 0;; at += 16) {
      // The last block overlaps the one before rather than reading past.
      const std::size_t from = std::min(at, common - 16);
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + from));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + from));
      const unsigned differ =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
      if (differ != 0) {
        const std::size_t first = from + static_cast<std::size_t>(__builtin_ctz(differ));
        return static_cast<int>(static_cast<unsigned char>(a[first])) -
               static_cast<int>(static_cast<unsigned char>(b[first]));
      }
      if (from == common - 16) break;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
#endif
  for (std::size_t at = 0; at < common; ++at) {
    if (a[at] != b[at]) {
      return static_cast<int>(static_cast<unsigned char>(a[at])) -
             static_cast<int>(static_cast<unsigned char>(b[at]));
    }
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace kestrove
