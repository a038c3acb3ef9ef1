// The fuller reading of a module's exports, for kestrove-names' long and
// JSON listings: each name of the name table with its ordinal and address
// (or forwarder), then the exports no name points to. The window's reader
// (uHelper) reads only the names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ReadReport.h"
#include "platform/ByteView.h"

namespace kestrove {

struct ExportEntry {
  std::uint32_t position = 0;    // in the name table, from 1; 0: no name points to it
  std::uint64_t ordinal = 0;     // Base plus the export's index in the address table
  std::uint32_t address = 0;     // the export's RVA; a forwarder's is its string's
  bool forwarded = false;        // the address lies inside the export directory
  bool code = false;             // the address lies in a section of code: a function
  std::string_view forwarder;    // the forwarder string as stored ("NTDLL.RtlAllocateHeap")
  std::string_view name;         // as stored; empty for an export no name points to
  std::size_t nameReadable = 0;  // bytes readable at name.data() (see CopyShort)
  // For a function of an i386 module, when the sink asks: the bytes of
  // arguments its code takes off the stack as it returns (stdcall), 0 for a
  // plain return; -1 when not asked or not found (see FindArgumentBytes).
  std::int32_t argumentBytes = -1;
  // When the sink asks: the name table holds this name at an earlier
  // position too (a module may name an export once; the loader finds one).
  bool repeatedName = false;
};

// The export directory's own facts. The module's name lies in the mapped
// file, as the entries' strings do; its data() is null when no part of the
// file holds it.
struct ExportDirectoryFacts {
  std::uint32_t base = 0;  // the first ordinal
  std::uint32_t timeDateStamp = 0;
  std::uint16_t majorVersion = 0;
  std::uint16_t minorVersion = 0;
  std::uint32_t numberOfFunctions = 0;
  std::uint32_t numberOfNames = 0;
  std::string_view name;
  // The module's size in bytes, which bounds what its names and tables
  // take: a sink that keeps them can make room once.
  std::uint64_t moduleBytes = 0;
};

// Receives the exports of one reading; the strings lie in the mapped file
// and are valid only during the call. Returning false stops the reading.
// The same rules as INameSink: no throwing, no objects with destructors held
// across a call that may touch the mapped file.
class IExportSink {
 public:
  // Called once the file is known to be a module, before the first export,
  // with the export directory's facts (null when it has no readable one).
  virtual bool Begin(const ExportDirectoryFacts* directory) = 0;
  virtual bool Export(const ExportEntry& entry) = 0;
  // Whether each i386 function's argument bytes are to be found from its
  // code (ExportEntry::argumentBytes), which costs a reading of the code.
  virtual bool WantsArgumentBytes() const { return false; }
  // Whether names the table holds twice are to be marked
  // (ExportEntry::repeatedName).
  virtual bool WantsRepeatedNames() const { return false; }

 protected:
  ~IExportSink() = default;
};

// Reads every export: first the name table's entries in its order, then
// the non-zero entries of the address table that no name points to, by
// ordinal. A damaged table ends the reading with what was read so far;
// report.namesRead counts the exports given to the sink. There is no limit
// on the number of names.
ReadReport ReadExports(const std::string& path, IExportSink& sink);
ReadReport ReadExports(platform::ByteView module, IExportSink& sink);

}  // namespace kestrove
