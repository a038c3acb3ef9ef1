// The PE/COFF headers of a module held in memory, and the translation of
// the addresses inside it through the section table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteView.h"
#include "platform/ImageError.h"

namespace kestrove::platform {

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

}  // namespace kestrove::platform
