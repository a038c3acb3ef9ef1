/*
 * Builds a small PE image in memory from a PeModule description, for tests that parse exports,
 * plus helpers to write, read and name things. BuildPe first lays out the export section in its
 * own vector, then places it after 0x400 bytes of headers and one 0x200-byte code section, so the
 * export section ends the file. The PeModule's optional fields override computed counts, RVAs,
 * ordinals and terminators, which lets a test build malformed modules. PeLayout records where each
 * header and table landed, so a test can find or change them through Put16, Put32 and Get32.
 */
#include "tests/support/PeWriter.h"

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <stdexcept>

namespace kestrove::testing {

namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kHeadersSize = 0x400;
constexpr std::uint32_t kTextRva = 0x1000;
constexpr std::uint32_t kEdataRva = 0x2000;
constexpr std::uint64_t kLfanew = 0x80;

// An offset as an index into a vector of bytes: a module built here is far
// below 4 GiB, which a 32-bit build can index too.
std::size_t Index(std::uint64_t offset) {
  // Only a 32-bit build can reach this throw; on 64-bit every uint64 fits.
  if (offset > SIZE_MAX) throw std::out_of_range("offset past the address space");
  return static_cast<std::size_t>(offset);
}

// Rounds up to a multiple of alignment and truncates to 32 bits, e.g. 0x2150 with 0x1000 gives
// 0x3000; an aligned value stays as it is.
std::uint32_t AlignUp(std::uint64_t value, std::uint32_t alignment) {
  return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
}

}  // namespace

// Little-endian, low byte first; at() throws out_of_range past the end, so a write never grows the
// image.
void PeBytes::Put16(std::uint64_t offset, std::uint16_t value) {
  bytes.at(Index(offset)) = static_cast<std::uint8_t>(value);
  bytes.at(Index(offset + 1)) = static_cast<std::uint8_t>(value >> 8);
}

