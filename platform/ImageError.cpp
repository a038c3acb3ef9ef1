#include "platform/ImageError.h"

#include "platform/SystemError.h"

namespace kestrove::platform {

std::string DescribeImageError(ImageError error, [[maybe_unused]] int systemError) {
  switch (error) {
    case ImageError::None:
      return "Success";
    case ImageError::NoSuchFile:
      return "No such file or directory";
    case ImageError::CannotOpen:
      // The system's own sentence ("The process cannot access the file
      // because it is being used by another process.").
      if (systemError != 0) return SystemErrorText(systemError);
      return "Cannot open file";
    case ImageError::NotRegularFile:
      return "Not a regular file";
    case ImageError::Empty:
      return "File is empty";
    case ImageError::TooSmall:
      return "File is too small to be a module";
    case ImageError::NotModule:
      return "Not a PE/COFF module";
    case ImageError::TooLarge:
      return "File is too large to map";
    case ImageError::CutShort:
      return "File was cut short while it was read";
  }
  return "Unknown error";
}

}  // namespace kestrove::platform
