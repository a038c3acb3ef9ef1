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

namespace {

// The keys by the enums' values, in their order.
constexpr const char* kEndingKeys[] = {"complete",   "notModule",   "noExportDirectory", "damaged",
                                       "fileShrank", "fileChanged", "rangeExceeded",     "stopped"};
constexpr const char* kPartKeys[] = {nullptr,        "directory",    "nameTable", "name",
                                     "ordinalTable", "addressTable", "forwarder"};
constexpr const char* kDamageKeys[] = {nullptr,    "inNoSection",  "pastEnd",
                                       "cutShort", "unterminated", "ordinalTooHigh"};
constexpr const char* kImageErrorKeys[] = {nullptr,          "noSuchFile", "cannotOpen",
                                           "notRegularFile", "empty",      "tooSmall",
                                           "notModule",      "tooLarge",   "cutShort"};

template <typename Enum, std::size_t N>
const char* KeyOf(const char* const (&keys)[N], Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? keys[index] : nullptr;
}

}  // namespace

const char* EndingKey(Ending ending) { return KeyOf(kEndingKeys, ending); }
const char* PartKey(ExportPart part) { return KeyOf(kPartKeys, part); }
const char* DamageKey(Damage damage) { return KeyOf(kDamageKeys, damage); }
const char* ImageErrorKey(platform::ImageError error) { return KeyOf(kImageErrorKeys, error); }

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
