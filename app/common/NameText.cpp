#include "app/common/NameText.h"

#include <algorithm>
#include <iterator>

#include "platform/Utf8.h"

namespace kestrove::common {

namespace {

// Windows-1252's characters for 0x80..0x9F; the unassigned five keep their
// own value as C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string NameText(std::string_view bytes) {
  if (platform::IsUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
  }
  return out;
}

bool Cp1252Bytes(std::string_view text, std::string& bytes) {
  bytes.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    // One character of UTF-8, up to three bytes (Windows-1252 stays in the
    // first plane).
    char32_t c = p[i];
    std::size_t length = 1;
    if (c >= 0xE0 && i + 2 < text.size()) {
      c = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      length = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      c = ((c & 0x1F) << 6) | (p[i + 1] & 0x3Fu);
      length = 2;
    } else if (c >= 0x80) {
      return false;
    }
    i += length;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      bytes += static_cast<char>(c);
      continue;
    }
    const char16_t* at = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
    if (at == std::end(kCp1252High)) return false;
    bytes += static_cast<char>(0x80 + (at - std::begin(kCp1252High)));
  }
  return true;
}

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `name` starts with `prefix`, ASCII letters whatever their case.
bool StartsWithFolded(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (name[i] != prefix[i] && Fold(name[i]) != Fold(prefix[i])) return false;
  }
  return true;
}

}  // namespace

long FindNamePrefix(const TNameList& names, std::string_view prefix, std::size_t from,
                    const std::vector<std::size_t>& edited,
                    const std::function<bool(std::size_t row)>& editedMatches) {
  const std::size_t rows = names.Count();
  if (rows == 0 || prefix.empty()) return -1;
  if (from >= rows) from = 0;
  // A name shows as UTF-8 or as Windows-1252: the prefix is looked for in
  // both spellings. Most rows fail on their first byte, looked at first.
  std::string cp1252;
  const bool hasCp1252 = Cp1252Bytes(prefix, cp1252) && cp1252 != prefix;
  const char first = Fold(prefix[0]);
  const char firstCp1252 = hasCp1252 ? Fold(cp1252[0]) : first;
  const auto byName = [&](std::size_t row) {
    const std::string_view name = names[row];
    if (name.empty()) return false;
    const char c = Fold(name[0]);
    if (c != first && c != firstCp1252) return false;
    return StartsWithFolded(name, prefix) || (hasCp1252 && StartsWithFolded(name, cp1252));
  };
  // Rows `begin` to `end`, the renamed ones among them met in step.
  const auto search = [&](std::size_t begin, std::size_t end) -> long {
    auto next = std::lower_bound(edited.begin(), edited.end(), begin);
    for (std::size_t row = begin; row < end; ++row) {
      const bool renamed = next != edited.end() && *next == row;
      if (renamed) ++next;
      if (renamed ? editedMatches(row) : byName(row)) return static_cast<long>(row);
    }
    return -1;
  };
  const long found = search(from, rows);
  return found >= 0 ? found : search(0, from);
}

}  // namespace kestrove::common
