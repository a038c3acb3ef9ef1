#include "core/Exports.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ArgumentBytes.h"
#include "core/ByteOrder.h"
#include "core/ModuleReading.h"

namespace kestrove {

namespace {

using platform::ByteView;
using platform::PeImage;
using platform::SectionCursor;

struct Pass {
  IExportSink* sink;
  std::vector<std::uint8_t> named;  // per address table entry: whether a name points to it
  // The argument bytes found per function address, since many names may
  // share one function; and the bytes of code still to be decoded for the
  // module, a few times its size, so that no module makes the reading of
  // its code take longer than reading it whole a few times over.
  std::unordered_map<std::uint32_t, std::int32_t> argumentBytes;
  std::uint64_t codeBudget = 0;
  std::uint32_t lastAddress = 0;  // 0 is no function's
  std::int32_t lastArgumentBytes = -1;
  // The names read after the name table was first seen out of order, as
  // copies (so that no container is left half-changed by a fault).
  std::unordered_set<std::string> namesOutOfOrder;
};

// One reading's place: what it reads and where it has got to. Plain data,
// since a fault abandons the reading.
struct Reader {
  const PeImage& image;
  ReadReport& report;
  Pass& pass;
  LocatedDirectory located;
  SectionCursor cursor;
  SectionCursor codeCursor;  // where the last export's address was
  ByteView addresses, names, ordinals;
  bool findArgumentBytes = false;  // the sink asks, and the module is i386
  bool markRepeats = false;        // the sink asks for repeated names
  // The name table's entries before `sortedNames` are in byte order: the
  // previous name, and where the order first broke (or the table's count).
  std::string_view previousName{};
  std::uint32_t sortedNames = 0;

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

// The argument bytes of the function at `address`, found once per address.
std::int32_t ArgumentBytesOf(Reader& r, std::uint32_t address) {
  Pass& pass = r.pass;
  if (address == pass.lastAddress) return pass.lastArgumentBytes;  // names of one function in a row
  std::unordered_map<std::uint32_t, std::int32_t>& known = pass.argumentBytes;
  const auto found = known.find(address);
  const std::int32_t bytes = found != known.end()
                                 ? found->second
                                 : FindArgumentBytes(r.image, address, r.cursor, pass.codeBudget);
  pass.lastAddress = address;
  pass.lastArgumentBytes = bytes;
  if (found != known.end()) return bytes;
  try {
    known.emplace(address, bytes);
  } catch (const std::bad_alloc&) {
    // found again next time: no harm
  }
  return bytes;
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
  entry.code = !entry.forwarded && r.image.IsExecutable(*address, r.codeCursor);
  if (entry.forwarded) {
    const ExportText forwarder = ExportString(r.image, *address, r.cursor);
    if (forwarder.damage != Damage::None) {
      return r.Stop(ReadOutcome::Fault(ExportPart::Forwarder, forwarder.damage));
    }
    entry.forwarder = forwarder.text;
  }
  if (entry.code && r.findArgumentBytes) entry.argumentBytes = ArgumentBytesOf(r, *address);
  if (!r.pass.sink->Export(entry)) return r.Stop(ReadOutcome::SinkStopped);
  ++r.report.namesRead;
  // Keeps the sink's stores ahead of the next touch of the mapped file.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

// Whether `a` comes after `b` in byte order.
bool After(std::string_view a, std::string_view b) { return CompareBytes(a, b) > 0; }

// Whether the name at table entry `i` was at an earlier entry too. A table
// in byte order (as the loader's search needs) holds a repeat right after
// the first; past the first name out of order, a name is looked for by
// binary search among the ordered entries before it, and among those read
// since. No list of the names is kept while the table is in order.
bool Repeated(Reader& r, std::uint32_t i, std::string_view name) {
  if (name.empty()) {  // no name: nothing to repeat
    if (r.sortedNames == i) r.sortedNames = i + 1;
    return false;
  }
  if (r.sortedNames == i) {
    if (i == 0 || After(name, r.previousName)) {
      r.previousName = name;
      r.sortedNames = i + 1;
      return false;
    }
    if (name == r.previousName) {
      r.sortedNames = i + 1;  // still in order: the repeat is where the next looks
      return true;
    }
  }
  std::uint32_t low = 0, high = r.sortedNames;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const std::optional<std::uint32_t> rva = r.names.U32At(std::uint64_t{middle} * 4);
    if (!rva) return false;
    const std::string_view there = ExportString(r.image, *rva, r.cursor).text;
    if (there == name) return true;
    if (there < name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  try {
    return !r.pass.namesOutOfOrder.insert(std::string(name)).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The name table's entries, in its order, each with the export its
// ordinal names.
bool ReadNamedExports(Reader& r, ModuleReading& reading) {
  const platform::ExportDirectory& d = r.Directory();
  // The ordinal and address tables are looked up anywhere, all along.
  PagesBehind behind(reading, r.names, 4 * std::uint64_t{d.numberOfNames});
  behind.Keep(r.ordinals, 2 * std::uint64_t{d.numberOfNames});
  behind.Keep(r.addresses, 4 * std::uint64_t{d.numberOfFunctions});
  for (std::uint32_t i = 0; i < d.numberOfNames; ++i) {
    if (i % PagesBehind::kEvery == PagesBehind::kEvery - 1) behind.Look(4 * std::uint64_t{i});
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
    behind.Name(name.text.data());
    if (r.markRepeats) entry.repeatedName = Repeated(r, i, entry.name);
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
           {},
           {}};
  if (r.located.outcome != ReadOutcome::Complete) {
    r.report.outcome = pass.sink->Begin(nullptr) ? r.located.outcome : ReadOutcome::SinkStopped;
    return;
  }
  const platform::ExportDirectory& d = r.Directory();
  ExportDirectoryFacts facts{d.base,
                             d.timeDateStamp,
                             d.majorVersion,
                             d.minorVersion,
                             d.numberOfFunctions,
                             d.numberOfNames,
                             {},
                             r.image.View().size};
  // A name the file cuts short is no name; the tables are read all the same.
  if (const ExportText name = ExportString(r.image, d.name, r.cursor);
      name.damage == Damage::None) {
    facts.name = name.text;
  }
  if (!pass.sink->Begin(&facts)) {
    r.report.outcome = ReadOutcome::SinkStopped;
    return;
  }
  constexpr std::uint16_t kMachineI386 = 0x14C;
  r.findArgumentBytes = pass.sink->WantsArgumentBytes() && r.image.Machine() == kMachineI386;
  r.markRepeats = pass.sink->WantsRepeatedNames();
  pass.codeBudget = 4 * r.image.View().size + kMaxFunctionBytes;
  if (LocateTables(r) && ReadNamedExports(r, reading)) ReadUnnamedExports(r);
}

}  // namespace

ReadReport ReadExports(const std::string& path, IExportSink& sink) {
  Pass pass{&sink, {}, {}, 0, 0, -1, {}};
  return ReadModuleWith<ReadAll>(path, pass);
}

ReadReport ReadExports(ByteView module, IExportSink& sink) {
  Pass pass{&sink, {}, {}, 0, 0, -1, {}};
  return ReadModuleWith<ReadAll>(module, pass);
}

}  // namespace kestrove
