#include "platform/ImageHelp.h"

#include "platform/FaultGuard.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "platform/WinText.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrove::platform {

namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kLfanewOffset = 0x3C;
constexpr std::uint64_t kFileHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
// Offsets inside the optional header.
constexpr std::uint64_t kRvaCountPe32 = 92;
constexpr std::uint64_t kRvaCountPe32Plus = 108;
constexpr std::uint64_t kSizeOfHeadersOffset = 60;  // the same in both forms
constexpr std::uint64_t kDataDirectorySize = 8;

MappedFile::MappedHook gMappedHook = nullptr;

}  // namespace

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

std::optional<ExportDirectory> ExportDirectory::From(ByteView bytes) {
  const ByteView b = bytes.Sub(0, kSize);
  if (!b) return std::nullopt;
  ExportDirectory d;
  d.characteristics = *b.U32At(0);
  d.timeDateStamp = *b.U32At(4);
  d.majorVersion = *b.U16At(8);
  d.minorVersion = *b.U16At(10);
  d.name = *b.U32At(12);
  d.base = *b.U32At(16);
  d.numberOfFunctions = *b.U32At(20);
  d.numberOfNames = *b.U32At(24);
  d.addressOfFunctions = *b.U32At(28);
  d.addressOfNames = *b.U32At(32);
  d.addressOfNameOrdinals = *b.U32At(36);
  return d;
}

// ---------------------------------------------------------------------------
// PeImage

ImageError PeImage::Parse(ByteView view) {
  *this = PeImage();
  if (view.size == 0) return ImageError::Empty;
  if (view.size < kDosHeaderSize) return ImageError::TooSmall;
  if (view.data[0] != 'M' || view.data[1] != 'Z') return ImageError::NotModule;

  const std::uint64_t nt = *view.U32At(kLfanewOffset);
  // Signature, file header and the optional header's magic must be there.
  const ByteView signature = view.Sub(nt, 4);
  if (!signature || std::memcmp(signature.data, "PE\0\0", 4) != 0) return ImageError::NotModule;
  const ByteView fileHeader = view.Sub(nt + 4, kFileHeaderSize);
  if (!fileHeader) return ImageError::NotModule;
  machine_ = *fileHeader.U16At(0);
  const std::uint32_t sections = *fileHeader.U16At(2);
  const std::uint64_t optionalSize = *fileHeader.U16At(16);
  const ByteView optional = view.Sub(nt + 4 + kFileHeaderSize, optionalSize);
  const std::optional<std::uint16_t> magic = optional.U16At(0);
  if (!magic) return ImageError::NotModule;

  std::uint64_t rvaCountOffset;
  if (*magic == kMagicPe32) {
    rvaCountOffset = kRvaCountPe32;
  } else if (*magic == kMagicPe32Plus) {
    rvaCountOffset = kRvaCountPe32Plus;
  } else {
    return ImageError::NotModule;
  }
  const std::optional<std::uint32_t> dirCount = optional.U32At(rvaCountOffset);
  if (!dirCount) return ImageError::NotModule;
  // Only the directories that both the count and the header's size cover.
  const std::uint64_t dirRoom = (optionalSize - rvaCountOffset - 4) / kDataDirectorySize;
  const std::uint64_t directories = *dirCount < dirRoom ? *dirCount : dirRoom;

  const std::uint64_t tableOffset = nt + 4 + kFileHeaderSize + optionalSize;
  const ByteView table = view.Sub(tableOffset, sections * kSectionHeaderSize);
  if (!table && sections != 0) return ImageError::NotModule;
  if (tableOffset > view.size) return ImageError::NotModule;

  view_ = view;
  sizeOfHeaders_ = optional.U32At(kSizeOfHeadersOffset).value_or(0);
  directories_ = optional.Sub(rvaCountOffset + 4, directories * kDataDirectorySize);
  sections_.reserve(sections);
  for (std::uint32_t i = 0; i < sections; ++i) {
    const ByteView h = table.Sub(i * kSectionHeaderSize, kSectionHeaderSize);
    Section s{*h.U32At(12), *h.U32At(16), 0, *h.U32At(20), *h.U32At(8), *h.U32At(36)};
    // The check against an RVA is done by subtraction, so a section near
    // the top of the address space cannot wrap round to low addresses.
    if (s.rawPointer < view.size) {
      const std::uint64_t inFile = view.size - s.rawPointer;
      s.rawSizeInFile = inFile < s.rawSize ? static_cast<std::uint32_t>(inFile) : s.rawSize;
    }
    sections_.push_back(s);
  }
  // Whether no two sections' extents overlap, so that the section found
  // for an address is the only one holding it.
  disjoint_ = true;
  for (std::size_t i = 0; i < sections_.size() && disjoint_; ++i) {
    for (std::size_t j = i + 1; j < sections_.size() && disjoint_; ++j) {
      const Section& a = sections_[i];
      const Section& b = sections_[j];
      const std::uint64_t aEnd = std::uint64_t{a.virtualAddress} + Extent(a);
      const std::uint64_t bEnd = std::uint64_t{b.virtualAddress} + Extent(b);
      if (a.virtualAddress < bEnd && b.virtualAddress < aEnd) disjoint_ = false;
    }
  }
  return ImageError::None;
}

