#include "ReadReport.h"

namespace kestrove {

std::string DescribeDamage(const ReadReport& report) {
  if (report.FellShort()) return DescribeReport(report);
  if (report.namesInNoSection == 0) return {};
  const std::string first = std::to_string(report.firstNameInNoSection);
  if (report.namesInNoSection == 1) return "Name " + first + " lies in no section";
  return std::to_string(report.namesInNoSection) +
         " names lie in no section, the first being name " + first;
}

std::string DescribeReport(const ReadReport& report) {
  const std::string n = std::to_string(report.namesRead);
  switch (report.outcome) {
    case ReadOutcome::Complete:
    case ReadOutcome::NoExportDirectory:
      return {};
    case ReadOutcome::NotModule:
      return platform::DescribeImageError(report.imageError, report.systemError);
    case ReadOutcome::DirectoryInNoSection:
      return "Export directory lies in no section";
    case ReadOutcome::DirectoryPastEnd:
      return "Export directory lies past the end of the file";
    case ReadOutcome::DirectoryCutShort:
      return "Export directory is cut short by the end of the file";
    case ReadOutcome::TableInNoSection:
      return "Name table lies in no section";
    case ReadOutcome::TablePastEnd:
      return "Name table lies past the end of the file";
    case ReadOutcome::TableCutShort:
      return "Name table runs past the end of the file after " + n + " names";
    case ReadOutcome::NamePastEnd:
      return "Name " + std::to_string(report.namesRead + 1) + " lies past the end of the file";
    case ReadOutcome::NameUnterminated:
      return "Name " + std::to_string(report.namesRead + 1) +
             " runs to the end of the file without a terminating NUL";
    case ReadOutcome::OrdinalTableInNoSection:
      return "Name ordinal table lies in no section";
    case ReadOutcome::OrdinalTablePastEnd:
      return "Name ordinal table lies past the end of the file";
    case ReadOutcome::OrdinalTableCutShort:
      return "Name ordinal table runs past the end of the file after " + n + " names";
    case ReadOutcome::AddressTableInNoSection:
      return "Export address table lies in no section";
    case ReadOutcome::AddressTablePastEnd:
      return "Export address table lies past the end of the file";
    case ReadOutcome::AddressTableCutShort:
      return "Export address table runs past the end of the file after " + n + " exports";
    case ReadOutcome::OrdinalPastAddressTable:
      return "Name " + std::to_string(report.namesRead + 1) +
             " has an ordinal past the end of the export address table";
    case ReadOutcome::ForwarderPastEnd:
      return "The forwarder of export " + std::to_string(report.namesRead + 1) +
             " lies past the end of the file";
    case ReadOutcome::ForwarderUnterminated:
      return "The forwarder of export " + std::to_string(report.namesRead + 1) +
             " runs to the end of the file without a terminating NUL";
    case ReadOutcome::FileShrank:
      return "File was cut short while it was read, after " + n + " names";
    case ReadOutcome::FileChanged:
      return "File was changed while it was read, after " + n + " names";
    case ReadOutcome::RangeExceeded:
      return ERangeError().what();
    case ReadOutcome::SinkStopped:
      return "Reading stopped after " + n + " names";
  }
  return {};
}

}  // namespace kestrove
