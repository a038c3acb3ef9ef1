/*
 * Turns how a reading of the export table ended into the one line an empty list shows. It also
 * reads a file for the list so that this line is ready even when the reading throws. ReadForList
 * maps a range error or running out of memory to its ending before rethrowing. It counts exports
 * by ordinal only after a complete reading that gave no names.
 */
#include "app/common/EmptyList.h"

#include <new>

#include "core/uHelper.h"
#include "platform/ImageError.h"

namespace kestrove::common {

namespace {

// Puts a comma before each digit whose count of following digits is a positive multiple of three.
// For example, 1234567 gives digits of size 7; commas go before i=1 (6 left) and i=4 (3 left),
// giving "1,234,567".
[[gnu::noinline]] std::string Thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

std::string EmptyListText(const ReadReport& report, std::uint64_t byOrdinalOnly) {
  using platform::ImageError;
  std::string text;
  switch (report.outcome.ending) {
    case Ending::Complete:
      // Names were read, so the list has rows and needs no line.
      if (report.namesRead > 0) break;
      text = "No named exports";
      // The ordinal-only count is added only when there is one.
      if (byOrdinalOnly > 0)
        text.append(" (").append(Thousands(byOrdinalOnly)).append(" by ordinal only)");
      break;
    case Ending::NoExportDirectory:
      text = "No export table";
      break;
    case Ending::NotModule:
      // These three image errors mean the file is no module at all. Any other error is a failure
      // to open it, described in full.
      if (report.imageError == ImageError::Empty || report.imageError == ImageError::TooSmall ||
          report.imageError == ImageError::NotModule) {
        text = "Not a PE/COFF module";
      } else {
        text = "Cannot open: ";
        text.append(DescribeReport(report));
      }
      break;
    case Ending::RangeExceeded:
      text = "Not listed: more than ";
      text.append(Thousands(kMostNames)).append(" names");
      break;
    case Ending::SinkStopped:
      text = "Not listed: out of memory";
      break;
    case Ending::Damaged:
      // A damaged table that still yielded names shows them with no line.
      if (report.namesRead > 0) break;
      text = "Damaged export table: ";
      text.append(DescribeReport(report));
      break;
    case Ending::FileShrank:
    case Ending::FileChanged:
      // A file that shrank or changed keeps its partial list silently. Only an empty list shows
      // the report.
      if (report.namesRead == 0) text = DescribeReport(report);
      break;
  }
  return text;
}

void ReadForList(const std::string& path, TNameList& names, bool completeReading,
                 std::string& why) {
  // Cleared first so an earlier reading's line cannot outlive a reading that returns names.
  why.clear();
  ReadReport report;
  try {
    report = ReadExportNames(path, names, completeReading);
  } catch (const ERangeError&) {
    // report keeps its default when ReadExportNames throws, so its outcome is set here. why is
    // filled before the rethrow for the caller's handler.
    report.outcome = ReadOutcome::RangeExceeded;
    why = EmptyListText(report, 0);
    throw;
  } catch (const std::bad_alloc&) {
    report.outcome = ReadOutcome::SinkStopped;
    why = EmptyListText(report, 0);
    throw;
  }
  if (names.Count() > 0) return;
  // A table with no names may still have exports by ordinal: counted only
  // then, so a list of names costs no second reading.
  std::uint64_t byOrdinalOnly = 0;
  // Only a complete reading is counted; any other ending passes 0, so no ordinal count appears.
  if (report.outcome == ReadOutcome::Complete) byOrdinalOnly = CountExportAddresses(path);
  why = EmptyListText(report, byOrdinalOnly);
}

}  // namespace kestrove::common
