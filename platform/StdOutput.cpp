#include "platform/StdOutput.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrove::platform {

#ifdef _WIN32

bool StdOutput::Write(const void* data, std::size_t size) {
  error_ = WriteAll(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)), data, size);
  return error_ == 0;
}

void PrepareStdoutForBulk() {}

#else

bool StdOutput::Write(const void* data, std::size_t size) {
  error_ = WriteAll(STDOUT_FILENO, data, size);
  return error_ == 0;
}

void PrepareStdoutForBulk() {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // the unprivileged maximum
  }
#endif
}

#endif

}  // namespace kestrove::platform
