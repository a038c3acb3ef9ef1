// The export name reader: turns a module file into the ordered list of the
// names in its export name table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/NameList.h"
#include "core/ReadReport.h"
#include "platform/ByteView.h"

namespace kestrove {

// The last index of the name pointer table that a reading takes, and so the
// most names one reading gives.
inline constexpr std::uint32_t kLastNameIndex = 0xFFFFF;
inline constexpr std::uint32_t kMostNames = kLastNameIndex + 1;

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
class NameListSink final : public INameSink {
 public:
  explicit NameListSink(TNameList& names) : names_(names) { names_.Clear(); }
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

// How many entries of the module's export address table are exports (not
// zero), of those the file holds: with no names, its exports by ordinal
// only. 0 when the file is no module or its table cannot be read.
std::uint64_t CountExportAddresses(const std::string& path);

// Clears `Names`, then appends every name of the module's export name table
// as ReadExportNameTable reads it. A file that is not a usable module leaves
// the list empty; a damaged table ends the reading with the names read so
// far. CompleteReading is accepted and changes nothing. Throws ERangeError
// after the 1,048,576th name, with those names kept, and std::bad_alloc when
// memory runs out. Returns how the reading ended, for a caller that says so.
ReadReport ReadExportNames(const std::string& FileName, TNameList& Names, bool CompleteReading);

}  // namespace kestrove
