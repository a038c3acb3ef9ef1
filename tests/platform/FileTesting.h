// What the settings file's and AtomicFile's tests share: a save through an
// AtomicFile, a file's status, a folder's entries, a real full disk.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/AtomicFile.h"

namespace kestrove::testing {

// Writes `content` to `path` through an AtomicFile: "ok", or the error.
inline std::string Save(const std::string& path, const std::string& content) {
  platform::AtomicFile file;
  if (!file.Open(path) || !file.Write(content.data(), content.size()) || !file.Commit()) {
    return file.Error();
  }
  return "ok";
}

inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

inline std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// A real full disk for one test: a tmpfs of 64 KiB mounted at `at`, and
// unmounted when the test ends. Where the tests may not mount (as an
// ordinary user), Mounted() is false and Why() says why.
class SmallDisk {
 public:
  explicit SmallDisk(std::string at) : at_(std::move(at)) {
    std::filesystem::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount(at_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::string& At() const { return at_; }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace kestrove::testing
