// Why a file could not be used as a module, and the short sentence that says so.
#pragma once

#include <string>

namespace kestrove::platform {

// Why a file could not be used as a module.
enum class ImageError {
  None,
  NoSuchFile,
  CannotOpen,  // with the system's reason
  NotRegularFile,
  Empty,
  TooSmall,
  NotModule,
  TooLarge,
  CutShort,  // the file was cut short under the mapping while its headers were read
};

// A short reason in the style of the C library's messages; `systemError`
// is the system's error code that came with CannotOpen.
std::string DescribeImageError(ImageError error, int systemError = 0);

}  // namespace kestrove::platform
