#include "Exports.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "ModuleReading.h"

namespace kestrove {

namespace {

using platform::ByteView;
using platform::PeImage;
using platform::RvaPlace;
using platform::SectionCursor;

struct Pass {
  IExportSink* sink;
  std::vector<std::uint8_t> named;  // per address table entry: whether a name points to it
};

// Holds no objects with destructors, since a fault abandons it.
void ReadAll(ModuleReading& reading, Pass& pass) {
  ReadReport& report = reading.report;
  const PeImage& image = reading.Image();
  SectionCursor cursor;
  const LocatedDirectory located = LocateExportDirectory(image);
  if (located.outcome != ReadOutcome::Complete) {
    report.outcome = pass.sink->Begin(std::nullopt) ? located.outcome : ReadOutcome::SinkStopped;
    return;
  }
  const platform::ExportDirectory& d = located.directory;
  if (!pass.sink->Begin(d.base)) {
    report.outcome = ReadOutcome::SinkStopped;
    return;
  }
  ReadOutcome& outcome = report.outcome;
  ByteView addresses, names, ordinals;
  if (d.numberOfFunctions != 0) {
    addresses =
        LocateExportData(image, d.addressOfFunctions, cursor, ReadOutcome::AddressTableInNoSection,
                         ReadOutcome::AddressTablePastEnd, outcome);
    if (!addresses) return;
  }
  if (d.numberOfNames != 0) {
    names = LocateExportData(image, d.addressOfNames, cursor, ReadOutcome::TableInNoSection,
                             ReadOutcome::TablePastEnd, outcome);
    if (!names) return;
    ordinals = LocateExportData(image, d.addressOfNameOrdinals, cursor,
                                ReadOutcome::OrdinalTableInNoSection,
                                ReadOutcome::OrdinalTablePastEnd, outcome);
    if (!ordinals) return;
  }
  // Only the entries the file holds can be named; one more marks the end.
  const std::uint64_t inFile = addresses.size / 4;
  try {
    pass.named.assign(
        static_cast<std::size_t>(d.numberOfFunctions < inFile ? d.numberOfFunctions : inFile), 0);
  } catch (const std::bad_alloc&) {
    outcome = ReadOutcome::SinkStopped;
    return;
  }

  const auto give = [&](ExportEntry& entry, std::uint32_t index) {
    entry.ordinal = std::uint64_t{d.base} + index;
    const std::optional<std::uint32_t> address = addresses.U32At(std::uint64_t{index} * 4);
    if (!address) {
      outcome = ReadOutcome::AddressTableCutShort;
      return false;
    }
    entry.address = *address;
    entry.forwarded =
        located.size != 0 && *address >= located.rva && *address - located.rva < located.size;
    std::size_t forwarderReadable = 0;
    if (entry.forwarded && !ExportString(image, *address, cursor, ReadOutcome::ForwarderPastEnd,
                                         ReadOutcome::ForwarderUnterminated, entry.forwarder,
                                         forwarderReadable, outcome)) {
      return false;
    }
    if (!pass.sink->Export(entry)) {
      outcome = ReadOutcome::SinkStopped;
      return false;
    }
    ++report.namesRead;
    // Keeps the sink's stores ahead of the next touch of the mapped file.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
  };

  for (std::uint32_t i = 0; i < d.numberOfNames; ++i) {
    const std::optional<std::uint32_t> nameRva = names.U32At(std::uint64_t{i} * 4);
    if (!nameRva) {
      outcome = ReadOutcome::TableCutShort;
      return;
    }
    const std::optional<std::uint16_t> index = ordinals.U16At(std::uint64_t{i} * 2);
    if (!index) {
      outcome = ReadOutcome::OrdinalTableCutShort;
      return;
    }
    if (*index >= d.numberOfFunctions) {
      outcome = ReadOutcome::OrdinalPastAddressTable;
      return;
    }
    ExportEntry entry;
    entry.position = i + 1;
    if (!ExportString(image, *nameRva, cursor, ReadOutcome::NamePastEnd,
                      ReadOutcome::NameUnterminated, entry.name, entry.nameReadable, outcome)) {
      return;
    }
    if (entry.name.data() == nullptr) report.NameInNoSection(entry.position);
    if (!give(entry, *index)) return;
    pass.named[*index] = 1;  // inside the file, or give() had stopped
  }
  for (std::uint32_t index = 0; index < d.numberOfFunctions; ++index) {
    if (index < pass.named.size() && pass.named[index] != 0) continue;
    const std::optional<std::uint32_t> address = addresses.U32At(std::uint64_t{index} * 4);
    if (address && *address == 0) continue;  // not an export
    ExportEntry entry;
    if (!give(entry, index)) return;
  }
}

}  // namespace

ReadReport ReadExports(const std::string& path, IExportSink& sink) {
  Pass pass{&sink, {}};
  return ReadModuleWith<ReadAll>(path, pass);
}

ReadReport ReadExports(ByteView module, IExportSink& sink) {
  Pass pass{&sink, {}};
  return ReadModuleWith<ReadAll>(module, pass);
}

}  // namespace kestrove
