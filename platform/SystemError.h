// The system's own words for an error code, and whether a write failed
// because its reader went away.
#pragma once

#include <string>

namespace kestrove::platform {

// strerror's sentence on POSIX; on Windows FormatMessageW's for a Win32
// error code ("There is not enough space on the disk."), in UTF-8, without
// the line ending. Empty for 0.
std::string SystemErrorText(int code);

// Whether `code` says the reader of a pipe has gone (EPIPE; on Windows
// ERROR_NO_DATA, ERROR_BROKEN_PIPE or ERROR_PIPE_NOT_CONNECTED): what
// `| head` leaves behind.
bool IsClosedPipe(int code);

}  // namespace kestrove::platform
