#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "PathText.h"
#include "WinText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace kestrove::platform {

namespace {

std::atomic<long long> gFailAfter{-1};

#ifdef _WIN32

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

#else

// Follows links so that the file they name is replaced, not the link.
std::string ResolveTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) return resolved.string();
  }
  return path;
}

std::string TemporaryPattern(const std::string& target) {
  const std::filesystem::path p(target);
  std::string name(".");
  name.append(p.filename().string()).append(".kestrove-XXXXXX");
  return (p.parent_path() / name).string();
}

#endif

// How much of `size` bytes a write may take before the failure a test asked
// for; `injected` is then set to `full`, the system's code for a full disk.
std::size_t Allowance(std::size_t size, int full, int& injected) {
  const long long left = gFailAfter.load();
  if (left < 0) return size;
  const std::size_t allowed =
      static_cast<unsigned long long>(left) < size ? static_cast<std::size_t>(left) : size;
  gFailAfter = left - static_cast<long long>(allowed);
  if (allowed < size) injected = full;
  return allowed;
}

}  // namespace

void AtomicFile::FailWritesAfterForTesting(long long bytes) { gFailAfter = bytes; }

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(int code) {
#ifdef _WIN32
  error_ = SystemMessage(static_cast<unsigned long>(code));
#else
  error_ = std::system_category().message(code);
#endif
  Discard();
  return false;
}

#ifdef _WIN32

bool AtomicFile::Open(const std::string& path) {
  Discard();
  target_ = ResolveTarget(path);
  const DWORD attributes = GetFileAttributesW(WidePath(target_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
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

#else

// Whether the folder that holds `path` takes new files from this user.
static bool FolderWritable(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool AtomicFile::Open(const std::string& path) {
  Discard();
  target_ = ResolveTarget(path);
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    // A file this user may not write is refused, as a plain create would.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
    // A FIFO or device is written into; a file with other names keeps them;
    // a file in a folder that takes no new files can only be rewritten.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || !FolderWritable(target_)) return OpenInPlace();
  }
  std::string pattern = TemporaryPattern(target_);
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  temporary_ = pattern;
  // The new file gets the old one's owner and permissions, or those a new
  // file gets. Where the owner cannot be kept, the old file is rewritten.
  mode_t mode;
  if (exists) {
    struct stat made;
    if (::fstat(fd_, &made) != 0) return Fail(errno);
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
      Discard();
      return OpenInPlace();
    }
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) return Fail(errno);
  return true;
}

bool AtomicFile::OpenInPlace() {
  // Not blocking on a FIFO without a reader: that fails at once instead.
  const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno);
  inPlace_ = true;
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  int injected = 0;
  const std::size_t allowed = Allowance(size, ENOSPC, injected);
  if (const int code = WriteAll(fd_, data, allowed)) return Fail(code);
  return injected == 0 || Fail(injected);
}

bool AtomicFile::Commit() {
  // A FIFO or a device has nothing to sync.
  if (::fsync(fd_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS))) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (inPlace_) return true;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(errno);
  temporary_.clear();
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  inPlace_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

#endif

}  // namespace kestrove::platform
