// Builds small PE/COFF modules in memory for tests, fuzz seeds and
// benchmarks: PE32 or PE32+, any list of export names, and the damaged
// forms a reader must survive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove::testing {

struct PeModule {
  bool pe32plus = false;
  std::vector<std::string> names;  // the bytes of each name, in table order
  bool exportDirectory = true;     // false: data directory entry 0 is empty

  // Entry i of the name pointer table holds this RVA instead of its name's.
  std::map<std::size_t, std::uint32_t> nameRva;
  // When set, the table has this many entries, all pointing at names[0].
  std::optional<std::uint32_t> sharedNameCount;
  // NumberOfNames as written, when it should not match the table.
  std::optional<std::uint32_t> numberOfNames;
  // AddressOfNames as written, when it should not point at the table.
  std::optional<std::uint32_t> addressOfNames;

  // The ordinal base (1 when unset).
  std::optional<std::uint32_t> base;
  // The export address table as written (RVAs); by default one entry per
  // name, each the code section's start.
  std::optional<std::vector<std::uint32_t>> addresses;
  // The name ordinal table as written; by default 0, 1, 2...
  std::optional<std::vector<std::uint16_t>> ordinals;
  // Forwarders: address table entry -> forwarder string, stored at the end
  // of the export data (inside the export directory's range). With
  // `terminateForwarders` false the last one has no NUL and ends the file.
  std::map<std::size_t, std::string> forwarders;
  bool terminateForwarders = true;

  // Layout of the export data: the name pointer table ends the file
  // (default), or the names do; with `terminateLast` false the last name
  // then has no NUL and the file ends inside it.
  bool namesLast = false;
  bool terminateLast = true;

  // The code section's bytes, from its start at RVA 0x1000 (at most 512;
  // by default a lone "ret").
  std::vector<std::uint8_t> code = {0xC3};
};

// Where the parts of a built module lie, for tests that damage it further.
struct PeLayout {
  std::uint64_t ntHeaders = 0;  // "PE\0\0"
  std::uint64_t optionalHeader = 0;
  std::uint64_t sectionTable = 0;
  std::uint64_t exportEntry = 0;      // data directory entry 0 (RVA, size)
  std::uint64_t exportDirectory = 0;  // file offset of the 40-byte directory
  std::uint64_t nameTable = 0;        // file offset of the name pointer table
  std::uint64_t addressTable = 0;     // file offset of the export address table
  std::uint64_t ordinalTable = 0;     // file offset of the name ordinal table
  std::uint32_t edataRva = 0;         // RVA of the export section
  std::uint64_t edataOffset = 0;      // file offset of the export section
};

struct PeBytes {
  std::vector<std::uint8_t> bytes;
  PeLayout layout;

  void Put16(std::uint64_t offset, std::uint16_t value);
  void Put32(std::uint64_t offset, std::uint32_t value);
  std::uint32_t Get32(std::uint64_t offset) const;
};

PeBytes BuildPe(const PeModule& module);

// Writes `bytes` to `path`, replacing it; throws std::runtime_error on
// failure. The tests' one way of writing a file.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteBytes(const std::string& path, std::string_view text);
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// `count` distinct names of about 27 bytes, in ascending byte order.
std::vector<std::string> BenchmarkNames(std::size_t count);

}  // namespace kestrove::testing
