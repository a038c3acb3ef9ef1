#include "core/ReadReport.h"

#include <iterator>

namespace kestrove {

namespace {

// How a sentence names a part: by its name, or by the index of the name or
// export being read; and what its entries are counted as.
struct PartWords {
  const char* subject;
  bool indexed;      // the subject is followed by the entry's position
  const char* unit;  // a table's entries
};

// By ExportPart, in its order.
constexpr PartWords kPartWords[] = {
    {"Export directory", false, ""},             // None
    {"Export directory", false, ""},             // Directory
    {"Name table", false, "names"},              // NameTable
    {"Name ", true, ""},                         // Name
    {"Name ordinal table", false, "names"},      // OrdinalTable
    {"Export address table", false, "exports"},  // AddressTable
    {"The forwarder of export ", true, ""},      // Forwarder
};

const PartWords& Words(ExportPart part) {
  const auto index = static_cast<std::size_t>(part);
  return index < std::size(kPartWords) ? kPartWords[index] : kPartWords[0];
}

// "<part> <what is wrong with it>", counting from what was read.
std::string DescribeFault(ExportPart part, Damage damage, std::size_t read) {
  const PartWords& words = Words(part);
  std::string text = words.subject;
  if (words.indexed) text += std::to_string(read + 1);
  switch (damage) {
    case Damage::None:
      return {};
    case Damage::InNoSection:
      return text + " lies in no section";
    case Damage::PastEnd:
      return text + " lies past the end of the file";
    case Damage::CutShort:
      if (part == ExportPart::Directory) return text + " is cut short by the end of the file";
      return text + " runs past the end of the file after " + std::to_string(read) + " " +
             words.unit;
    case Damage::Unterminated:
      return text + " runs to the end of the file without a terminating NUL";
    case Damage::OrdinalTooHigh:
      return text + " has an ordinal past the end of the export address table";
  }
  return {};
}

}  // namespace

const char* EndingKey(Ending ending) {
  switch (ending) {
    case Ending::Complete:
      return "complete";
    case Ending::NotModule:
      return "notModule";
    case Ending::NoExportDirectory:
      return "noExportDirectory";
    case Ending::Damaged:
      return "damaged";
    case Ending::FileShrank:
      return "fileShrank";
    case Ending::FileChanged:
      return "fileChanged";
    case Ending::RangeExceeded:
      return "rangeExceeded";
    case Ending::SinkStopped:
      return "stopped";
  }
  return nullptr;
}

const char* PartKey(ExportPart part) {
  switch (part) {
    case ExportPart::None:
      return nullptr;
    case ExportPart::Directory:
      return "directory";
    case ExportPart::NameTable:
      return "nameTable";
    case ExportPart::Name:
      return "name";
    case ExportPart::OrdinalTable:
      return "ordinalTable";
    case ExportPart::AddressTable:
      return "addressTable";
    case ExportPart::Forwarder:
      return "forwarder";
  }
  return nullptr;
}

const char* DamageKey(Damage damage) {
  switch (damage) {
    case Damage::None:
      return nullptr;
    case Damage::InNoSection:
      return "inNoSection";
    case Damage::PastEnd:
      return "pastEnd";
    case Damage::CutShort:
      return "cutShort";
    case Damage::Unterminated:
      return "unterminated";
    case Damage::OrdinalTooHigh:
      return "ordinalTooHigh";
  }
  return nullptr;
}

const char* ImageErrorKey(platform::ImageError error) {
  using platform::ImageError;
  switch (error) {
    case ImageError::None:
      return nullptr;
    case ImageError::NoSuchFile:
      return "noSuchFile";
    case ImageError::CannotOpen:
      return "cannotOpen";
    case ImageError::NotRegularFile:
      return "notRegularFile";
    case ImageError::Empty:
      return "empty";
    case ImageError::TooSmall:
      return "tooSmall";
    case ImageError::NotModule:
      return "notModule";
    case ImageError::TooLarge:
      return "tooLarge";
    case ImageError::CutShort:
      return "cutShort";
  }
  return nullptr;
}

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
  switch (report.outcome.ending) {
    case Ending::Complete:
    case Ending::NoExportDirectory:
      return {};
    case Ending::NotModule:
      return platform::DescribeImageError(report.imageError, report.systemError);
    case Ending::Damaged:
      return DescribeFault(report.outcome.part, report.outcome.damage, report.namesRead);
    case Ending::FileShrank:
      return "File was cut short while it was read, after " + n + " names";
    case Ending::FileChanged:
      return "File was changed while it was read, after " + n + " names";
    case Ending::RangeExceeded:
      return ERangeError().what();
    case Ending::SinkStopped:
      return "Reading stopped after " + n + " names";
  }
  return {};
}

}  // namespace kestrove