void PeBytes::Put32(std::uint64_t offset, std::uint32_t value) {
  for (unsigned i = 0; i < 4; ++i)
    bytes.at(Index(offset + i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t PeBytes::Get32(std::uint64_t offset) const {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(bytes.at(Index(offset + i))) << (8 * i);
  return value;
}

PeBytes BuildPe(const PeModule& m) {
  // With sharedNameCount every entry points at one shared name, so entries can far exceed names.
  const std::size_t entries = m.sharedNameCount ? *m.sharedNameCount : m.names.size();
  // Explicit addresses set the count; otherwise one function per entry, at least one, capped at
  // 0x10000, e.g. 3 names give 3 and 70000 entries give 0x10000.
  const std::size_t functions = m.addresses    ? m.addresses->size()
                                : entries == 0 ? 1
                                               : (entries > 0x10000 ? 0x10000 : entries);
  const char moduleName[] = "test.dll";

  // The export section: directory, address table, ordinal table, module
  // name, then the names and the name pointer table in the chosen order.
  std::vector<std::uint8_t> edata(40 + 4 * functions + 2 * entries + sizeof moduleName, 0);
  const std::uint64_t eat = 40;
  const std::uint64_t ordinals = eat + 4 * functions;
  const std::uint64_t modName = ordinals + 2 * entries;
  std::copy(moduleName, moduleName + sizeof moduleName,
            edata.begin() + static_cast<std::ptrdiff_t>(modName));

  std::vector<std::uint64_t> nameOffsets;
  auto appendNames = [&] {
    // A shared name is written once, and not at all when names is empty.
    const std::size_t distinct = m.sharedNameCount ? (m.names.empty() ? 0 : 1) : m.names.size();
    for (std::size_t i = 0; i < distinct; ++i) {
      nameOffsets.push_back(edata.size());
      edata.insert(edata.end(), m.names[i].begin(), m.names[i].end());
      const bool last = i + 1 == distinct;
      // Only the final name of a section that ends with names can lose its terminator, so it runs
      // into the end of the file.
      if (!(last && m.namesLast && !m.terminateLast)) edata.push_back(0);
    }
  };
  std::uint64_t table = 0;
  auto appendTable = [&] {
    // Rounds up to a multiple of 4, e.g. 61 becomes 64.
    edata.resize((edata.size() + 3) & ~std::size_t{3}, 0);  // linkers align it
    table = edata.size();
    edata.resize(edata.size() + 4 * entries, 0);
  };
  // namesLast puts the pointer table first so the names end the section.
  if (m.namesLast) {
    appendTable();
    appendNames();
  } else {
    appendNames();
    appendTable();
  }
  std::map<std::size_t, std::uint64_t> forwarderOffsets;
  // The map iterates in function-index order; only its last string may be left unterminated, so it
  // too can run into the file's end.
  for (auto it = m.forwarders.begin(); it != m.forwarders.end(); ++it) {
    forwarderOffsets[it->first] = edata.size();
    edata.insert(edata.end(), it->second.begin(), it->second.end());
    if (m.terminateForwarders || std::next(it) != m.forwarders.end()) edata.push_back(0);
  }

  PeBytes pe;
  auto put32 = [&edata](std::uint64_t at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) edata[Index(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(12, static_cast<std::uint32_t>(kEdataRva + modName));
  put32(16, m.base ? *m.base : 1);
  put32(20, static_cast<std::uint32_t>(functions));
  put32(24, m.numberOfNames ? *m.numberOfNames : static_cast<std::uint32_t>(entries));
  put32(28, static_cast<std::uint32_t>(kEdataRva + eat));
  put32(32, m.addressOfNames ? *m.addressOfNames : static_cast<std::uint32_t>(kEdataRva + table));
  put32(36, static_cast<std::uint32_t>(kEdataRva + ordinals));
  // A forwarder replaces the function's address with an RVA inside the export section itself.
  for (std::size_t f = 0; f < functions; ++f) {
    std::uint32_t address = m.addresses ? (*m.addresses)[f] : kTextRva;
    if (auto it = forwarderOffsets.find(f); it != forwarderOffsets.end()) {
      address = static_cast<std::uint32_t>(kEdataRva + it->second);
    }
    put32(eat + 4 * f, address);
  }
  for (std::size_t i = 0; i < entries; ++i) {
    // A default ordinal is the entry's index, or 0 once the index passes the function count, so it
    // stays inside the address table.
    const auto ordinal = m.ordinals && i < m.ordinals->size()
                             ? (*m.ordinals)[i]
                             : static_cast<std::uint16_t>(i < functions ? i : 0);
    edata[Index(ordinals + 2 * i)] = static_cast<std::uint8_t>(ordinal);
    edata[Index(ordinals + 2 * i + 1)] = static_cast<std::uint8_t>(ordinal >> 8);
    std::uint32_t rva = 0;
    // Without names the pointer stays 0 unless nameRva sets it.
    if (!nameOffsets.empty()) {
      rva = static_cast<std::uint32_t>(kEdataRva + nameOffsets[m.sharedNameCount ? 0 : i]);
    }
    if (auto it = m.nameRva.find(i); it != m.nameRva.end()) rva = it->second;
    put32(table + 4 * i, rva);
  }

  // Headers, a one-byte code section and the export section, which ends the
  // file with no padding so that a table or a name can run into its end.
  const std::uint32_t textOffset = kHeadersSize;
  // 0x400 + 0x200 gives the export section file offset 0x600.
  const std::uint32_t edataOffset = textOffset + kFileAlignment;
  pe.bytes.assign(edataOffset, 0);
  pe.bytes.insert(pe.bytes.end(), edata.begin(), edata.end());
  // Checked after the export section is appended; pe.bytes is always large enough for a code block
  // of up to 0x200 bytes.
  if (m.code.size() > kFileAlignment) throw std::invalid_argument("code larger than its section");
  std::copy(m.code.begin(), m.code.end(), pe.bytes.data() + textOffset);

  // The export entry sits 4 bytes after the directory count (112 after 108, 96 after 92), so a
  // test can corrupt the count through l.exportEntry alone.
  const std::uint64_t optSize = m.pe32plus ? 240 : 224;
  PeLayout& l = pe.layout;
  l.ntHeaders = kLfanew;
  l.optionalHeader = kLfanew + 24;
  l.sectionTable = l.optionalHeader + optSize;
  l.exportEntry = l.optionalHeader + (m.pe32plus ? 112 : 96);
  l.edataRva = kEdataRva;
  l.edataOffset = edataOffset;
  l.exportDirectory = edataOffset;
  l.nameTable = edataOffset + table;
  l.addressTable = edataOffset + eat;
  l.ordinalTable = edataOffset + ordinals;

  pe.bytes[0] = 'M';
  pe.bytes[1] = 'Z';
  pe.Put32(0x3C, static_cast<std::uint32_t>(kLfanew));
  pe.Put32(kLfanew, 0x00004550);  // "PE\0\0"
  const std::uint64_t fh = kLfanew + 4;
  pe.Put16(fh, m.pe32plus ? 0x8664 : 0x014C);
  pe.Put16(fh + 2, 2);
  pe.Put16(fh + 16, static_cast<std::uint16_t>(optSize));
  pe.Put16(fh + 18, m.pe32plus ? 0x2022 : 0x2102);

  const std::uint64_t oh = l.optionalHeader;
  // Covers the export section rounded to a page, e.g. 0x150 bytes of it give 0x3000.
  const std::uint32_t imageSize = AlignUp(kEdataRva + edata.size(), kSectionAlignment);
  pe.Put16(oh, m.pe32plus ? 0x20B : 0x10B);
  pe.Put32(oh + 4, kFileAlignment);  // SizeOfCode
  pe.Put32(oh + 16, kTextRva);       // AddressOfEntryPoint
  pe.Put32(oh + 20, kTextRva);       // BaseOfCode
  if (m.pe32plus) {
    pe.Put32(oh + 24, 0x80000000);  // ImageBase, low half
    pe.Put32(oh + 28, 0x1);
  } else {
    pe.Put32(oh + 28, 0x10000000);  // ImageBase
  }
  pe.Put32(oh + 32, kSectionAlignment);
  pe.Put32(oh + 36, kFileAlignment);
  pe.Put16(oh + 40, 4);  // MajorOperatingSystemVersion
  pe.Put16(oh + 48, 4);  // MajorSubsystemVersion
  pe.Put32(oh + 56, imageSize);
  pe.Put32(oh + 60, kHeadersSize);
  pe.Put16(oh + 68, 3);  // console subsystem
  const std::uint64_t rvaCount = oh + (m.pe32plus ? 108 : 92);
  pe.Put32(rvaCount, 16);
  // Without exportDirectory the directory entry stays zero while the section is still present.
  if (m.exportDirectory) {
    pe.Put32(l.exportEntry, kEdataRva);
    pe.Put32(l.exportEntry + 4, static_cast<std::uint32_t>(edata.size()));
  }

  auto section = [&](unsigned index, const char* name, std::uint32_t rva, std::uint32_t virtualSize,
                     std::uint32_t rawSize, std::uint32_t rawPointer, std::uint32_t flags) {
    // Each section header takes 40 bytes; a name of 8 characters fills its field with no
    // terminator.
    const std::uint64_t s = l.sectionTable + 40 * index;
    for (unsigned i = 0; name[i] != '\0' && i < 8; ++i)
      pe.bytes[Index(s + i)] = static_cast<std::uint8_t>(name[i]);
    pe.Put32(s + 8, virtualSize);
    pe.Put32(s + 12, rva);
    pe.Put32(s + 16, rawSize);
    pe.Put32(s + 20, rawPointer);
    pe.Put32(s + 36, flags);
  };
  // The code section holds one byte of virtual size but a full 0x200 bytes on disk.
  section(0, ".text", kTextRva, 1, kFileAlignment, textOffset, 0x60000020);
  section(1, ".edata", kEdataRva, static_cast<std::uint32_t>(edata.size()),
          static_cast<std::uint32_t>(edata.size()), edataOffset, 0x40000040);
  return pe;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create " + path);
  // An empty vector skips fwrite; fclose is still checked so a failed flush is reported.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

void WriteBytes(const std::string& path, std::string_view text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  // A file that cannot be opened gives an empty string, like an empty file.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

std::vector<std::string> BenchmarkNames(std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  char buffer[64];
  for (std::size_t i = 0; i < count; ++i) {
    // Seven zero-padded digits keep string order equal to index order for counts up to ten
    // million.
    std::snprintf(buffer, sizeof buffer, "Kestrove_ExportedName_%07zu", i);
    names.emplace_back(buffer);
  }
  return names;
}

}  // namespace kestrove::testing
