/*
 * Copies text into one buffer and calls the sink only when it fills or on Flush; with records
 * marked by Commit, a full buffer gives up only its committed prefix. After one failed sink write,
 * every later call reports failure.
 */
#include "platform/LineWriter.h"

#include <cstdint>
#include <cstring>

#include "platform/Memory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrove::platform {

#ifdef _WIN32

int WriteAll(std::intptr_t handle, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // Each call takes at most 0x10000000 bytes so the count fits a DWORD; a short write just loops
    // for the rest.
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), p, chunk, &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    p += written;
    size -= written;
  }
  return 0;
}

#else

int WriteAll(std::intptr_t handle, const void* data, std::size_t size) {
  const auto fd = static_cast<int>(handle);
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        // Waits with no timeout until the descriptor takes bytes again; an interrupted poll simply
        // retries the write.
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
        continue;
      }
      return errno;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

#endif

// size_ is declared before buffer_, so it is set first; a zero size becomes 1 so each pass of
// TextInPieces copies at least one byte.
LineWriter::LineWriter(IByteSink& out, std::string_view ending, std::size_t buffer)
    : out_(out), ending_(ending), size_(buffer > 0 ? buffer : 1), buffer_(size_ + kSlack) {}

bool LineWriter::TextInPieces(std::string_view text) {
  while (!text.empty()) {
    if (used_ >= size_ && !(records_ && committed_ > 0 ? FlushCommitted() : Flush())) return false;
    // E.g. size_ 8, used_ 6 and five bytes of text: two bytes fill the buffer, the next pass
    // flushes, then three are copied.
    const std::size_t piece = text.size() < size_ - used_ ? text.size() : size_ - used_;
    std::memcpy(buffer_.data() + used_, text.data(), piece);
    used_ += piece;
    text.remove_prefix(piece);
  }
  return !failed_;
}

// Hands the whole records to the sink and keeps the one being written.
bool LineWriter::FlushCommitted() {
  if (failed_) return false;
  if (!out_.Write(buffer_.data(), committed_)) {
    failed_ = true;
    return false;
  }
  // The half-written record moves to the front: committed_ 5 and used_ 8 leave 3 bytes.
  std::memmove(buffer_.data(), buffer_.data() + committed_, used_ - committed_);
  used_ -= committed_;
  committed_ = 0;
  return true;
}

bool LineWriter::Flush() {
  if (failed_) return false;
  const std::size_t used = used_;
  used_ = 0;
  committed_ = 0;
  if (used != 0 && !out_.Write(buffer_.data(), used)) failed_ = true;
  return !failed_;
}

}  // namespace kestrove::platform
