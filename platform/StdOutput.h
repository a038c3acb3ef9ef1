// Standard output for bulk text: large blocks straight to the file
// descriptor, past the C library's small buffer.
#pragma once

#include <cstddef>
#include <string>

#include "platform/LineWriter.h"

namespace kestrove::platform {

class StdOutput final : public IByteSink {
 public:
  bool Write(const void* data, std::size_t size) override;
  // The system's error code behind the last failed write.
  int Error() const { return error_; }

 private:
  int error_ = 0;
#ifdef _WIN32
  // A console takes text, not bytes: UTF-8 goes to it as UTF-16, a
  // character cut between two writes kept for the next.
  bool ToConsole(const void* data, std::size_t size);
  int console_ = -1;  // standard output is a console: -1 not known yet
  std::string pending_;
#endif
};

// When standard output is a pipe, grows its buffer so that large blocks
// pass with few round trips to the reader. Harmless where it cannot.
void PrepareStdoutForBulk();

}  // namespace kestrove::platform
