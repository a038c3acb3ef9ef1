// A settings file on a system without the private-profile service (the
// Windows programs use the system's own): read afresh on every read,
// replaced whole on every write, every other line kept as it was.
#pragma once

#include <string>

#include "platform/Profile.h"

namespace kestrove::platform {

// Where a settings file of the bare name `bareName` lives: $XDG_CONFIG_HOME,
// or ~/.config without it.
std::string ProfileLocation(const std::string& bareName);

class ProfileFile {
 public:
  // `path` is the file used; `bareName` names it in error messages.
  ProfileFile(std::string path, std::string bareName);

  // Section and key match whatever their case; blanks around them and
  // around the value do not count, nor do quotes around the value. A
  // missing file, section or key gives `fallback`.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  long ReadInteger(const std::string& section, const std::string& key, long fallback) const;

  // Creates the file or the section when missing and replaces the key's old
  // value. Throws EProfileWriteError when the file cannot be replaced.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long value);

 private:
  std::string path_;
  std::string bareName_;
};

}  // namespace kestrove::platform
