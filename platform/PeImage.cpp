/*
 * Reads a PE/COFF module's headers from a byte view, checking each offset against it: Parse checks
 * MZ, follows the offset at 0x3C to the PE signature, picks PE32 or PE32+ from the optional
 * header's magic, bounds the data directories, and keeps each section's raw size clamped to the
 * bytes present. The lookups then map an RVA to its section and a directory entry to its bytes.
 */
#include "platform/PeImage.h"

#include <cstring>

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

}  // namespace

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

ImageError PeImage::Parse(ByteView view) {
  *this = PeImage();
  if (view.size == 0) return ImageError::Empty;
  // At least 64 bytes puts both the two-byte MZ check and the four-byte read at 0x3C in range.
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
  // A Sub that does not fit leaves nothing to read, so the magic is missing and the file refused.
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
  // With no sections the table may be empty, but its offset must still lie within the file.
  if (tableOffset > view.size) return ImageError::NotModule;

  view_ = view;
  sizeOfHeaders_ = optional.U32At(kSizeOfHeadersOffset).value_or(0);
  directories_ = optional.Sub(rvaCountOffset + 4, directories * kDataDirectorySize);
  sections_.reserve(sections);
  for (std::uint32_t i = 0; i < sections; ++i) {
    const ByteView h = table.Sub(i * kSectionHeaderSize, kSectionHeaderSize);
    // Offsets of the standard section header: virtual size at 8, virtual address at 12, raw size
    // at 16, raw pointer at 20, characteristics at 36.
    Section s{*h.U32At(12), *h.U32At(16), 0, *h.U32At(20), *h.U32At(8), *h.U32At(36)};
    // The check against an RVA is done by subtraction, so a section near
    // the top of the address space cannot wrap round to low addresses.
    if (s.rawPointer < view.size) {
      const std::uint64_t inFile = view.size - s.rawPointer;
      // E.g. a 0x5000-byte file and a section at 0x4800 claiming 0x1000 bytes keeps 0x800.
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
      // Half-open ranges: a section ending at 0x2000 and one starting there do not overlap.
      if (a.virtualAddress < bEnd && b.virtualAddress < aEnd) disjoint_ = false;
    }
  }
  return ImageError::None;
}

ByteView PeImage::SearchSections(std::uint32_t rva, SectionCursor& cursor) const {
  for (std::uint32_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // The first section in table order whose bytes in the file hold the address wins.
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
    // The scan goes on after this, as a later section may still hold the address in the file.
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
    // Tested against Extent, not the file-backed size used by SearchSections.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < Extent(s)) {
      cursor.index = i;
      return Executable(s);
    }
  }
  return false;
}

ByteView PeImage::DirectoryEntryToData(unsigned entry) const {
  const std::uint32_t rva = DirectoryRva(entry);
  // An RVA of 0 stands for an absent directory.
  if (rva == 0) return {};
  // Below SizeOfHeaders the RVA lies in the headers and is read straight from the view at that
  // offset; if it is past the view's end, the sections are searched instead.
  if (rva < sizeOfHeaders_) {
    if (const ByteView inHeaders = view_.From(rva)) return inHeaders;
  }
  SectionCursor fresh;
  return RvaToVa(rva, fresh);
}

std::uint32_t PeImage::DirectoryRva(unsigned entry) const {
  // An entry past the bounded directory count reads as 0, so its data and size come out empty.
  return directories_.U32At(std::uint64_t{entry} * kDataDirectorySize).value_or(0);
}

std::uint32_t PeImage::DirectorySize(unsigned entry) const {
  return directories_.U32At(std::uint64_t{entry} * kDataDirectorySize + 4).value_or(0);
}

}  // namespace kestrove::platform
