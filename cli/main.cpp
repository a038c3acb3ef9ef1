// kestrove-names: prints the names a PE/COFF module exports, in name-table
// order, one a line, bytes as stored.
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Names.h"
#include "platform/StdOutput.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/WinDll.h"
#include "platform/WinText.h"
#else
#include <unistd.h>
#endif

namespace {

kestrove::platform::StdOutput gOut;

// Whether a standard stream is a terminal (on Windows, a console), where
// names, paths and messages are shown with their control bytes escaped.
#ifdef _WIN32
bool IsTerminal(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}
constexpr DWORD kStdout = STD_OUTPUT_HANDLE, kStderr = STD_ERROR_HANDLE;
#else
bool IsTerminal(int stream) { return isatty(stream) != 0; }
constexpr int kStdout = STDOUT_FILENO, kStderr = STDERR_FILENO;
#endif

int Run(const std::vector<std::string>& args) {
  kestrove::platform::PrepareStdoutForBulk();
  return kestrove::cli::RunKestroveNames(
      args, gOut, stderr, [] { return gOut.Error(); }, IsTerminal(kStdout), IsTerminal(kStderr));
}

}  // namespace

#ifdef _WIN32
// The arguments as typed, in UTF-8: the narrow ones are in the ANSI code
// page, which cannot hold every file name.
int wmain(int argc, wchar_t** argv) {
  kestrove::platform::LoadDllsFromTheSystemFolderAlone();
#ifndef _WIN64
  // A path names one file: on 64-bit Windows, WOW64 would read
  // C:\Windows\System32\x.dll from SysWOW64 for this 32-bit program, another
  // file under the same name. Its libraries are loaded by now.
  PVOID redirection = nullptr;
  Wow64DisableWow64FsRedirection(&redirection);
#endif
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kestrove::platform::Utf8(argv[i]));
  // cmd.exe expands no wildcards: the program does, as the C runtime's
  // wildcard option would.
  return Run(kestrove::cli::ExpandWildcards(args));
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
