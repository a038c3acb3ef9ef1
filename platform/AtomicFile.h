// Writes a file as a plain create-and-truncate would, but replaces a regular
// file as a whole or not at all: the new content goes to a temporary file
// beside the target, which is renamed over the target only once everything
// is written, so a failure leaves the old file as it was and no partial file
// behind. Where a rename would change more than the content (a FIFO or a
// device, a file with other hard links, an owner that cannot be kept, a
// folder that takes no new files) the target is written in place instead.
#pragma once

#include <cstddef>
#include <string>

#include "LineWriter.h"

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
#ifndef _WIN32
  bool OpenInPlace();
#endif

  std::string target_;
  std::string temporary_;
  std::string error_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  bool inPlace_ = false;  // writing the target itself, not a temporary file
#endif
};

}  // namespace kestrove::platform