ByteView PeImage::SearchSections(std::uint32_t rva, SectionCursor& cursor) const {
  for (std::uint32_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSizeInFile) {
      cursor.index = i;
      return At(s, rva);
    }
  }
  return {};
}

RvaPlace PeImage::Place(std::uint32_t rva) const {
  RvaPlace place = RvaPlace::NoSection;
  for (const Section& s : sections_) {
    if (rva < s.virtualAddress) continue;
    if (rva - s.virtualAddress < s.rawSizeInFile) return RvaPlace::InFile;
    if (rva - s.virtualAddress < s.rawSize) place = RvaPlace::PastEndOfFile;
  }
  return place;
}

bool PeImage::IsExecutable(std::uint32_t rva) const {
  SectionCursor fresh;
  return SearchExecutable(rva, fresh);
}

bool PeImage::SearchExecutable(std::uint32_t rva, SectionCursor& cursor) const {
  for (std::uint32_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (rva >= s.virtualAddress && rva - s.virtualAddress < Extent(s)) {
      cursor.index = i;
      return Executable(s);
    }
  }
  return false;
}

ByteView PeImage::DirectoryEntryToData(unsigned entry) const {
  const std::uint32_t rva = DirectoryRva(entry);
  if (rva == 0) return {};
  if (rva < sizeOfHeaders_) {
    if (const ByteView inHeaders = view_.From(rva)) return inHeaders;
  }
  SectionCursor fresh;
  return RvaToVa(rva, fresh);
}

std::uint32_t PeImage::DirectoryRva(unsigned entry) const {
  return directories_.U32At(std::uint64_t{entry} * kDataDirectorySize).value_or(0);
}

std::uint32_t PeImage::DirectorySize(unsigned entry) const {
  return directories_.U32At(std::uint64_t{entry} * kDataDirectorySize + 4).value_or(0);
}

// ---------------------------------------------------------------------------
// MappedFile

void MappedFile::SetMappedHookForTesting(MappedHook hook) { gMappedHook = hook; }

ImageError MappedFile::Refuse(ImageError error, int code) {
  Close();
  systemError_ = code;
  return error;
}

#ifdef _WIN32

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
  if (gMappedHook != nullptr) gMappedHook(path, View());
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

#else

ImageError MappedFile::Open(const std::string& path) {
  Close();
  systemError_ = 0;
  // What the path is, before any open that could wait for a writer.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Refuse(ImageError::NoSuchFile);
    return Refuse(ImageError::CannotOpen, errno);
  }
  if (!S_ISREG(st.st_mode)) return Refuse(ImageError::NotRegularFile);
  // Non-blocking all the same: the path may have changed since.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Refuse(ImageError::NoSuchFile);
    return Refuse(ImageError::CannotOpen, errno);
  }
  if (::fstat(fd_, &st) != 0) return Refuse(ImageError::CannotOpen, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(ImageError::NotRegularFile);
  if (st.st_size == 0) return Refuse(ImageError::Empty);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > SIZE_MAX) return Refuse(ImageError::TooLarge);
  void* address = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (address == MAP_FAILED) {
    return errno == ENOMEM ? Refuse(ImageError::TooLarge) : Refuse(ImageError::CannotOpen, errno);
  }
  address_ = address;
  size_ = size;
  modified_[0] = st.st_mtim.tv_sec;
  modified_[1] = st.st_mtim.tv_nsec;
  changed_[0] = st.st_ctim.tv_sec;
  changed_[1] = st.st_ctim.tv_nsec;
  if (gMappedHook != nullptr) gMappedHook(path, View());
  return ImageError::None;
}

bool MappedFile::StillWhole() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= size_;
}

bool MappedFile::Unchanged() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_mtim.tv_sec == modified_[0] &&
         st.st_mtim.tv_nsec == modified_[1] && st.st_ctim.tv_sec == changed_[0] &&
         st.st_ctim.tv_nsec == changed_[1];
}

void MappedFile::Close() {
  if (address_ != nullptr) ::munmap(address_, static_cast<size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
  address_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

#endif

// ---------------------------------------------------------------------------
// LoadedImage

namespace {

struct HeaderCheck {
  PeImage* image;
  ByteView view;
  ImageError error;
};

// Holds nothing with a destructor, since a fault abandons it.
void CheckHeaders(void* context) {
  auto& check = *static_cast<HeaderCheck*>(context);
  check.error = check.image->Parse(check.view);
}

}  // namespace

ImageError LoadedImage::MapAndLoad(const std::string& path) {
  UnMapAndLoad();
  ImageError error = file_.Open(path);
  if (error == ImageError::None) {
    // The headers are the first bytes of the mapping touched.
    HeaderCheck check{&image_, file_.View(), ImageError::None};
    error = RunGuarded(check.view, CheckHeaders, &check) ? check.error : ImageError::CutShort;
  }
  if (error != ImageError::None) UnMapAndLoad();
  return error;
}

void LoadedImage::UnMapAndLoad() {
  image_ = PeImage();
  file_.Close();
}

}  // namespace kestrove::platform
