// Demangles the C++ names modules export: MSVC's ("?...") and the Itanium
// ABI's ("_Z..."), with a demangler made for them (LLVM's on Linux, the
// platform's on Windows).
#pragma once

#include <string>
#include <string_view>

namespace kestrove::cli {

// Whether this build can demangle at all.
bool CanDemangle();

// The demangled form of `name` into `out`; false (and `out` untouched) when
// `name` is no mangled name this build can demangle.
bool Demangle(std::string_view name, std::string& out);

}  // namespace kestrove::cli
