#include "app/common/EmptyList.h"

#include <new>

#include "core/Exports.h"
#include "core/uHelper.h"
#include "platform/ImageHelp.h"

namespace kestrove::rules {

namespace {

// Counts the exports no name points to.
class TOrdinalOnlyCount final : public IExportSink {
 public:
  bool Begin(const ExportDirectoryFacts*) override { return true; }
  bool Export(const ExportEntry& entry) override {
    if (entry.position == 0) ++count;
    return true;
  }
  std::uint64_t count = 0;
};

std::string Thousands(std::uint64_t n) {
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
  switch (report.outcome.ending) {
    case Ending::Complete:
      if (report.namesRead > 0) return {};
      if (byOrdinalOnly == 0) return "No named exports";
      return "No named exports (" + Thousands(byOrdinalOnly) + " by ordinal only)";
    case Ending::NoExportDirectory:
      return "No export table";
    case Ending::NotModule:
      switch (report.imageError) {
        case ImageError::Empty:
        case ImageError::TooSmall:
        case ImageError::NotModule:
          return "Not a PE/COFF module";
        default:
          return "Cannot open: " + DescribeReport(report);
      }
    case Ending::RangeExceeded:
      return "Not listed: more than " + Thousands(kMostNames) + " names";
    case Ending::SinkStopped:
      return "Not listed: out of memory";
    case Ending::Damaged:
      if (report.namesRead > 0) return {};
      return "Damaged export table: " + DescribeReport(report);
    case Ending::FileShrank:
    case Ending::FileChanged:
      if (report.namesRead > 0) return {};
      return DescribeReport(report);
  }
  return {};
}

void ReadForList(const std::string& path, TNameList& names, bool completeReading,
                 std::string& why) {
  why.clear();
  ReadReport report;
  try {
    report = ReadExportNames(path, names, completeReading);
  } catch (const ERangeError&) {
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
  if (report.outcome == ReadOutcome::Complete) {
    TOrdinalOnlyCount count;
    ReadExports(path, count);
    byOrdinalOnly = count.count;
  }
  why = EmptyListText(report, byOrdinalOnly);
}

}  // namespace kestrove::rules
