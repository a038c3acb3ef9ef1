#include "Demangle.h"

#include <cstdlib>
#include <cstring>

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

// The demanglers of this build: each gives a string allocated with malloc,
// or nullptr when the name does not demangle.
#if defined(_WIN32)

constexpr bool kCanDemangle = true;

char* DemangleItanium(const char* name) {
  int status = 0;
  return abi::__cxa_demangle(name, nullptr, nullptr, &status);
}

char* DemangleMicrosoft(const char* name) {
  char buffer[4096];
  const DWORD n = UnDecorateSymbolName(name, buffer, sizeof buffer, UNDNAME_COMPLETE);
  if (n == 0 || std::strcmp(name, buffer) == 0) return nullptr;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy != nullptr) std::memcpy(copy, buffer, n + 1);
  return copy;
}

#elif defined(KESTROVE_HAVE_LLVM_DEMANGLE)

constexpr bool kCanDemangle = true;

char* DemangleItanium(const char* name) {
  int status = 0;
  return llvm::itaniumDemangle(name, nullptr, nullptr, &status);
}

char* DemangleMicrosoft(const char* name) {
  int status = 0;
  return llvm::microsoftDemangle(name, nullptr, nullptr, nullptr, &status);
}

#else

constexpr bool kCanDemangle = false;

char* DemangleItanium(const char*) { return nullptr; }
char* DemangleMicrosoft(const char*) { return nullptr; }

#endif

}  // namespace

bool CanDemangle() { return kCanDemangle; }

bool Demangle(std::string_view name, std::string& out) {
  if (!IsItanium(name) && !IsMicrosoft(name)) return false;
  const std::string text(name);
  return Take(IsItanium(name) ? DemangleItanium(text.c_str()) : DemangleMicrosoft(text.c_str()),
              out);
}

}  // namespace kestrove::cli
