#include "cli/Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: dbghelp.h needs its types.
#include <dbghelp.h>
#elif defined(KESTROVE_HAVE_LLVM_DEMANGLE)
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

// The MSVC demangler of this build: it gives a string allocated with malloc,
// or nullptr when the name does not demangle.
#if defined(_WIN32)

constexpr bool kCanDemangle = true;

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

char* DemangleMicrosoft(const char* name) {
  int status = 0;
  return llvm::microsoftDemangle(name, nullptr, nullptr, nullptr, &status);
}

#else

constexpr bool kCanDemangle = false;

char* DemangleMicrosoft(const char*) { return nullptr; }

#endif

// MSVC's demanglers differ in how they space and spell the same name:
// dbghelp writes "char,struct", "> >", "* &", "(__cdecl*)" and " __ptr64",
// LLVM's "char, struct", ">>", "*&", "(__cdecl *)", none, and "`vbase
// dtor'" for "`vbase destructor'". One text for both builds: the name's
// words and signs spaced by one rule, special names spelt out, no
// __ptr64, and a conversion operator without the return type LLVM's puts
// before its calling convention.
bool WordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("_$?@~", c) != nullptr || static_cast<unsigned char>(c) >= 0x80;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Whether one space stands between the sign or word ending in `left` and
// the one starting with `right`; `before` is the character before `left`.
bool SpaceBetween(char before, char left, char right) {
  const bool l = WordCharacter(left), r = WordCharacter(right);
  if (l && r) return true;                               // "unsigned int"
  if (l && (right == '*' || right == '&')) return true;  // "int **x", "const &"
  if ((left == '>' || left == ')') && r) return true;    // "> const", "(void) const"
  if (left == ',') return true;                          // "int, char"
  return left == ':' && before != ':' && right != ':';   // "public: void"
}

std::string CanonicalMicrosoft(std::string text) {
  ReplaceAll(text, " __ptr64", "");
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (!out.empty()) {
      const char left = out.back();
      const char before = out.size() >= 2 ? out[out.size() - 2] : '\0';
      const bool wordRun = WordCharacter(left) && WordCharacter(c);
      // Words stay apart only where the text had them apart.
      const bool apart = i > 0 && text[i - 1] == ' ';
      const bool operatorComma =
          left == ',' && out.size() >= 9 && out.compare(out.size() - 9, 8, "operator") == 0;
      if ((wordRun ? apart : SpaceBetween(before, left, c)) && !operatorComma) out += ' ';
    }
    out += c;
  }
  // Special names spelt out: `vbase dtor' is `vbase destructor'.
  for (std::size_t open = out.find('`'); open != std::string::npos;
       open = out.find('`', open + 1)) {
    const std::size_t close = out.find('\'', open);
    if (close == std::string::npos) break;
    std::string inside = out.substr(open, close - open);
    ReplaceAll(inside, " ctor", " constructor");
    ReplaceAll(inside, " dtor", " destructor");
    out.replace(open, close - open, inside);
  }
  // "T __cdecl X::operator T(" is "__cdecl X::operator T(".
  const std::size_t op = out.find("::operator ");
  if (op != std::string::npos) {
    const std::size_t type = op + 11;
    const std::size_t paren = out.find('(', type);
    if (paren != std::string::npos && type < out.size() && WordCharacter(out[type])) {
      const std::string converted = out.substr(type, paren - type);
      for (const char* convention :
           {"__cdecl", "__stdcall", "__thiscall", "__fastcall", "__vectorcall", "__clrcall"}) {
        // (After "*" or "&" no space comes before the convention.)
        const bool spaced = WordCharacter(converted.back());
        const std::string returned = converted + (spaced ? " " : "") + convention + " ";
        const std::size_t at = out.find(returned);
        if (at != std::string::npos && at < op) {
          out.erase(at, converted.size() + (spaced ? 1 : 0));
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace

bool CanDemangle() { return kCanDemangle; }

bool Demangle(std::string_view name, std::string& out) {
  if (!IsItanium(name) && !IsMicrosoft(name)) return false;
  const std::string text(name);
  if (IsItanium(name)) return Take(DemangleItanium(text.c_str()), out);
  std::string demangled;
  if (!Take(DemangleMicrosoft(text.c_str()), demangled)) return false;
  out = CanonicalMicrosoft(std::move(demangled));
  return true;
}

}  // namespace kestrove::cli
