/*
 * Gives the system's message for an error code and tells whether a failed write met a pipe whose
 * reader has gone. There is one Windows and one POSIX version of each.
 */
#include "platform/SystemError.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WinText.h"
#else
#include <cerrno>
#include <cstring>
#endif

namespace kestrove::platform {

#ifdef _WIN32

std::string SystemErrorText(int code) {
  if (code == 0) return {};
  // The size passed to FormatMessageW is in wide characters, not bytes.
  wchar_t text[512];
  DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0], nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  // FormatMessageW gives 0 when the system has no text for the code, so the bare number stands in
  // its place.
  if (n == 0) return "Error " + std::to_string(code);
  return Utf8(std::wstring_view(text, n));
}

bool IsClosedPipe(int code) {
  return code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
}

#else

std::string SystemErrorText(int code) { return code == 0 ? std::string() : std::strerror(code); }

bool IsClosedPipe(int code) { return code == EPIPE; }

#endif

}  // namespace kestrove::platform
