#include "Demangle.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: dbghelp.h needs its types.
#include <cxxabi.h>
#include <dbghelp.h>
#elif defined(KESTROVE_HAVE_LLVM_DEMANGLE)
#include <llvm/Demangle/Demangle.h>
#endif

namespace kestrove::cli {

namespace {

bool IsItanium(std::string_view name) { return name.size() > 2 && name.substr(0, 2) == "_Z"; }
bool IsMicrosoft(std::string_view name) { return name.size() > 1 && name[0] == '?'; }

// Takes a string the demangler allocated with malloc.
bool Take(char* demangled, std::string& out) {
  if (demangled == nullptr) return false;
  out = demangled;
  std::free(demangled);
  return true;
}

}  // namespace

#if defined(_WIN32)

bool CanDemangle() { return true; }

bool Demangle(std::string_view name, std::string& out) {
  const std::string text(name);
  if (IsItanium(name)) {
    int status = 0;
    return Take(abi::__cxa_demangle(text.c_str(), nullptr, nullptr, &status), out);
  }
  if (IsMicrosoft(name)) {
    char buffer[4096];
    const DWORD n = UnDecorateSymbolName(text.c_str(), buffer, sizeof buffer, UNDNAME_COMPLETE);
    if (n == 0 || text == buffer) return false;
    out.assign(buffer, n);
    return true;
  }
  return false;
}

#elif defined(KESTROVE_HAVE_LLVM_DEMANGLE)

bool CanDemangle() { return true; }

bool Demangle(std::string_view name, std::string& out) {
  const std::string text(name);
  if (IsItanium(name)) {
    int status = 0;
    return Take(llvm::itaniumDemangle(text.c_str(), nullptr, nullptr, &status), out);
  }
  if (IsMicrosoft(name)) {
    int status = 0;
    return Take(llvm::microsoftDemangle(text.c_str(), nullptr, nullptr, nullptr, &status), out);
  }
  return false;
}

#else

bool CanDemangle() { return false; }

bool Demangle(std::string_view, std::string&) { return false; }

#endif

}  // namespace kestrove::cli
