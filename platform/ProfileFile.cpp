#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/AtomicFile.h"

namespace kestrove::platform {

namespace {

// Far above any real settings file; a larger one is no settings file.
constexpr std::size_t kLargestProfile = std::size_t{64} << 20;

// How reading a settings file ended.
enum class ProfileRead {
  Read,     // the content is read whole
  Missing,  // no file there: the defaults, and a write creates it
  Refused,  // something else, or a file that cannot be read: the defaults,
            // and a write is refused so that nothing of it is lost
};

// Reads only a regular file, opened without blocking (a FIFO or a device
// never holds the program), and no more than kLargestProfile bytes of it.
ProfileRead ReadFile(const std::string& path, std::string& content) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? ProfileRead::Missing : ProfileRead::Refused;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > kLargestProfile) {
    ::close(fd);
    return ProfileRead::Refused;
  }
  char buffer[16384];
  bool whole = true;
  while (content.size() <= kLargestProfile) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  whole = whole && content.size() <= kLargestProfile;  // not grown past the limit
  if (!whole) content.clear();
  return whole ? ProfileRead::Read : ProfileRead::Refused;
}

// Makes the folders that are to hold `path`; a failure shows when the file
// is written.
void CreateParentFolders(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}

}  // namespace

std::string ProfileLocation(const std::string& bareName) {
  std::filesystem::path folder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return bareName;
  }
  return (folder / bareName).string();
}

ProfileFile::ProfileFile(std::string path, std::string bareName)
    : path_(std::move(path)), bareName_(std::move(bareName)) {}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
  std::string content;
  if (ReadFile(path_, content) != ProfileRead::Read) return fallback;
  return ProfileLookup(content, section, key, fallback);
}

long ProfileFile::ReadInteger(const std::string& section, const std::string& key,
                              long fallback) const {
  const std::string text = ReadString(section, key, std::string());
  if (text.empty()) return fallback;
  return ParseProfileInteger(text, fallback);
}

void ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  std::string content;
  // A missing file is created; one that is there but cannot be read whole
  // (no read permission, a FIFO, a device, far too large) is left alone.
  if (ReadFile(path_, content) == ProfileRead::Refused) throw EProfileWriteError(bareName_);
  const std::string out = ProfileReplace(content, section, key, value);
  AtomicFile file;
  CreateParentFolders(path_);
  if (!file.Open(path_) || !file.Write(out.data(), out.size()) || !file.Commit()) {
    throw EProfileWriteError(bareName_);
  }
}

void ProfileFile::WriteInteger(const std::string& section, const std::string& key, long value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace kestrove::platform
