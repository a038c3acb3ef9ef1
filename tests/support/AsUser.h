// Runs a piece of a test in a process of its own: as an ordinary user, since
// root may read and write where a user may not and the tests run as root in
// CI, or under limits of its own.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kestrove::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `work` in a child process and gives back what it returned, so that
// what it does to the process (a user, a resource limit, memory it takes)
// stays there.
inline std::string InChildProcess(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string result = work();
    const ssize_t written = ::write(fds[1], result.data(), result.size());
    ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

// Runs `work` as an ordinary user and gives back what it returned: in a
// child process that has dropped root when the tests run as root (as CI
// does), since root may write where a user may not.
inline std::string AsUser(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  return InChildProcess([&]() -> std::string {
    return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? work() : "no setuid";
  });
}

}  // namespace kestrove::testing
