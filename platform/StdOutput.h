// Standard output for bulk text: large blocks straight to the file
// descriptor, past the C library's small buffer.
#pragma once

#include <cstddef>

#include "platform/LineWriter.h"

namespace kestrove::platform {

class StdOutput final : public IByteSink {
 public:
  bool Write(const void* data, std::size_t size) override;
  // The system's error code behind the last failed write.
  int Error() const { return error_; }

 private:
  int error_ = 0;
};

// When standard output is a pipe, grows its buffer so that large blocks
// pass with few round trips to the reader. Harmless where it cannot.
void PrepareStdoutForBulk();

}  // namespace kestrove::platform
