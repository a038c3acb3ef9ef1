// What both halves of MappedFile share; the opening and mapping are in
// MappedFile-posix.cpp and MappedFile-win32.cpp.
#include "platform/MappedFile.h"

namespace kestrove::platform {

MappedFile::MappedHook MappedFile::mappedHook_ = nullptr;

void MappedFile::SetMappedHookForTesting(MappedHook hook) { mappedHook_ = hook; }

ImageError MappedFile::Refuse(ImageError error, int code) {
  Close();
  systemError_ = code;
  return error;
}

}  // namespace kestrove::platform
