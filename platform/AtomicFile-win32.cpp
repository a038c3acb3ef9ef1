// AtomicFile on Windows: a temporary file beside the target, moved over it
// with MoveFileExW.
#include "platform/AtomicFile.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/PathText.h"
#include "platform/WinText.h"

namespace kestrove::platform {

namespace {

// Follows a symbolic link so that the file it names is replaced, not the link.
std::string ResolveTarget(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring final(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                            FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= final.size()) return path;
  final.resize(n);
  return Utf8(final);
}

// Paths are UTF-8 here and wide for the system: they are split as text, as
// the narrow std::filesystem::path would read them in the ANSI code page.
std::string TemporaryPattern(const std::string& target) {
  const std::size_t start = NameStart(target);
  return target.substr(0, start) + "." + target.substr(start) + ".kestrove-XXXXXX";
}

}  // namespace

bool AtomicFile::Fail(int code) {
  error_ = SystemMessage(static_cast<unsigned long>(code));
  Discard();
  return false;
}

bool AtomicFile::Open(const std::string& path) {
  Discard();
  target_ = ResolveTarget(path);
  const DWORD attributes = GetFileAttributesW(WidePath(target_).c_str());
  // Refused as CreateFile refuses to replace it: a folder; a read-only file;
  // a hidden or system file (CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL). A
  // rename would replace them all, on Wine even a read-only file.
  constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kRefused) != 0) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  std::string pattern = TemporaryPattern(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = pattern;
    const auto stamp = GetTickCount64() + static_cast<unsigned long long>(attempt) * 7919u;
    for (std::size_t i = candidate.size() - 6, k = 0; i < candidate.size(); ++i, ++k) {
      candidate[i] = "0123456789abcdefghijklmnopqrstuv"[(stamp >> (5 * k)) & 31];
    }
    HANDLE h = CreateFileW(WidePath(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      temporary_ = candidate;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return Fail(static_cast<int>(GetLastError()));
  }
  return Fail(ERROR_FILE_EXISTS);
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  int injected = 0;
  const std::size_t allowed = Allowance(size, ERROR_DISK_FULL, injected);
  if (const int code = WriteAll(reinterpret_cast<std::intptr_t>(handle_), data, allowed)) {
    return Fail(code);
  }
  return injected == 0 || Fail(injected);
}

bool AtomicFile::Commit() {
  if (!FlushFileBuffers(handle_)) return Fail(static_cast<int>(GetLastError()));
  CloseHandle(handle_);
  handle_ = nullptr;
  if (!MoveFileExW(WidePath(temporary_).c_str(), WidePath(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail(static_cast<int>(GetLastError()));
  }
  temporary_.clear();
  return true;
}

void AtomicFile::Discard() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
  if (!temporary_.empty()) DeleteFileW(WidePath(temporary_).c_str());
  temporary_.clear();
}

}  // namespace kestrove::platform
