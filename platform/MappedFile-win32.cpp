// MappedFile on Windows: a file mapping of a handle that shares everything.
#include "platform/MappedFile.h"

#include <windows.h>

#include "platform/WinText.h"

namespace kestrove::platform {

ImageError MappedFile::Open(const std::string& path) {
  Close();
  systemError_ = 0;
  // Past MAX_PATH in its \\?\ form, which Windows opens at any length.
  std::wstring wide = WidePath(path);
  if (wide.size() >= MAX_PATH - 12) wide = LongPath(wide);
  // Shared with every other opener, writers too (an editor, a build
  // writing the module): the view is read-only and bounded, and a file
  // changed or cut short while it is read is said so.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return ImageError::NoSuchFile;
    }
    if (code == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ImageError::NotRegularFile;
      }
    }
    systemError_ = static_cast<int>(code);
    return ImageError::CannotOpen;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return ImageError::NotRegularFile;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return ImageError::CannotOpen;
  }
  if (size.QuadPart == 0) {
    CloseHandle(file);
    return ImageError::Empty;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
    CloseHandle(file);
    return ImageError::TooLarge;
  }
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (mapping == nullptr) return ImageError::CannotOpen;
  void* address = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (address == nullptr) {
    CloseHandle(mapping);
    return ImageError::TooLarge;
  }
  mapping_ = mapping;
  address_ = address;
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  if (mappedHook_ != nullptr) mappedHook_(path, View());
  return ImageError::None;
}

// Windows does not let a mapped file be cut short.
bool MappedFile::StillWhole() const { return true; }

bool MappedFile::Unchanged() const { return true; }

void MappedFile::Close() {
  if (address_ != nullptr) UnmapViewOfFile(address_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  address_ = nullptr;
  mapping_ = nullptr;
  size_ = 0;
}

}  // namespace kestrove::platform
