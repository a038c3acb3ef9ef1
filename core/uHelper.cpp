#include "core/uHelper.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <optional>

#include "core/ModuleReading.h"

namespace kestrove {

// ---------------------------------------------------------------------------
// Reading

namespace {

using platform::ByteView;
using platform::PeImage;
using platform::SectionCursor;

// Where the export name table is, or why it cannot be read.
struct Table {
  ReadOutcome outcome = ReadOutcome::Complete;
  ByteView entries;
  std::uint32_t count = 0;
};

Table LocateNameTable(const PeImage& image, SectionCursor& cursor) {
  Table t;
  const LocatedDirectory located = LocateExportDirectory(image);
  t.outcome = located.outcome;
  if (t.outcome != ReadOutcome::Complete) return t;
  t.count = located.directory.numberOfNames;
  if (t.count == 0) return t;
  t.entries = LocateExportData(image, located.directory.addressOfNames, cursor,
                               ExportPart::NameTable, t.outcome);
  return t;
}

// The names, one by one, in table order. Holds no objects with destructors,
// since a fault abandons it.
void ReadNames(ModuleReading& reading, INameSink& sink) {
  ReadReport& report = reading.report;
  const PeImage& image = reading.Image();
  SectionCursor cursor;
  const Table table = LocateNameTable(image, cursor);
  const std::uint64_t whole = table.entries.size / 4;  // entries wholly in the file
  const std::uint64_t expected = table.outcome != ReadOutcome::Complete
                                     ? 0
                                     : std::min<std::uint64_t>({table.count, whole, kMostNames});
  if (!sink.Begin(static_cast<std::size_t>(expected), image.View().size)) {
    report.outcome = ReadOutcome::SinkStopped;
    return;
  }
  if (table.outcome != ReadOutcome::Complete) {
    report.outcome = table.outcome;
    return;
  }
  PagesBehind behind(reading, table.entries, 4 * std::uint64_t{table.count});
  for (std::uint64_t i = 0; i < table.count; ++i) {
    if (i % PagesBehind::kEvery == PagesBehind::kEvery - 1) behind.Look(4 * i);
    if (i > kLastNameIndex) {
      report.outcome = ReadOutcome::RangeExceeded;
      return;
    }
    const std::optional<std::uint32_t> rva = table.entries.U32At(4 * i);
    if (!rva) {
      report.outcome = ReadOutcome::TableCutShort;
      return;
    }
    const ExportText name = ExportString(image, *rva, cursor);
    if (name.damage != Damage::None) {
      report.outcome = ReadOutcome::Fault(ExportPart::Name, name.damage);
      return;
    }
    if (name.text.data() == nullptr) report.NameInNoSection(static_cast<std::size_t>(i) + 1);
    behind.Name(name.text.data());
    if (!sink.Name(name.text, name.readable)) {
      report.outcome = ReadOutcome::SinkStopped;
      return;
    }
    ++report.namesRead;
    // Keeps the sink's stores ahead of the next touch of the mapped file.
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

// Counts the export address table's non-zero entries. Holds no objects
// with destructors, since a fault abandons it.
void CountAddresses(ModuleReading& reading, std::uint64_t& count) {
  const PeImage& image = reading.Image();
  const LocatedDirectory located = LocateExportDirectory(image);
  if (located.outcome != ReadOutcome::Complete || located.directory.numberOfFunctions == 0) return;
  SectionCursor cursor;
  ReadOutcome outcome = ReadOutcome::Complete;
  const ByteView table = LocateExportData(image, located.directory.addressOfFunctions, cursor,
                                          ExportPart::AddressTable, outcome);
  const std::uint64_t entries =
      std::min<std::uint64_t>(located.directory.numberOfFunctions, table.size / 4);
  for (std::uint64_t i = 0; i < entries; ++i) {
    if (table.U32At(4 * i).value_or(0) != 0) ++count;
  }
}

}  // namespace

std::uint64_t CountExportAddresses(const std::string& path) {
  std::uint64_t count = 0;
  ReadModuleWith<CountAddresses>(path, count);
  return count;
}

bool NameListSink::Begin(std::size_t expectedNames, std::uint64_t moduleBytes) {
  try {
    names_.Reserve(expectedNames, 0);
    expected_ = expectedNames;
    moduleBytes_ = moduleBytes;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool NameListSink::Name(std::string_view name, std::size_t readable) {
  if (!names_.TryAdd(name, readable)) return false;
  // Once a few names are in, make room for all of them at once, from the
  // length of those so far, so the list grows once and not step by step;
  // but never for more than the module holds, which first names longer
  // than the rest would otherwise claim (names sharing their bytes grow the
  // list step by step past that, as they come).
  if (names_.Count() == kSample && expected_ > 2 * kSample) {
    const std::uint64_t perName = names_.ByteCount() / kSample + 1;
    const std::uint64_t estimate =
        std::min(perName * expected_ + expected_ / 8, moduleBytes_ + platform::kCopySlack);
    // The list holds at most 4 GiB of name bytes.
    if (estimate > names_.ByteCount() && estimate <= std::numeric_limits<std::uint32_t>::max()) {
      try {
        names_.Reserve(0, static_cast<std::size_t>(estimate));
      } catch (const std::bad_alloc&) {
        // Growing name by name still works.
      }
    }
  }
  return true;
}

ReadReport ReadExportNameTable(const std::string& path, INameSink& sink) {
  return ReadModuleWith<ReadNames>(path, sink);
}

ReadReport ReadExportNameTable(ByteView module, INameSink& sink) {
  return ReadModuleWith<ReadNames>(module, sink);
}

ReadReport ReadExportNames(const std::string& FileName, TNameList& Names, bool CompleteReading) {
  // A complete reading lists exactly the same names.
  static_cast<void>(CompleteReading);
  NameListSink sink(Names);  // clears the list before the file is touched
  const ReadReport report = ReadExportNameTable(FileName, sink);
  if (report.outcome == ReadOutcome::RangeExceeded) throw ERangeError();
  if (report.outcome == ReadOutcome::SinkStopped) {
    // Out of memory: no part of a list is left to be shown or saved as if it
    // were the module's, and its memory goes back.
    Names = TNameList();
    throw std::bad_alloc();
  }
  return report;
}

}  // namespace kestrove
