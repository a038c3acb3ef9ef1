// How one reading of a module's export tables ended, and the words for it.
// A damaged table is told as data, which part and what damage, and one rule
// makes the sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/ImageError.h"

namespace kestrove {

// Raised after the 1,048,576th name of a name table that holds more.
class ERangeError : public std::runtime_error {
 public:
  ERangeError() : std::runtime_error("Range check error") {}
};

// How a reading ended.
enum class Ending : std::uint8_t {
  Complete,           // every name of the table was read (possibly none)
  NotModule,          // the file could not be mapped as a module
  NoExportDirectory,  // the module's export directory entry is empty
  Damaged,            // a part of the export data is damaged: see ReadFault
  FileShrank,         // the file was cut short while it was being read
  FileChanged,        // the file was written to while it was being read
  RangeExceeded,      // the table holds more than kMostNames names
  SinkStopped,        // the sink refused a name (it knows why)
};

// The parts of a module's export data. The ordinal table, the address
// table and the forwarders are read by the fuller reading of Exports.h only.
enum class ExportPart : std::uint8_t {
  None,
  Directory,     // the export directory
  NameTable,     // the name pointer table
  Name,          // a name the name pointer table points to
  OrdinalTable,  // the name ordinal table
  AddressTable,  // the export address table
  Forwarder,     // a forwarder string
};

// What is wrong with a part.
enum class Damage : std::uint8_t {
  None,
  InNoSection,     // its address lies in no section
  PastEnd,         // it lies past the end of the file
  CutShort,        // the end of the file cuts it
  Unterminated,    // a string runs to the end of the file without a NUL
  OrdinalTooHigh,  // a name's ordinal lies past the export address table
};

// How a reading ended and, when damaged, where and how. Every way has a
// name of its own below (ReadOutcome::TableCutShort and so on).
struct ReadOutcome {
  Ending ending = Ending::Complete;
  ExportPart part = ExportPart::None;
  Damage damage = Damage::None;

  friend constexpr bool operator==(const ReadOutcome&, const ReadOutcome&) = default;
  static constexpr ReadOutcome Fault(ExportPart part, Damage damage) {
    return {Ending::Damaged, part, damage};
  }

  static const ReadOutcome Complete, NotModule, NoExportDirectory, FileShrank, FileChanged,
      RangeExceeded, SinkStopped;
  static const ReadOutcome DirectoryInNoSection, DirectoryPastEnd, DirectoryCutShort;
  static const ReadOutcome TableInNoSection, TablePastEnd, TableCutShort;
  static const ReadOutcome NamePastEnd, NameUnterminated, OrdinalPastAddressTable;
  static const ReadOutcome OrdinalTableInNoSection, OrdinalTablePastEnd, OrdinalTableCutShort;
  static const ReadOutcome AddressTableInNoSection, AddressTablePastEnd, AddressTableCutShort;
  static const ReadOutcome ForwarderPastEnd, ForwarderUnterminated;
};

inline constexpr ReadOutcome ReadOutcome::Complete{Ending::Complete};
inline constexpr ReadOutcome ReadOutcome::NotModule{Ending::NotModule};
inline constexpr ReadOutcome ReadOutcome::NoExportDirectory{Ending::NoExportDirectory};
inline constexpr ReadOutcome ReadOutcome::FileShrank{Ending::FileShrank};
inline constexpr ReadOutcome ReadOutcome::FileChanged{Ending::FileChanged};
inline constexpr ReadOutcome ReadOutcome::RangeExceeded{Ending::RangeExceeded};
inline constexpr ReadOutcome ReadOutcome::SinkStopped{Ending::SinkStopped};
inline constexpr ReadOutcome ReadOutcome::DirectoryInNoSection =
    Fault(ExportPart::Directory, Damage::InNoSection);
inline constexpr ReadOutcome ReadOutcome::DirectoryPastEnd =
    Fault(ExportPart::Directory, Damage::PastEnd);
inline constexpr ReadOutcome ReadOutcome::DirectoryCutShort =
    Fault(ExportPart::Directory, Damage::CutShort);
inline constexpr ReadOutcome ReadOutcome::TableInNoSection =
    Fault(ExportPart::NameTable, Damage::InNoSection);
inline constexpr ReadOutcome ReadOutcome::TablePastEnd =
    Fault(ExportPart::NameTable, Damage::PastEnd);
inline constexpr ReadOutcome ReadOutcome::TableCutShort =
    Fault(ExportPart::NameTable, Damage::CutShort);
inline constexpr ReadOutcome ReadOutcome::NamePastEnd = Fault(ExportPart::Name, Damage::PastEnd);
inline constexpr ReadOutcome ReadOutcome::NameUnterminated =
    Fault(ExportPart::Name, Damage::Unterminated);
inline constexpr ReadOutcome ReadOutcome::OrdinalPastAddressTable =
    Fault(ExportPart::Name, Damage::OrdinalTooHigh);
inline constexpr ReadOutcome ReadOutcome::OrdinalTableInNoSection =
    Fault(ExportPart::OrdinalTable, Damage::InNoSection);
inline constexpr ReadOutcome ReadOutcome::OrdinalTablePastEnd =
    Fault(ExportPart::OrdinalTable, Damage::PastEnd);
inline constexpr ReadOutcome ReadOutcome::OrdinalTableCutShort =
    Fault(ExportPart::OrdinalTable, Damage::CutShort);
inline constexpr ReadOutcome ReadOutcome::AddressTableInNoSection =
    Fault(ExportPart::AddressTable, Damage::InNoSection);
inline constexpr ReadOutcome ReadOutcome::AddressTablePastEnd =
    Fault(ExportPart::AddressTable, Damage::PastEnd);
inline constexpr ReadOutcome ReadOutcome::AddressTableCutShort =
    Fault(ExportPart::AddressTable, Damage::CutShort);
inline constexpr ReadOutcome ReadOutcome::ForwarderPastEnd =
    Fault(ExportPart::Forwarder, Damage::PastEnd);
inline constexpr ReadOutcome ReadOutcome::ForwarderUnterminated =
    Fault(ExportPart::Forwarder, Damage::Unterminated);

struct ReadReport {
  ReadOutcome outcome;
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
    return outcome.ending != Ending::Complete && outcome.ending != Ending::NoExportDirectory;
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

// The same as data, in words for programs (JSON keys and values that stay
// the same from release to release): "complete", "damaged", "nameTable",
// "cutShort", "noSuchFile" and so on; null for None.
const char* EndingKey(Ending ending);
const char* PartKey(ExportPart part);
const char* DamageKey(Damage damage);
const char* ImageErrorKey(platform::ImageError error);

}  // namespace kestrove
