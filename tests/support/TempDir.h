// A folder of its own for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <cstdlib>
#include <stdexcept>

namespace kestrove::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrove-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // A test may leave folders it made read-only (or unreadable); they are
  // opened up first, so that an ordinary user's run leaves nothing behind.
  ~TempDir() {
    std::error_code ignored;
    OpenUp(path_);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  // Gives the owner every right on `folder` and on each folder under it,
  // never following a link out of the tree.
  static void OpenUp(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (std::filesystem::directory_iterator it(folder, ignored), end; it != end;
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) OpenUp(it->path());
    }
  }

  std::filesystem::path path_;
};

}  // namespace kestrove::testing
