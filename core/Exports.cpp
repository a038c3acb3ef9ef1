#include "core/Exports.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "core/ModuleReading.h"

namespace kestrove {

namespace {

using platform::ByteView;
using platform::PeImage;
using platform::SectionCursor;

struct Pass {
  IExportSink* sink;
  std::vector<std::uint8_t> named;  // per address table entry: whether a name points to it
};

// One reading's place: what it reads and where it has got to. Plain data,
// since a fault abandons the reading.
struct Reader {
  const PeImage& image;
  ReadReport& report;
  Pass& pass;
  LocatedDirectory located;
  SectionCursor cursor;
  ByteView addresses, names, ordinals;

  const platform::ExportDirectory& Directory() const { return located.directory; }
  bool Stop(ReadOutcome why) {
    report.outcome = why;
    return false;
  }
};

// The address table, and the name and name ordinal tables when there are
// names; false when one cannot be read.
bool LocateTables(Reader& r) {
  const platform::ExportDirectory& d = r.Directory();
  ReadOutcome& outcome = r.report.outcome;
  if (d.numberOfFunctions != 0) {
    r.addresses = LocateExportData(r.image, d.addressOfFunctions, r.cursor,
                                   ExportPart::AddressTable, outcome);
    if (!r.addresses) return false;
  }
  if (d.numberOfNames != 0) {
    r.names = LocateExportData(r.image, d.addressOfNames, r.cursor, ExportPart::NameTable, outcome);
    if (!r.names) return false;
    r.ordinals = LocateExportData(r.image, d.addressOfNameOrdinals, r.cursor,
                                  ExportPart::OrdinalTable, outcome);
    if (!r.ordinals) return false;
  }
  // Only the entries the file holds can be named; one more marks the end.
  const std::uint64_t inFile = r.addresses.size / 4;
  try {
    r.pass.named.assign(
        static_cast<std::size_t>(std::min<std::uint64_t>(d.numberOfFunctions, inFile)), 0);
  } catch (const std::bad_alloc&) {
    return r.Stop(ReadOutcome::SinkStopped);
  }
  return true;
}

// Completes `entry` from the address table's entry `index` (its ordinal,
// address, forwarder) and gives it to the sink.
bool GiveExport(Reader& r, ExportEntry& entry, std::uint32_t index) {
  entry.ordinal = std::uint64_t{r.Directory().base} + index;
  const std::optional<std::uint32_t> address = r.addresses.U32At(std::uint64_t{index} * 4);
  if (!address) return r.Stop(ReadOutcome::AddressTableCutShort);
  entry.address = *address;
  const LocatedDirectory& located = r.located;
  entry.forwarded =
      located.size != 0 && *address >= located.rva && *address - located.rva < located.size;
  entry.code = !entry.forwarded && r.image.IsExecutable(*address);
  if (entry.forwarded) {
    const ExportText forwarder = ExportString(r.image, *address, r.cursor);
    if (forwarder.damage != Damage::None) {
      return r.Stop(ReadOutcome::Fault(ExportPart::Forwarder, forwarder.damage));
    }
    entry.forwarder = forwarder.text;
  }
  if (!r.pass.sink->Export(entry)) return r.Stop(ReadOutcome::SinkStopped);
  ++r.report.namesRead;
  // Keeps the sink's stores ahead of the next touch of the mapped file.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

// The name table's entries, in its order, each with the export its
// ordinal names.
bool ReadNamedExports(Reader& r) {
  const platform::ExportDirectory& d = r.Directory();
  for (std::uint32_t i = 0; i < d.numberOfNames; ++i) {
    const std::optional<std::uint32_t> nameRva = r.names.U32At(std::uint64_t{i} * 4);
    if (!nameRva) return r.Stop(ReadOutcome::TableCutShort);
    const std::optional<std::uint16_t> index = r.ordinals.U16At(std::uint64_t{i} * 2);
    if (!index) return r.Stop(ReadOutcome::OrdinalTableCutShort);
    if (*index >= d.numberOfFunctions) return r.Stop(ReadOutcome::OrdinalPastAddressTable);
    ExportEntry entry;
    entry.position = i + 1;
    const ExportText name = ExportString(r.image, *nameRva, r.cursor);
    if (name.damage != Damage::None) {
      return r.Stop(ReadOutcome::Fault(ExportPart::Name, name.damage));
    }
    entry.name = name.text;
    entry.nameReadable = name.readable;
    if (entry.name.data() == nullptr) r.report.NameInNoSection(entry.position);
    if (!GiveExport(r, entry, *index)) return false;
    r.pass.named[*index] = 1;  // inside the file, or GiveExport had stopped
  }
  return true;
}

// The address table's non-zero entries no name points to, by ordinal.
void ReadUnnamedExports(Reader& r) {
  const std::vector<std::uint8_t>& named = r.pass.named;
  for (std::uint32_t index = 0; index < r.Directory().numberOfFunctions; ++index) {
    if (index < named.size() && named[index] != 0) continue;
    const std::optional<std::uint32_t> address = r.addresses.U32At(std::uint64_t{index} * 4);
    if (address && *address == 0) continue;  // not an export
    ExportEntry entry;
    if (!GiveExport(r, entry, index)) return;
  }
}

// Holds no objects with destructors, since a fault abandons it.
void ReadAll(ModuleReading& reading, Pass& pass) {
  Reader r{reading.Image(),
           reading.report,
           pass,
           LocateExportDirectory(reading.Image()),
           {},
           {},
           {},
           {}};
  if (r.located.outcome != ReadOutcome::Complete) {
    r.report.outcome = pass.sink->Begin(nullptr) ? r.located.outcome : ReadOutcome::SinkStopped;
    return;
  }
  const platform::ExportDirectory& d = r.Directory();
  ExportDirectoryFacts facts{
      d.base, d.timeDateStamp, d.majorVersion, d.minorVersion, d.numberOfFunctions, d.numberOfNames,
      {}};
  // A name the file cuts short is no name; the tables are read all the same.
  if (const ExportText name = ExportString(r.image, d.name, r.cursor);
      name.damage == Damage::None) {
    facts.name = name.text;
  }
  if (!pass.sink->Begin(&facts)) {
    r.report.outcome = ReadOutcome::SinkStopped;
    return;
  }
  if (LocateTables(r) && ReadNamedExports(r)) ReadUnnamedExports(r);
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
