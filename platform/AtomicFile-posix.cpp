// AtomicFile on POSIX systems: a temporary file beside the target, renamed
// over it, or the target written in place where a rename would change more
// than its content.
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace kestrove::platform {

namespace {

// Follows links, dangling ones too, to the path of the file they name, as
// opening it would; a loop fails with ELOOP.
bool ResolveLinks(std::string path, std::string& target, int& error) {
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = path;
      return true;  // not there, or no link: opening tells the rest
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path =
        link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  error = ELOOP;
  return false;
}

// A name of the temporary file beside `name`: hidden, and named after it
// while that fits in a file name.
std::string TemporaryName(const std::string& name, unsigned long long stamp) {
  std::string suffix = ".kestrove-";
  for (int i = 0; i < 6; ++i, stamp /= 36)
    suffix.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[stamp % 36]);
  const std::string beside = "." + name + suffix;
  return beside.size() <= NAME_MAX ? beside : suffix;
}

}  // namespace

bool AtomicFile::Fail(int code) {
  error_ = std::system_category().message(code);
  Discard();
  return false;
}

bool AtomicFile::Open(const std::string& path) {
  Discard();
  int error = 0;
  if (!ResolveLinks(path, target_, error)) return Fail(error);
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name_.empty()) return Fail(EISDIR);
  // Everything after this happens in this folder, even if it is renamed.
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return Fail(errno);
  struct stat st;
  const bool exists = ::fstatat(folder_, name_.c_str(), &st, 0) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    // A file this user may not write is refused, as a plain create would.
    if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
    // A FIFO or device is written into; a file with other names keeps them;
    // a file in a folder that takes no new files can only be rewritten.
    if (!S_ISREG(st.st_mode)) return OpenInPlace(false);
    if (st.st_nlink > 1 || ::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
      return OpenInPlace(true);
    }
  }
  const auto stamp = static_cast<unsigned long long>(::getpid()) * 7919u +
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this));
  for (unsigned attempt = 0; fd_ < 0; ++attempt) {
    std::string candidate = TemporaryName(name_, stamp + attempt * 104729u);
    fd_ = ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      tempName_ = candidate;
    } else if (errno != EEXIST || attempt == 100) {
      return Fail(errno);
    }
  }
  // The new file gets the old one's owner, permissions and attributes, or
  // the permissions a new file gets. Where these cannot be kept, the old
  // file is rewritten.
  mode_t mode;
  if (exists) {
    struct stat made;
    if (::fstat(fd_, &made) != 0) return Fail(errno);
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
      return DropTemporary() && OpenInPlace(true);
    }
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) return Fail(errno);
  if (exists && !KeepAttributes()) return DropTemporary() && OpenInPlace(true);
  return true;
}

bool AtomicFile::DropTemporary() {
  ::close(fd_);
  fd_ = -1;
  ::unlinkat(folder_, tempName_.c_str(), 0);
  tempName_.clear();
  return true;
}

// Copies the target's extended attributes, access control lists among them,
// to the temporary file; false when any cannot be copied.
bool AtomicFile::KeepAttributes() {
  const std::string old = "/proc/self/fd/" + std::to_string(folder_) + "/" + name_;
  ssize_t size = ::listxattr(old.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // none where none can be
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::listxattr(old.c_str(), names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    // The security label is the folder's to give, not the old file's.
    if (std::strcmp(name, "security.selinux") == 0) continue;
    const ssize_t n = ::getxattr(old.c_str(), name, nullptr, 0);
    if (n < 0) return false;
    std::string value(static_cast<std::size_t>(n), '\0');
    const ssize_t got = ::getxattr(old.c_str(), name, value.data(), value.size());
    if (got < 0 || ::fsetxattr(fd_, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

bool AtomicFile::OpenInPlace(bool regular) {
  // Not blocking on a FIFO without a reader: that fails at once instead. A
  // regular file is not cut yet: that waits until its room is taken.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (regular ? 0 : O_TRUNC);
  const int fd = ::openat(folder_, name_.c_str(), flags);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  const int status = ::fcntl(fd_, F_GETFL);
  if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0) return Fail(errno);
  inPlace_ = true;
  buffered_ = regular;
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  if (buffered_) {
    pending_.append(static_cast<const char*>(data), size);
    return true;
  }
  int injected = 0;
  const std::size_t allowed = Allowance(size, ENOSPC, injected);
  if (const int code = WriteAll(fd_, data, allowed)) return Fail(code);
  return injected == 0 || Fail(injected);
}

// Rewrites a regular file in place without losing its old content to a
// full disk: the room the new content needs is taken first, by allocating
// it and by writing what goes past the old end; only then are the old bytes
// overwritten and the file cut to its new size.
bool AtomicFile::CommitInPlace() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Fail(errno);
  const auto oldSize = static_cast<std::size_t>(st.st_size);
  const std::size_t newSize = pending_.size();
  // A test's full disk takes no more than the growth it allows.
  int injected = 0;
  Allowance(newSize > oldSize ? newSize - oldSize : 0, ENOSPC, injected);
  if (injected != 0) return Fail(injected);
  if (newSize > 0 && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return Fail(errno);  // no room: nothing is touched yet
  }
  if (newSize > oldSize) {
    if (::lseek(fd_, static_cast<off_t>(oldSize), SEEK_SET) < 0) return Fail(errno);
    if (const int code = WriteAll(fd_, pending_.data() + oldSize, newSize - oldSize)) {
      if (::ftruncate(fd_, static_cast<off_t>(oldSize)) != 0) return Fail(errno);
      return Fail(code);
    }
  }
  if (::lseek(fd_, 0, SEEK_SET) < 0) return Fail(errno);
  if (const int code = WriteAll(fd_, pending_.data(), std::min(oldSize, newSize))) {
    return Fail(code);
  }
  if (newSize < oldSize && ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) return Fail(errno);
  return true;
}

bool AtomicFile::Commit() {
  if (buffered_ && !CommitInPlace()) return false;
  // A FIFO or a device has nothing to sync.
  if (::fsync(fd_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS))) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (!inPlace_) {
    if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) return Fail(errno);
    tempName_.clear();
  }
  Discard();
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
  tempName_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  inPlace_ = false;
  buffered_ = false;
  pending_.clear();
  pending_.shrink_to_fit();
}

}  // namespace kestrove::platform
