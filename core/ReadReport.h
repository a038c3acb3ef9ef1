// How one reading of a module's export tables ended, and the words for it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "ImageHelp.h"

namespace kestrove {

// Raised after the 1,048,576th name of a name table that holds more.
class ERangeError : public std::runtime_error {
 public:
  ERangeError() : std::runtime_error("Range check error") {}
};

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

}  // namespace kestrove
