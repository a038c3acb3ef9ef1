#include "cli/Text.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>

#include "cli/Demangle.h"
#include "platform/Utf8.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/WinText.h"
#endif

namespace kestrove::cli {

namespace {

// The escape `ls -b` gives a byte, or none for a byte shown as it is.
const char* NamedEscape(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '\\':
      return "\\\\";
  }
  return nullptr;
}

void Octal(std::string& out, unsigned char c) {
  const char text[5] = {'\\', static_cast<char>('0' + (c >> 6)),
                        static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7)),
                        0};
  out += text;
}

}  // namespace

bool TerminalEscape(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto needs = [&](std::size_t i, std::size_t length) {
    const unsigned char c = p[i];
    if (length == 0) return true;  // no part of valid UTF-8
    if (length == 1) return c < 0x20 || c == 0x7F || c == '\\';
    return length == 2 && c == 0xC2 && p[i + 1] < 0xA0;  // U+0080..U+009F
  };
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const std::size_t length = platform::Utf8SequenceLength(bytes.substr(i));
    if (needs(i, length)) break;
    if (length > 1) i += length - 1;
  }
  if (i == bytes.size()) return false;
  out.assign(bytes.substr(0, i));
  while (i < bytes.size()) {
    const std::size_t length = platform::Utf8SequenceLength(bytes.substr(i));
    if (!needs(i, length)) {
      out.append(bytes.substr(i, length));
      i += length;
    } else if (length == 2) {  // a C1 control: both bytes
      Octal(out, p[i]);
      Octal(out, p[i + 1]);
      i += 2;
    } else if (const char* named = NamedEscape(p[i])) {
      out += named;
      ++i;
    } else {
      Octal(out, p[i]);
      ++i;
    }
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (two ? std::uint32_t{p[i + 1]} << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Whether every byte of `bytes` is printable ASCII other than the quote and
// the backslash: such a string is written as it is. Sixteen bytes at a time
// where `readable` allows reading whole blocks, else eight.
bool PlainJson(std::string_view bytes, [[maybe_unused]] std::size_t readable) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (readable >= bytes.size() + 15) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i < bytes.size(); i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
      // Signed: bytes at or above 0x80 compare below 0x20 too.
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(x, below), _mm_cmpeq_epi8(x, del)),
                       _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      const std::size_t left = bytes.size() - i;
      if (left < 16) mask &= (1u << left) - 1;  // bytes past the string do not count
      if (mask != 0) return false;
    }
    return true;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes.data() + i, 8);
    // Bytes at or above 0x7F, below 0x20, quotes and backslashes.
    const std::uint64_t special = (x & kHigh) | ((x - kOnes * 0x20) & ~x & kHigh) |
                                  anyZero(x ^ (kOnes * 0x7F)) | anyZero(x ^ (kOnes * '"')) |
                                  anyZero(x ^ (kOnes * '\\'));
    if (special != 0) return false;
  }
  for (; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

bool JsonString(platform::LineWriter& out, std::string_view bytes, std::size_t readable) {
  if (PlainJson(bytes, readable)) {
    out.Text("\"");
    out.Text(bytes, readable);
    return out.Text("\"");
  }
  if (!platform::IsUtf8(bytes)) {
    out.Text("{\"bytes\": \"");
    out.Text(Base64(bytes));
    return out.Text("\"}");
  }
  out.Text("\"");
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  char escape[8];
  // Control characters, C0, DEL and C1 (U+0080-U+009F, two bytes in
  // UTF-8), are written as \u00XX: a terminal showing the JSON meets none.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool c1 = c == 0xC2 && i + 1 < bytes.size() &&
                    static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F && !c1) continue;
    if (i > plain) out.Text(bytes.substr(plain, i - plain));
    if (c == '"' || c == '\\') {
      std::snprintf(escape, sizeof escape, "\\%c", c);
    } else if (c1) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(bytes[++i]));
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
    }
    out.Text(escape);
    plain = i + 1;
  }
  if (bytes.size() > plain) out.Text(bytes.substr(plain));
  return out.Text("\"");
}

void Say(std::FILE* err, const std::string& text) {
#ifdef _WIN32
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (err == stderr && GetConsoleMode(console, &mode)) {
    std::fflush(err);
    const std::wstring wide = platform::WidePath(text);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
#endif
  std::fputs(text.c_str(), err);
}

std::string OnTerminal(std::string_view text, bool terminal) {
  std::string escaped;
  if (!terminal) return std::string(text);
#ifdef _WIN32
  // A backslash in a Windows path is its separator, never part of a name:
  // each part between them is escaped, the separators left as they are.
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.find('\\', at), text.size());
    const std::string_view part = text.substr(at, end - at);
    out.append(TerminalEscape(part, escaped) ? std::string_view(escaped) : part);
    if (end == text.size()) return out;
    out += '\\';
    at = end + 1;
  }
#else
  if (TerminalEscape(text, escaped)) return escaped;
  return std::string(text);
#endif
}

std::string_view ShownName::operator()(std::string_view name) {
  std::string_view shown = name;
  if (demangle_) {
    scratch_.assign(name);  // the demangler never reads the mapped file
    shown =
        Demangle(scratch_, demangled_) ? std::string_view(demangled_) : std::string_view(scratch_);
  }
#ifdef _WIN32
  // A console shows a name as the window does: its bytes read in the ANSI
  // code page (a name is no UTF-8 to Windows' programs).
  if (escape_) {
    ansi_ = platform::Utf8(platform::AnsiText(shown));
    shown = ansi_;
  }
#endif
  if (escape_ && TerminalEscape(shown, escaped_)) shown = escaped_;
  return shown;
}

}  // namespace kestrove::cli
