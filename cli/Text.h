// How kestrove-names writes what it reads: numbers without printf, names
// shown demangled or escaped for a terminal, JSON strings any parser reads
// back byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/LineWriter.h"

namespace kestrove::cli {

// The digits 00 to 99, two by two, for writing numbers a pair at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the `digits` digits of `value` in decimal at `p`, two at a time
// from the end; gives the end.
template <class Unsigned>
char* DecimalDigits(char* p, Unsigned value, int digits) {
  char* q = p + digits;
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100);
    value /= 100;
    q -= 2;
    q[0] = kDigitPairs[2 * pair];
    q[1] = kDigitPairs[2 * pair + 1];
  }
  if (value >= 10) {
    q[-2] = kDigitPairs[2 * value];
    q[-1] = kDigitPairs[2 * value + 1];
  } else {
    q[-1] = static_cast<char>('0' + value);
  }
  return p + digits;
}

// Writes `value` in decimal at `p`; gives the end. Inline, without a
// division a digit: the listings write two numbers a line.
inline char* Decimal(char* p, std::uint32_t value) {
  int digits = 1;
  for (std::uint32_t limit = 10; digits < 10 && value >= limit; limit *= 10) ++digits;
  return DecimalDigits(p, value, digits);  // in 32-bit arithmetic
}

inline char* Decimal(char* p, std::uint64_t value) {
  if (value <= 0xFFFFFFFFu) return Decimal(p, static_cast<std::uint32_t>(value));
  int digits = 10;
  for (std::uint64_t rest = value / 10000000000ULL; rest != 0; rest /= 10) ++digits;
  return DecimalDigits(p, value, digits);
}

// Writes `value` as 0x%08x at `p`; gives the end.
inline char* Hex8(char* p, std::uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  p[0] = '0';
  p[1] = 'x';
  // Each byte's two digits at once: its nibbles spread to two bytes.
  for (int i = 0; i < 4; ++i) {
    const unsigned byte = (value >> (24 - 8 * i)) & 0xFF;
    p[2 + 2 * i] = kHex[byte >> 4];
    p[3 + 2 * i] = kHex[byte & 0xF];
  }
  return p + 10;
}

// `bytes` as a terminal may be shown them, into `out`: control bytes (C0,
// DEL, and C1 in UTF-8), bytes that are no part of valid UTF-8 and the
// backslash escaped as `ls -b` escapes them ("\t", "\033", "\\"). False,
// and `out` untouched, when nothing needs escaping.
bool TerminalEscape(std::string_view bytes, std::string& out);
// `text` escaped as TerminalEscape does when `terminal`, else as it is: for
// paths and messages, which a module's folder may fill with escapes too.
std::string OnTerminal(std::string_view text, bool terminal);

// Writes a message (UTF-8) to `err`: to a Windows console as its text
// (UTF-16), so that file names show as typed whatever the console's code
// page; elsewhere as bytes.
void Say(std::FILE* err, const std::string& text);

// `bytes` in base64 (RFC 4648, padded).
std::string Base64(std::string_view bytes);

// Writes `bytes` as JSON: valid UTF-8 as a string, control characters,
// quotes and backslashes escaped; anything else as {"bytes": BASE64}, which
// every parser keeps exactly where a string could not hold the bytes.
// Whether `bytes` is written into a JSON string as it is: printable ASCII
// but the quote and the backslash. `readable` as for LineWriter::Line.
bool PlainJson(std::string_view bytes, std::size_t readable = 0);
// `readable` bytes may be read at bytes.data(), as for LineWriter::Line.
bool JsonString(platform::LineWriter& out, std::string_view bytes, std::size_t readable = 0);

// A name as the options show it: demangled with -C, escaped on a terminal.
// The result lives until the next call.
class ShownName {
 public:
  ShownName(bool demangle, bool escape) : demangle_(demangle), escape_(escape) {}
  bool Changes() const { return demangle_ || escape_; }
  std::string_view operator()(std::string_view name);

 private:
  bool demangle_;
  bool escape_;
  std::string scratch_;
  std::string demangled_;
  std::string escaped_;
  std::string ansi_;
};

}  // namespace kestrove::cli
