// Writes a file as a plain create-and-truncate would, but replaces a regular
// file as a whole or not at all: the new content goes to a temporary file
// beside the target, which is renamed over the target only once everything
// is written, so a failure leaves the old file as it was and no partial file
// behind. The new file keeps the old one's owner, permissions, extended
// attributes and access control lists. Where a rename would change more
// than the content (a FIFO or a device, a file with other hard links, an
// owner or attributes that cannot be kept, a folder that takes no new
// files) the target is written in place instead: a FIFO or a device as the
// bytes come, a regular file only once its room is taken, so that a full
// disk leaves its old content whole. Links are followed, dangling ones too,
// so that the file they name is written; a loop fails as a plain create
// does.
#pragma once

#include <cstddef>
#include <string>

#include "platform/LineWriter.h"

namespace kestrove::platform {

class AtomicFile final : public IByteSink {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted temporary file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Prepares to replace `path` (a link is followed to the file it names).
  // On failure, Error() is the system's description of the cause.
  bool Open(const std::string& path);
  bool Write(const void* data, std::size_t size) override;
  // Flushes, closes and renames the temporary file over the target.
  bool Commit();

  const std::string& Error() const { return error_; }

  // Tests only: the next writes fail once `bytes` more bytes were accepted,
  // as on a full disk. Negative: no failure.
  static void FailWritesAfterForTesting(long long bytes);

 private:
  void Discard();
  bool Fail(int code);
  // How much of `size` bytes a write may take before the failure a test
  // asked for; `injected` is then set to `full`, the system's code for a
  // full disk.
  static std::size_t Allowance(std::size_t size, int full, int& injected);
#ifndef _WIN32
  bool OpenInPlace(bool regular);
  bool DropTemporary();
  bool CommitInPlace();
  bool KeepAttributes();
#endif

  std::string target_;
  std::string error_;
#ifdef _WIN32
  std::string temporary_;
  void* handle_ = nullptr;
#else
  int folder_ = -1;       // the folder that holds the target, followed if renamed
  std::string name_;      // the target's name in that folder
  std::string tempName_;  // the temporary file's name there, while it exists
  int fd_ = -1;
  bool inPlace_ = false;   // writing the target itself, not a temporary file
  bool buffered_ = false;  // in place into a regular file: the bytes wait for Commit
  std::string pending_;
#endif
};

}  // namespace kestrove::platform
