// Arbitrary bytes as one exported name handed to the demanglers, up to the
// sizes a module can hold: nesting, length and back-references must neither
// overflow the stack nor run away in time or memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/Demangle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A name ends at its NUL, as in a module.
  const char* text = reinterpret_cast<const char*>(data);
  const std::string_view name(text, strnlen(text, size));
  std::string shown = "untouched";
  if (!kestrove::cli::Demangle(name, shown) && shown != "untouched") std::abort();
  // Again with each kind's prefix, so that every input reaches a demangler.
  for (const char* prefix : {"_Z", "?"}) {
    std::string prefixed(prefix);
    prefixed.append(name);
    kestrove::cli::Demangle(prefixed, shown);
  }
  return 0;
}
