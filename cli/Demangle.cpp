#include "cli/Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(KESTROVE_HAVE_LLVM_DEMANGLE)
#include <llvm/Demangle/Demangle.h>
#endif

namespace kestrove::cli {

namespace {

// Names come from untrusted modules, and demanglers recurse once for each
// level of nesting. The Itanium demangler of the GNU C++ library (on every
// build) bounds its own recursion: a name nested deeper is no name to it.
// MSVC writes no decorated name longer than this; a longer one is printed
// as stored, which bounds the MSVC demanglers' recursion by its length.
constexpr std::size_t kLongestMicrosoftName = 4096;

bool IsItanium(std::string_view name) { return name.size() > 2 && name.substr(0, 2) == "_Z"; }
bool IsMicrosoft(std::string_view name) {
  return name.size() > 1 && name.size() <= kLongestMicrosoftName && name[0] == '?';
}

char* DemangleItanium(const char* name) {
  int status = 0;
  return abi::__cxa_demangle(name, nullptr, nullptr, &status);
}

// Takes a string the demangler allocated with malloc.
bool Take(char* demangled, std::string& out) {
  if (demangled == nullptr) return false;
  out = demangled;
  std::free(demangled);
  return true;
}

// The MSVC demangler of this build, LLVM's on every platform (on Windows
// built from its source here), so that both builds give llvm-undname's
// text: a string allocated with malloc, or nullptr when the name does not
// demangle.
#if defined(KESTROVE_HAVE_LLVM_DEMANGLE)

constexpr bool kCanDemangle = true;

char* DemangleMicrosoft(const char* name) {
  int status = 0;
  return llvm::microsoftDemangle(name, nullptr, nullptr, nullptr, &status);
}

#else

constexpr bool kCanDemangle = false;

char* DemangleMicrosoft(const char*) { return nullptr; }

#endif

}  // namespace

bool CanDemangle() { return kCanDemangle; }

bool Demangle(std::string_view name, std::string& out) {
  if (!IsItanium(name) && !IsMicrosoft(name)) return false;
  const std::string text(name);
  if (IsItanium(name)) return Take(DemangleItanium(text.c_str()), out);
  return Take(DemangleMicrosoft(text.c_str()), out);
}

}  // namespace kestrove::cli
