// What the command-line tool's tests share: running the built
// kestrove-names in a folder, and a module of given names written there.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

namespace kestrove::testing {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs kestrove-names in `dir`; `prefix` is put before it in the shell
// (a resource limit, another user).
inline CliRun Names(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& prefix = "") {
  std::string command = "cd ";
  command.append(Quote(dir.Path().string())).append(" && ").append(prefix);
  command.append(Quote(KESTROVE_NAMES));
  for (const auto& a : args) command.append(" ").append(Quote(a));
  command.append(" >").append(Quote(dir.File("stdout")));
  command.append(" 2>").append(Quote(dir.File("stderr")));
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(dir.File("stdout")),
          ReadWholeFile(dir.File("stderr"))};
}

inline void WriteModule(const TempDir& dir, const std::string& name,
                        std::vector<std::string> names) {
  PeModule m;
  m.names = std::move(names);
  WriteBytes(dir.File(name), BuildPe(m).bytes);
}

}  // namespace kestrove::testing
