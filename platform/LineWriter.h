// Writing bytes out: one loop that writes everything it is given, and one
// buffered writer of lines, for the saved name list and the command-line
// tool's output alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Memory.h"

namespace kestrove::platform {

// Where written bytes go: a file being saved, standard output, memory.
class IByteSink {
 public:
  // Takes all of `data`; false when it cannot (the sink knows why).
  virtual bool Write(const void* data, std::size_t size) = 0;

 protected:
  ~IByteSink() = default;
};

// Keeps what is written, for tests and fuzzing.
class StringSink final : public IByteSink {
 public:
  bool Write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

// Writes all of `data` to the file `handle` (a descriptor, or a Windows
// handle): goes on after a signal, and waits while a non-blocking
// descriptor takes no more. Gives 0, or the system's error code.
int WriteAll(std::intptr_t handle, const void* data, std::size_t size);

// Gathers lines in a buffer of a megabyte and hands each full buffer to the
// sink at once. Text longer than the buffer passes through it in pieces, so
// the writer reads its source only with plain copies.
class LineWriter {
 public:
  static constexpr std::size_t kBuffer = std::size_t{1} << 20;

  // `buffer` bytes are gathered before each write to the sink. `ending` is
  // one or two bytes ("\n", "\r\n").
  LineWriter(IByteSink& out, std::string_view ending, std::size_t buffer = kBuffer);

  // `text`, then the line ending. `readable` bytes may be read at
  // text.data() (see CopyShort); 0 when only the text's own. Inline: it
  // runs once per name.
  bool Line(std::string_view text, std::size_t readable = 0) {
    if (used_ + text.size() + ending_.size() <= size_) {
      char* to = buffer_.data() + used_;
      CopyShort(to, buffer_.size() - used_, text.data(), text.size(), readable);
      to += text.size();
      to[0] = ending_[0];
      if (ending_.size() == 2) to[1] = ending_[1];
      used_ += text.size() + ending_.size();
      return true;
    }
    return TextInPieces(text) && TextInPieces(ending_);
  }
  // `text` alone; `readable` as for Line. Inline where it fits the buffer:
  // the listings write a line in several pieces.
  bool Text(std::string_view text, std::size_t readable = 0) {
    if (used_ + text.size() <= size_) {
      CopyShort(buffer_.data() + used_, buffer_.size() - used_, text.data(), text.size(), readable);
      used_ += text.size();
      return !failed_;
    }
    return TextInPieces(text);
  }
  // At most `most` bytes (no more than kMostPut) written in place by
  // `write(char* to, std::size_t room)`, which gives the end of what it
  // wrote: fields formatted straight into the buffer, with no copy between.
  // `room` bytes may be written at `to` (at least `most`; more lets a short
  // string be copied in one block, see CopyShort).
  static constexpr std::size_t kMostPut = 256;
  template <class Write>
  bool Put(std::size_t most, Write&& write) {
    if (used_ + most <= size_) {
      char* to = buffer_.data() + used_;
      used_ += static_cast<std::size_t>(write(to, buffer_.size() - used_) - to);
      return !failed_;
    }
    char scratch[kMostPut];
    return TextInPieces(
        {scratch, static_cast<std::size_t>(write(scratch, sizeof scratch) - scratch)});
  }
  // Records: a writer whose user marks where each whole record ends hands
  // the sink whole records alone while it gathers, and can drop a record
  // left half-written (by a reading a fault abandoned). A record longer
  // than the buffer goes out in pieces all the same.
  void Commit() {
    committed_ = used_;
    records_ = true;
  }
  // Forgets what was written since the last Commit.
  void DropUncommitted() {
    if (records_) used_ = committed_;
  }

  // Hands what is buffered to the sink.
  bool Flush();
  bool Failed() const { return failed_; }

 private:
  bool TextInPieces(std::string_view text);
  bool FlushCommitted();

  static constexpr std::size_t kSlack = 64;  // room for a short line's block copy

  IByteSink& out_;
  std::string_view ending_;
  std::size_t size_;  // what is gathered before a write; the buffer has kSlack more
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t committed_ = 0;  // the end of the last whole record
  bool records_ = false;       // the user marks records
  bool failed_ = false;
};

}  // namespace kestrove::platform
