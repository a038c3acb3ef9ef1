// A file mapped read-only into memory, opened without waiting on what is
// not a regular file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteView.h"
#include "platform/ImageError.h"

namespace kestrove::platform {

// A file mapped read-only into memory. Released by the destructor.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Only a regular file is opened: a FIFO, device or socket is refused
  // before any open that could wait for it.
  ImageError Open(const std::string& path);
  void Close();
  ByteView View() const { return {static_cast<const std::uint8_t*>(address_), size_}; }
  // The system's error code behind the last CannotOpen.
  int SystemError() const { return systemError_; }
  // Whether the file still has the size it was mapped with. Bytes past a
  // new end read as zeros within the last page, with no fault to tell.
  bool StillWhole() const;
  // Whether nothing has written to the file since it was mapped (its
  // modification and change times are those it had): a file rewritten in
  // place shows through the mapping as a mix of old and new bytes. On
  // Windows the open file shares no writing, so it never changes.
  bool Unchanged() const;

  // Tests only: called with the path and the view right after each mapping,
  // so a test can change the file under the mapping. nullptr: none.
  using MappedHook = void (*)(const std::string& path, ByteView view);
  static void SetMappedHookForTesting(MappedHook hook);

 private:
  ImageError Refuse(ImageError error, int code = 0);

  static MappedHook mappedHook_;

  void* address_ = nullptr;
  std::uint64_t size_ = 0;
  int systemError_ = 0;
#ifdef _WIN32
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
  std::int64_t modified_[2] = {};  // seconds and nanoseconds, at the mapping
  std::int64_t changed_[2] = {};
#endif
};

}  // namespace kestrove::platform
