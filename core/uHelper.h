// The export name reader: turns a module file into the ordered list of the
// names in its export name table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ImageHelp.h"
#include "Memory.h"

namespace kestrove {

// An unsorted list of 8-bit strings, duplicates allowed. All names live in
// one byte buffer with an end offset per name, so a million names cost
// little more than their bytes. Copies are values of their own but share
// the buffer until one of them changes (clearing drops the share, anything
// else copies the bytes first), so handing the list to a view costs nothing.
class TNameList {
 public:
  TNameList() = default;

  std::size_t Count() const { return s_ ? s_->ends.size() : 0; }
  bool Empty() const { return Count() == 0; }
  std::string_view operator[](std::size_t index) const {
    const Storage& s = *s_;
    const std::uint32_t begin = index == 0 ? 0 : s.ends[index - 1];
    return {s.bytes + begin, s.ends[index] - begin};
  }

  void Clear();
  // Appends a copy of `name`; false (and nothing added) when the list would
  // pass its 4 GiB of name bytes or memory runs out. `readable` says how many
  // bytes may be read at name.data(), which lets short names be copied in
  // whole blocks.
  bool TryAdd(std::string_view name, std::size_t readable = 0);
  void Add(std::string_view name);  // throws std::bad_alloc where TryAdd fails
  void Reserve(std::size_t names, std::size_t bytes);

  // How many bytes the names hold together, without separators.
  std::size_t ByteCount() const { return s_ ? s_->size : 0; }

  friend bool operator==(const TNameList& a, const TNameList& b);

 private:
  using Ends = std::vector<std::uint32_t, platform::BlockAllocator<std::uint32_t>>;
  struct Storage {
    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();
    bool Grow(std::size_t needed);

    char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    Ends ends;
  };

  // The buffer, owned by this list alone; false when memory runs out.
  bool Own();

  std::shared_ptr<Storage> s_;
};

// Raised after the 1,048,576th name of a name table that holds more.
class ERangeError : public std::runtime_error {
 public:
  ERangeError() : std::runtime_error("Range check error") {}
};

// The last index of the name pointer table that a reading takes, and so the
// most names one reading gives.
inline constexpr std::uint32_t kLastNameIndex = 0xFFFFF;
inline constexpr std::uint32_t kMostNames = kLastNameIndex + 1;

// How a reading ended. All but Complete and NoExportDirectory mean the
// module promised names that were not all read.
enum class ReadOutcome {
  Complete,              // every name of the table was read (possibly none)
  NotModule,             // the file could not be mapped as a module
  NoExportDirectory,     // the module's export directory entry is empty
  DirectoryInNoSection,  // the export directory's address lies in no section
  DirectoryPastEnd,      // the export directory lies past the end of the file
  DirectoryCutShort,     // the end of the file cuts the export directory
  TableInNoSection,      // the name pointer table's address lies in no section
  TablePastEnd,          // the name pointer table lies past the end of the file
  TableCutShort,         // the end of the file cuts the name pointer table
  NamePastEnd,           // a name lies past the end of the file
  NameUnterminated,      // a name runs to the end of the file without a NUL
  // Only the fuller reading of Exports.h reads these tables:
  OrdinalTableInNoSection,  // the name ordinal table's address lies in no section
  OrdinalTablePastEnd,      // the name ordinal table lies past the end of the file
  OrdinalTableCutShort,     // the end of the file cuts the name ordinal table
  AddressTableInNoSection,  // the export address table's address lies in no section
  AddressTablePastEnd,      // the export address table lies past the end of the file
  AddressTableCutShort,     // the end of the file cuts the export address table
  OrdinalPastAddressTable,  // a name's ordinal lies past the export address table
  ForwarderPastEnd,         // a forwarder string lies past the end of the file
  ForwarderUnterminated,    // a forwarder runs to the end of the file without a NUL
  FileShrank,               // the file was cut short while it was being read
  FileChanged,              // the file was written to while it was being read
  RangeExceeded,            // the table holds more than kMostNames names
  SinkStopped,              // the sink refused a name (it knows why)
};

struct ReadReport {
  ReadOutcome outcome = ReadOutcome::Complete;
  platform::ImageError imageError = platform::ImageError::None;  // with NotModule
  int systemError = 0;                                           // with NotModule
  std::size_t namesRead = 0;  // names, or exports in the fuller reading
  // Names whose address lies in no section: each is read as the empty
  // string and the reading goes on. How many, and the first one's position
  // in the name table counted from 1.
  std::size_t namesInNoSection = 0;
  std::size_t firstNameInNoSection = 0;

  // Whether the names read are fewer than the module promised.
  bool FellShort() const {
    return outcome != ReadOutcome::Complete && outcome != ReadOutcome::NoExportDirectory;
  }
  void NameInNoSection(std::size_t position) {
    if (namesInNoSection++ == 0) firstNameInNoSection = position;
  }
};

// One sentence on why a reading gave fewer names than the module promised,
// or an empty string for Complete and NoExportDirectory.
std::string DescribeReport(const ReadReport& report);
// What is wrong with the module's export table, in one sentence: why the
// reading fell short, or else which names lie in no section; an empty
// string when nothing is.
std::string DescribeDamage(const ReadReport& report);

// Receives the names of one reading as they are found. A name's bytes may
// lie in the mapped file and are valid only during the call. Returning false
// stops the reading; the sink must not throw, and must hold no objects with
// destructors across a call that may touch the mapped file, which a file cut
// short abandons.
class INameSink {
 public:
  // Called once the file is known to be a module, before the first name,
  // with how many names the table can give at most (0 when none) and the
  // module's size in bytes, which bounds what its distinct names can take.
  virtual bool Begin(std::size_t expectedNames, std::uint64_t moduleBytes) = 0;
  // `readable` bytes may be read from name.data(): at least name.size(),
  // and more when the mapped file goes on, which lets a sink copy short
  // names in whole blocks (platform::CopyShort).
  virtual bool Name(std::string_view name, std::size_t readable) = 0;

 protected:
  ~INameSink() = default;
};

// Collects the names of one reading into a list, which it empties first.
class TNameListSink final : public INameSink {
 public:
  explicit TNameListSink(TNameList& names) : names_(names) { names_.Clear(); }
  bool Begin(std::size_t expectedNames, std::uint64_t moduleBytes) override;
  bool Name(std::string_view name, std::size_t readable) override;

 private:
  static constexpr std::size_t kSample = 64;
  TNameList& names_;
  std::size_t expected_ = 0;
  std::uint64_t moduleBytes_ = 0;
};

// Reads the module file's export name table into `sink` in table order:
// duplicates kept, bytes unchanged, and the empty string for a name whose
// address lies in no section. The file is mapped for the reading alone, and
// every touch of the mapping is guarded against the file being cut short.
ReadReport ReadExportNameTable(const std::string& path, INameSink& sink);
// The same over a module held in memory.
ReadReport ReadExportNameTable(platform::ByteView module, INameSink& sink);

// Clears `Names`, then appends every name of the module's export name table
// as ReadExportNameTable reads it. A file that is not a usable module leaves
// the list empty; a damaged table ends the reading with the names read so
// far. CompleteReading is accepted and changes nothing. Throws ERangeError
// after the 1,048,576th name, with those names kept, and std::bad_alloc when
// memory runs out.
void ReadExportNames(const std::string& FileName, TNameList& Names, bool CompleteReading);

}  // namespace kestrove
