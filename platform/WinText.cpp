/*
 * Converts between the program's 8-bit strings and Windows' UTF-16 ones. Each conversion first
 * asks the system for the length with no buffer, then fills a buffer of exactly that size.
 * WidePath tries strict UTF-8 and falls back to the ANSI code page. LongPath turns a path into its
 * absolute `\\?\` form, and SystemMessage trims the system's error text for the error box.
 */
#include "platform/WinText.h"

#include "platform/SystemError.h"

#ifdef _WIN32

#include <windows.h>

namespace kestrove::platform {

namespace {

std::wstring Widen(std::string_view text, UINT codePage, DWORD flags, bool& ok) {
  ok = true;
  // Empty text is a success with an empty result, since the length query would give 0 for it and 0
  // means failure below.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) {
    ok = false;
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::wstring WidePath(std::string_view path) {
  bool ok = false;
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail instead of turning into replacement characters,
  // so the ANSI reading gets its turn.
  std::wstring wide = Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS, ok);
  if (ok) return wide;
  return Widen(path, CP_ACP, 0, ok);
}

std::wstring LongPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  // Asked with no buffer, GetFullPathNameW gives the length including the terminating null. The
  // second call gives the length without it, so a result of n or more means the full path did not
  // fit.
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return path;
  full.resize(written);
  // "\\server\share\x" becomes "\\?\UNC\server\share\x": the two leading backslashes give way to
  // the UNC prefix.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring AnsiText(std::string_view bytes) {
  bool ok = false;
  return Widen(bytes, CP_ACP, 0, ok);
}

bool AnsiBytes(std::wstring_view text, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return true;
  BOOL lossy = FALSE;
  // With WC_NO_BEST_FIT_CHARS, a character that has no exact bytes in the code page sets lossy
  // rather than being mapped to a look-alike, and the text is refused.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return false;
  bytes.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                      bytes.data(), n, nullptr, nullptr);
  return true;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  // A failed length query gives an empty string.
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string SystemMessage(unsigned long code) {
  // Without the full stop the system puts at the end: the error box adds
  // its own.
  std::string message = SystemErrorText(static_cast<int>(code));
  while (!message.empty() && message.back() == '.') message.pop_back();
  return message;
}

}  // namespace kestrove::platform

#endif
