// Well-formed UTF-8, as the names' text rules and the JSON output read it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrove::platform {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (1 to
// 4), or 0 when there is none: no overlong forms, no UTF-16 surrogates,
// nothing past U+10FFFF.
inline std::size_t Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char c = p[0];
  std::size_t length = 0;
  if (c < 0x80) {
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) || (c == 0xF0 && p[1] < 0x90) ||
      (c == 0xF4 && p[1] >= 0x90)) {
    return 0;
  }
  return length;
}

// Whether all of `bytes` is well-formed UTF-8.
inline bool IsUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

}  // namespace kestrove::platform
