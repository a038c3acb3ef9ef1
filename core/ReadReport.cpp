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

// A count as text, out of line: every sentence's number shares one copy.
[[gnu::noinline]] std::string Count(std::size_t n) { return std::to_string(n); }

// "<part> <what is wrong with it>", counting from what was read. Built by
// appending, which keeps the code small: the native window links it too.
std::string DescribeFault(ExportPart part, Damage damage, std::size_t read) {
  if (damage == Damage::None) return {};
  const PartWords& words = Words(part);
  std::string text = words.subject;
  if (words.indexed) text.append(Count(read + 1));
  switch (damage) {
    case Damage::None:
      break;
    case Damage::InNoSection:
      text.append(" lies in no section");
      break;
    case Damage::PastEnd:
      text.append(" lies past the end of the file");
      break;
    case Damage::CutShort:
      if (part == ExportPart::Directory) {
        text.append(" is cut short by the end of the file");
      } else {
        text.append(" runs past the end of the file after ")
            .append(Count(read))
            .append(" ")
            .append(words.unit);
      }
      break;
    case Damage::Unterminated:
      text.append(" runs to the end of the file without a terminating NUL");
      break;
    case Damage::OrdinalTooHigh:
      text.append(" has an ordinal past the end of the export address table");
      break;
  }
  return text;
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

std::string DescribeReport(const ReadReport& report) {
  const char* lead = nullptr;
  switch (report.outcome.ending) {
    case Ending::Complete:
    case Ending::NoExportDirectory:
      return {};
    case Ending::NotModule:
      return platform::DescribeImageError(report.imageError, report.systemError);
    case Ending::Damaged:
      return DescribeFault(report.outcome.part, report.outcome.damage, report.namesRead);
    case Ending::FileShrank:
      lead = "File was cut short while it was read, after ";
      break;
    case Ending::FileChanged:
      lead = "File was changed while it was read, after ";
      break;
    case Ending::RangeExceeded:
      return ERangeError().what();
    case Ending::SinkStopped:
      lead = "Reading stopped after ";
      break;
  }
  if (lead == nullptr) return {};
  return std::string(lead).append(Count(report.namesRead)).append(" names");
}

}  // namespace kestrove
