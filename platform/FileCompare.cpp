/*
 * Compares two files by size or by content through a small per-platform File wrapper that opens
 * for reading and accepts only disk files: regular files on POSIX, disk-type handles on Windows. A
 * failed open or any other kind of file leaves the wrapper unusable, and both comparisons then
 * answer false. SameBytes reads the two files in step, one block at a time, and stops at the first
 * differing block or failed read. Both use the size taken when the file was opened.
 */
#include "platform/FileCompare.h"

#include <cstring>
#include <memory>
#include <new>

#ifdef _WIN32
#include <windows.h>

#include "platform/WinText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrove::platform {

namespace {

// One mebibyte; SameBytes allocates two buffers of this size for each call.
constexpr std::size_t kBlock = std::size_t{1} << 20;

#ifdef _WIN32

class File {
 public:
  explicit File(const std::string& path) {
    std::wstring wide = WidePath(path);
    // Within 12 characters of MAX_PATH, the path goes through LongPath first.
    if (wide.size() >= MAX_PATH - 12) wide = LongPath(wide);
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (handle_ != INVALID_HANDLE_VALUE &&
        (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileSizeEx(handle_, &size))) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    // A refused handle leaves `size` at its zero initial value.
    size_ = static_cast<unsigned long long>(size.QuadPart);
  }
  ~File() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Usable() const { return handle_ != INVALID_HANDLE_VALUE; }
  unsigned long long Size() const { return size_; }
  // Fills `buffer` with `size` bytes, or says it cannot.
  bool Read(char* buffer, std::size_t size) {
    while (size > 0) {
      DWORD got = 0;
      // Callers pass at most kBlock, so `size` fits a DWORD. Zero bytes read means the end came
      // first, so a file cut short since opening fails.
      if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr) || got == 0) {
        return false;
      }
      buffer += got;
      size -= got;
    }
    return true;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  unsigned long long size_ = 0;
};

#else

class File {
 public:
  explicit File(const std::string& path) {
    // Non-blocking: a FIFO is not waited for, and is refused below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    size_ = fd_ >= 0 ? static_cast<unsigned long long>(st.st_size) : 0;
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Usable() const { return fd_ >= 0; }
  unsigned long long Size() const { return size_; }
  bool Read(char* buffer, std::size_t size) {
    while (size > 0) {
      const ssize_t got = ::read(fd_, buffer, size);
      // An interrupted read is retried. Zero means the end came before `size` bytes, so a file cut
      // short since fstat fails.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  unsigned long long size_ = 0;
};

#endif

}  // namespace

// No content is read. Two missing files are not the same size, since either one being unusable
// gives false.
bool SameSize(const std::string& a, const std::string& b) {
  const File first(a), second(b);
  return first.Usable() && second.Usable() && first.Size() == second.Size();
}

bool SameBytes(const std::string& a, const std::string& b) {
  File first(a), second(b);
  if (!first.Usable() || !second.Usable() || first.Size() != second.Size()) return false;
  // nothrow: a failed allocation answers false instead of throwing.
  const std::unique_ptr<char[]> one(new (std::nothrow) char[kBlock]);
  const std::unique_ptr<char[]> two(new (std::nothrow) char[kBlock]);
  if (!one || !two) return false;
  // A 2.5 MiB file is read as blocks of 1, 1 and 0.5 MiB. Two empty files skip the loop and
  // compare equal.
  for (unsigned long long left = first.Size(); left > 0;) {
    const std::size_t block = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
    // Only the size taken at open is read, so bytes appended since then are not compared.
    if (!first.Read(one.get(), block) || !second.Read(two.get(), block)) return false;
    if (std::memcmp(one.get(), two.get(), block) != 0) return false;
    left -= block;
  }
  return true;
}

}  // namespace kestrove::platform
