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

// Writes `value` in decimal at `p`; gives the end.
char* Decimal(char* p, std::uint64_t value);
// Writes `value` as 0x%08x at `p`; gives the end.
char* Hex8(char* p, std::uint32_t value);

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
bool JsonString(platform::LineWriter& out, std::string_view bytes);

// A name as the options show it: demangled with -C, escaped on a terminal.
// The result lives until the next call.
class TShownName {
 public:
  TShownName(bool demangle, bool escape) : demangle_(demangle), escape_(escape) {}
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
