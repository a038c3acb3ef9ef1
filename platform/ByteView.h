// A bounded, read-only window into bytes held elsewhere (a mapped module):
// every read of a module's bytes goes through its accessors, so no caller
// needs to trust the file.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrove::platform {

// A read-only window into the mapped view: `size` bytes are readable at
// `data`. An empty view (data == nullptr) means "none".
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;

  explicit operator bool() const { return data != nullptr; }

  // The `count` bytes at `offset`; none unless all of them lie in the view.
  ByteView Sub(std::uint64_t offset, std::uint64_t count) const {
    if (data == nullptr || offset > size || count > size - offset) return {};
    return {data + offset, count};
  }
  // Everything from `offset` to the end; none when `offset` is not inside.
  ByteView From(std::uint64_t offset) const {
    if (data == nullptr || offset >= size) return {};
    return {data + offset, size - offset};
  }
  // Little-endian fields; none unless the whole field lies in the view.
  std::optional<std::uint16_t> U16At(std::uint64_t offset) const {
    const ByteView b = Sub(offset, 2);
    if (!b) return std::nullopt;
    return static_cast<std::uint16_t>(b.data[0] | (b.data[1] << 8));
  }
  std::optional<std::uint32_t> U32At(std::uint64_t offset) const {
    const ByteView b = Sub(offset, 4);
    if (!b) return std::nullopt;
    return static_cast<std::uint32_t>(b.data[0]) | (static_cast<std::uint32_t>(b.data[1]) << 8) |
           (static_cast<std::uint32_t>(b.data[2]) << 16) |
           (static_cast<std::uint32_t>(b.data[3]) << 24);
  }
  // The offset of the first NUL byte, or `size` when there is none. Names
  // are short: sixteen bytes are tested at a time where SSE2 is there.
  std::uint64_t NulOffset() const {
    if (data == nullptr) return 0;
    std::uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
      if (mask != 0)
        return i + static_cast<std::uint64_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    while (i < size && data[i] != 0) ++i;
    return i;
  }
};

}  // namespace kestrove::platform
