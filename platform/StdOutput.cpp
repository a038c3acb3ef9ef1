/*
 * Writes standard output for bulk text. On POSIX the bytes go straight to the descriptor through
 * WriteAll. On Windows a console is told apart from a file or pipe on the first write: a console
 * gets the UTF-8 converted to UTF-16 through WriteConsoleW, and anything else gets the raw bytes.
 * pending_ carries a character cut off at the end of one write into the next. error_ keeps the
 * code of the last failure, 0 after a success.
 */
#include "platform/StdOutput.h"

#include <algorithm>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrove::platform {

#ifdef _WIN32

bool StdOutput::Write(const void* data, std::size_t size) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // GetConsoleMode succeeds only on a console handle; the answer is kept for every later write.
  if (console_ < 0) {
    DWORD mode = 0;
    console_ = GetConsoleMode(out, &mode) ? 1 : 0;
  }
  if (console_ == 1) return ToConsole(data, size);
  error_ = WriteAll(reinterpret_cast<std::intptr_t>(out), data, size);
  return error_ == 0;
}

bool StdOutput::ToConsole(const void* data, std::size_t size) {
  pending_.append(static_cast<const char*>(data), size);
  // Up to the last whole UTF-8 character: a lead byte whose sequence the
  // bytes do not finish yet waits.
  std::size_t whole = pending_.size();
  // Example: pending_ ends E2 82, the first two bytes of a three-byte character. Back 1 is a
  // continuation byte, back 2 is E2 with length 3 > 2, so whole stops two bytes short and those
  // two wait.
  for (std::size_t back = 1; back <= 4 && back <= pending_.size(); ++back) {
    const auto c = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) whole = pending_.size() - back;
    break;
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t done = 0;
  while (done < whole) {
    const std::size_t chunk = std::min<std::size_t>(whole - done, 8192);
    std::size_t end = done + chunk;
    while (end < whole && (static_cast<unsigned char>(pending_[end]) & 0xC0) == 0x80) --end;
    wchar_t text[8192];
    const int n = MultiByteToWideChar(CP_UTF8, 0, pending_.data() + done,
                                      static_cast<int>(end - done), text, 8192);
    // WriteConsoleW may take fewer characters than offered, so it is called again for the rest.
    for (int at = 0; at < n;) {
      DWORD written = 0;
      if (!WriteConsoleW(out, text + at, static_cast<DWORD>(n - at), &written, nullptr)) {
        error_ = static_cast<int>(GetLastError());
        return false;
      }
      at += static_cast<int>(written);
    }
    done = end;
  }
  pending_.erase(0, whole);
  return true;
}

void PrepareStdoutForBulk() {}

#else

bool StdOutput::Write(const void* data, std::size_t size) {
  error_ = WriteAll(STDOUT_FILENO, data, size);
  return error_ == 0;
}

void PrepareStdoutForBulk() {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // the unprivileged maximum
  }
#endif
}

#endif

}  // namespace kestrove::platform
