/*
 * On Windows, wildcard FILE operands are expanded here, since cmd.exe does not do it.
 * ExpandWildcards sorts each argument into the "--" marker, an option, a plain name or a pattern.
 * Each pattern goes to Matches, which lists the folder with FindFirstFileExW and returns the
 * sorted names, each prefixed by the folder part as given. Elsewhere the arguments pass through
 * unchanged.
 */
#include "cli/Arguments.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include "platform/WinText.h"
#endif

namespace kestrove::cli {

#ifdef _WIN32

namespace {

// The names in the folder of `pattern` that match its last part.
std::vector<std::string> Matches(const std::string& pattern) {
  const std::size_t slash = pattern.find_last_of("\\/");
  // The folder keeps its trailing separator, so found names join directly: "dir\*.dll" gives
  // "dir\" plus each name.
  const std::string folder =
      slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(platform::WidePath(pattern).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring_view name = entry.cFileName;
    // A pattern such as "*" also matches these two entries, and they are skipped.
    if (name == L"." || name == L"..") continue;
    found.push_back(folder + platform::Utf8(name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
      out.push_back(arg);
      continue;
    }
    const std::size_t slash = arg.find_last_of("\\/");
    const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
    // Only '*' or '?' after the last separator counts, so "a*\b.txt" is passed through as written.
    const bool wild = arg.find_first_of("*?", last) != std::string::npos;
    // Options are recognised only before "--"; after it, a leading '-' is an ordinary operand.
    if ((options && !arg.empty() && arg[0] == '-') || !wild) {
      out.push_back(arg);
      continue;
    }
    std::vector<std::string> found = Matches(arg);
    if (found.empty()) {
      out.push_back(arg);
    } else {
      out.insert(out.end(), found.begin(), found.end());
    }
  }
  return out;
}

#else

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& args) { return args; }

#endif

}  // namespace kestrove::cli
