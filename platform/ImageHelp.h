// Maps a PE/COFF module file read-only as a flat file and translates the
// addresses inside it through the section table. Nothing of the module is
// loaded or executed. Every read of the module's bytes goes through the
// bounded accessors of ByteView, so no caller needs to trust the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrove::platform {

// A read-only window into the mapped view: `size` bytes are readable at
// `data`. An empty view (data == nullptr) means "none".
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;

  explicit operator bool() const { return data != nullptr; }

  // The `count` bytes at `offset`; none unless all of them lie in the view.
  ByteView Sub(std::uint64_t offset, std::uint64_t count) const {
    if (data == nullptr || offset > size || count > size - offset) return {};
    return {data + offset, count};
  }
  // Everything from `offset` to the end; none when `offset` is not inside.
  ByteView From(std::uint64_t offset) const {
    if (data == nullptr || offset >= size) return {};
    return {data + offset, size - offset};
  }
  // Little-endian fields; none unless the whole field lies in the view.
  std::optional<std::uint16_t> U16At(std::uint64_t offset) const {
    const ByteView b = Sub(offset, 2);
    if (!b) return std::nullopt;
    return static_cast<std::uint16_t>(b.data[0] | (b.data[1] << 8));
  }
  std::optional<std::uint32_t> U32At(std::uint64_t offset) const {
    const ByteView b = Sub(offset, 4);
    if (!b) return std::nullopt;
    return static_cast<std::uint32_t>(b.data[0]) | (static_cast<std::uint32_t>(b.data[1]) << 8) |
           (static_cast<std::uint32_t>(b.data[2]) << 16) |
           (static_cast<std::uint32_t>(b.data[3]) << 24);
  }
  // The offset of the first NUL byte, or `size` when there is none. Names
  // are short: sixteen bytes are tested at a time where SSE2 is there.
  std::uint64_t NulOffset() const {
    if (data == nullptr) return 0;
    std::uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
      if (mask != 0)
        return i + static_cast<std::uint64_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    while (i < size && data[i] != 0) ++i;
    return i;
  }
};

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

// Remembers which section answered the last translation, so that addresses
// falling in the same section as the previous one need no search.
struct SectionCursor {
  std::uint32_t index = UINT32_MAX;
};

inline constexpr unsigned kDirectoryEntryExport = 0;

// The PE/COFF export directory table, as stored: 40 bytes, little-endian.
struct ExportDirectory {
  static constexpr std::uint64_t kSize = 40;

  std::uint32_t characteristics = 0;
  std::uint32_t timeDateStamp = 0;
  std::uint16_t majorVersion = 0;
  std::uint16_t minorVersion = 0;
  std::uint32_t name = 0;                   // RVA of the module's name
  std::uint32_t base = 0;                   // the first ordinal
  std::uint32_t numberOfFunctions = 0;      // entries of the export address table
  std::uint32_t numberOfNames = 0;          // entries of the name pointer table
  std::uint32_t addressOfFunctions = 0;     // RVA of the export address table
  std::uint32_t addressOfNames = 0;         // RVA of the name pointer table
  std::uint32_t addressOfNameOrdinals = 0;  // RVA of the name ordinal table

  // The directory at the start of `bytes`; none when fewer than 40 bytes.
  static std::optional<ExportDirectory> From(ByteView bytes);
};

// Where an address of the module lies.
enum class RvaPlace {
  InFile,         // in a section's file data, and the file holds it
  PastEndOfFile,  // in a section's file data as its header gives it, but the file ends first
  NoSection,      // in no section's file data
};

// The PE/COFF headers of a module held in memory (a mapped file or any
// buffer). Holds no ownership of the bytes.
class PeImage {
 public:
  // Checks the MZ and PE signatures, the optional header (PE32 or PE32+) and
  // that the headers and the section table lie inside `view`.
  ImageError Parse(ByteView view);

  ByteView View() const { return view_; }
  // The file header's machine: 0x14C for i386, 0x8664 for x86-64.
  std::uint16_t Machine() const { return machine_; }

  // The RVA and size of data directory entry `entry`; 0 when the module has
  // no such entry or leaves it empty.
  std::uint32_t DirectoryRva(unsigned entry) const;
  std::uint32_t DirectorySize(unsigned entry) const;

  // Data directory entry `entry` as the image-help service finds it in a
  // flat file: an address below SizeOfHeaders lies in the headers, which
  // stand at the file's start as they do in memory; any other is translated
  // through the section table, searched from its first section (the
  // service's call takes no section cursor). None when the module has no
  // such entry or no part of the file holds its address.
  ByteView DirectoryEntryToData(unsigned entry) const;

