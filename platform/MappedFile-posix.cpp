// MappedFile on POSIX systems: mmap of a descriptor opened without waiting.
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrove::platform {

ImageError MappedFile::Open(const std::string& path) {
  Close();
  systemError_ = 0;
  // What the path is, before any open that could wait for a writer.
  struct stat st;
  // Checked by path first because opening a FIFO for reading can block until a writer appears.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Refuse(ImageError::NoSuchFile);
    return Refuse(ImageError::CannotOpen, errno);
  }
  if (!S_ISREG(st.st_mode)) return Refuse(ImageError::NotRegularFile);
  // Non-blocking all the same: the path may have changed since.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Refuse(ImageError::NoSuchFile);
    return Refuse(ImageError::CannotOpen, errno);
  }
  // Checked again on the descriptor itself, since the path may name another file than at stat; a
  // non-regular file here is refused before any read.
  if (::fstat(fd_, &st) != 0) return Refuse(ImageError::CannotOpen, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(ImageError::NotRegularFile);
  // An empty file is refused here, as mmap rejects a zero length.
  if (st.st_size == 0) return Refuse(ImageError::Empty);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Only possible where size_t is 32 bits: the mapping length must fit it.
  if (size > SIZE_MAX) return Refuse(ImageError::TooLarge);
  void* address = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (address == MAP_FAILED) {
    return errno == ENOMEM ? Refuse(ImageError::TooLarge) : Refuse(ImageError::CannotOpen, errno);
  }
  address_ = address;
  size_ = size;
  // The times are kept for Unchanged to compare with later fstat results.
  modified_[0] = st.st_mtim.tv_sec;
  modified_[1] = st.st_mtim.tv_nsec;
  changed_[0] = st.st_ctim.tv_sec;
  changed_[1] = st.st_ctim.tv_nsec;
  if (mappedHook_ != nullptr) mappedHook_(path, View());
  return ImageError::None;
}

bool MappedFile::StillWhole() const {
  struct stat st;
  // A file that has grown still counts as whole; only a shorter one fails.
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= size_;
}

bool MappedFile::Unchanged() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_mtim.tv_sec == modified_[0] &&
         st.st_mtim.tv_nsec == modified_[1] && st.st_ctim.tv_sec == changed_[0] &&
         st.st_ctim.tv_nsec == changed_[1];
}

void MappedFile::Close() {
  // Resets every field, so a second Close, or one after a refused Open, does nothing.
  if (address_ != nullptr) ::munmap(address_, static_cast<size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
  address_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

}  // namespace kestrove::platform
