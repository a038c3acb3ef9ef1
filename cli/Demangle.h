// Demangles the C++ names modules export: MSVC's ("?...") and the Itanium
// ABI's ("_Z..."), with a demangler made for them (LLVM's on Linux, the
// platform's on Windows).
#pragma once

#include <string>
#include <string_view>

namespace kestrove::cli {

// Whether this build can demangle both kinds (MSVC's needs LLVM's library
// on Linux).
bool CanDemangle();

// The demangled form of `name` into `out`; false (and `out` untouched) when
// `name` is no mangled name this build can demangle: among them names nested
// deeper than the demangler goes and MSVC names longer than MSVC writes, so
// that stack and time stay bounded whatever a module holds.
bool Demangle(std::string_view name, std::string& out);

}  // namespace kestrove::cli