  // The bytes of the view from `rva` to its end, found through the section
  // table; none when no section holds `rva` in file data the file has.
  ByteView RvaToVa(std::uint32_t rva, SectionCursor& cursor) const {
    if (cursor.index < sections_.size()) {
      const Section& s = sections_[cursor.index];
      if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSizeInFile) return At(s, rva);
    }
    return SearchSections(rva, cursor);
  }

  // Why RvaToVa gave none for `rva`, or InFile when it gives bytes.
  RvaPlace Place(std::uint32_t rva) const;
  // Whether `rva` lies in a section of code (executable or holding code),
  // as a function's address does and a variable's does not.
  bool IsExecutable(std::uint32_t rva) const;
  // The same, looking first at the section `cursor` names (its own cursor,
  // not one RvaToVa moves) when no sections overlap: for addresses that
  // mostly fall in one section, as exports' do.
  bool IsExecutable(std::uint32_t rva, SectionCursor& cursor) const {
    if (disjoint_ && cursor.index < sections_.size()) {
      const Section& s = sections_[cursor.index];
      if (rva >= s.virtualAddress && rva - s.virtualAddress < Extent(s)) return Executable(s);
    }
    return SearchExecutable(rva, cursor);
  }

 private:
  struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;        // as the header gives it
    std::uint32_t rawSizeInFile;  // the part the file holds
    std::uint64_t rawPointer;
    std::uint32_t virtualSize;
    std::uint32_t characteristics;
  };
  ByteView At(const Section& s, std::uint32_t rva) const {
    return view_.From(s.rawPointer + (rva - s.virtualAddress));
  }
  ByteView SearchSections(std::uint32_t rva, SectionCursor& cursor) const;
  bool SearchExecutable(std::uint32_t rva, SectionCursor& cursor) const;
  // A section's extent in memory: the larger of its sizes.
  static std::uint32_t Extent(const Section& s) {
    return s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
  }
  static bool Executable(const Section& s) {
    constexpr std::uint32_t kContainsCode = 0x00000020;
    constexpr std::uint32_t kMemExecute = 0x20000000;
    return (s.characteristics & (kContainsCode | kMemExecute)) != 0;
  }

  ByteView view_;
  std::uint16_t machine_ = 0;
  std::uint32_t sizeOfHeaders_ = 0;
  std::vector<Section> sections_;
  bool disjoint_ = false;  // no two sections overlap
  ByteView directories_;   // the data directory entries the header holds
};

// A file mapped read-only into memory. Released by the destructor.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Only a regular file is opened: a FIFO, device or socket is refused
  // before any open that could wait for it.
  ImageError Open(const std::string& path);
  void Close();
  ByteView View() const { return {static_cast<const std::uint8_t*>(address_), size_}; }
  // The system's error code behind the last CannotOpen.
  int SystemError() const { return systemError_; }
  // Whether the file still has the size it was mapped with. Bytes past a
  // new end read as zeros within the last page, with no fault to tell.
  bool StillWhole() const;
  // Whether nothing has written to the file since it was mapped (its
  // modification and change times are those it had): a file rewritten in
  // place shows through the mapping as a mix of old and new bytes. On
  // Windows the open file shares no writing, so it never changes.
  bool Unchanged() const;

  // Tests only: called with the path and the view right after each mapping,
  // so a test can change the file under the mapping. nullptr: none.
  using MappedHook = void (*)(const std::string& path, ByteView view);
  static void SetMappedHookForTesting(MappedHook hook);

 private:
  ImageError Refuse(ImageError error, int code = 0);

  void* address_ = nullptr;
  std::uint64_t size_ = 0;
  int systemError_ = 0;
#ifdef _WIN32
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
  std::int64_t modified_[2] = {};  // seconds and nanoseconds, at the mapping
  std::int64_t changed_[2] = {};
#endif
};

// A module file mapped and its headers checked; the counterpart of one
// reading. The mapping is released by UnMapAndLoad or the destructor,
// whichever comes first.
class LoadedImage {
 public:
  // Maps the file, the path used exactly as given (no extension added),
  // and checks its headers under the fault guard: a file cut short under
  // the mapping meanwhile gives CutShort. On failure nothing stays mapped.
  ImageError MapAndLoad(const std::string& path);
  void UnMapAndLoad();

  ByteView MappedAddress() const { return file_.View(); }
  const PeImage& FileHeader() const { return image_; }
  const MappedFile& File() const { return file_; }

 private:
  MappedFile file_;
  PeImage image_;
};

}  // namespace kestrove::platform
