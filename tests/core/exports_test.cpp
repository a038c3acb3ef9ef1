// The fuller export reading of kestrove-names -l and --json: ordinals,
// addresses and forwarders, on crafted modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exports.h"
#include "tests/support/PeWriter.h"

using kestrove::ExportEntry;
using kestrove::ReadOutcome;
using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;

namespace {

// One export as "position ordinal address name", the way -l shows it.
class Collect final : public kestrove::IExportSink {
 public:
  // Base stays unset unless directory facts arrive, so a module with no export directory leaves it
  // at nullopt, which StopsAtDamagedTables checks.
  bool Begin(const kestrove::ExportDirectoryFacts* d) override {
    if (d != nullptr) base = d->base;
    return true;
  }
  // A position of 0 marks an export reached by ordinal alone and prints as "-". A forwarder shows
  // its target string in place of an address, for example "1 1 ->NTDLL.RtlAllocateHeap Alloc".
  // Returning true asks the reading to go on.
  bool Export(const ExportEntry& e) override {
    std::string line = e.position != 0 ? std::to_string(e.position) : "-";
    line.append(" ").append(std::to_string(e.ordinal)).append(" ");
    if (e.forwarded) {
      line.append("->").append(e.forwarder);
    } else {
      // "0x" plus eight hex digits plus the NUL is 11 bytes, so 16 always holds a 32-bit address.
      char address[16];
      std::snprintf(address, sizeof address, "0x%08x", e.address);
      line.append(address);
    }
    // The space is added even for an empty name, so an ordinal-only line ends in a space, as in "-
    // 1 0x00001000 ".
    lines.push_back(line.append(" ").append(e.name));
    return true;
  }
  // Empty until Begin receives directory facts.
  std::optional<std::uint32_t> base;
  std::vector<std::string> lines;
};

}  // namespace

TEST(ReadExports, ListsOrdinalsAddressesAndForwarders) {
  struct Case {
    const char* what;
    PeModule module;
    std::vector<std::string> expected;
    ReadOutcome outcome = ReadOutcome::Complete;
  };
  PeModule forwarders;
  forwarders.names = {"Alloc", "Plain"};
  forwarders.addresses = {0, 0x1000};
  forwarders.forwarders = {{0, "NTDLL.RtlAllocateHeap"}};
  PeModule ordinalsOnly;
  ordinalsOnly.names = {};
  ordinalsOnly.addresses = {0x1000, 0x1010};
  // Only the second address slot is named. The ordinal is base 1 plus index 1, giving 2. Slots
  // with address 0 produce no line, so ordinals 1 and 3 are absent and slot 3 shows as ordinal 4.
  PeModule gaps;
  gaps.names = {"Named"};
  gaps.addresses = {0, 0x1000, 0, 0x1020};
  gaps.ordinals = {1};
  PeModule permuted;
  permuted.names = {"Zed", "Alpha"};
  permuted.addresses = {0x1000, 0x1001};
  permuted.ordinals = {1, 0};
  // The second name's ordinal index 5 falls past the one-entry address table. The reading stops
  // there, keeping only "A".
  PeModule pastTable;
  pastTable.names = {"A", "B"};
  pastTable.addresses = {0x1000};
  pastTable.ordinals = {0, 5};
  PeModule unterminated;
  unterminated.names = {"A"};
  unterminated.addresses = {0};
  unterminated.forwarders = {{0, "X.Y"}};
  unterminated.terminateForwarders = false;
  PeModule baseZero;
  baseZero.names = {"A", "B"};
  baseZero.base = 0;
  // With base 0xFFFFFFFF, index 1 prints as 4294967296, so base plus index is not wrapped to 32
  // bits.
  PeModule baseTop = baseZero;
  baseTop.base = 0xFFFFFFFF;
  PeModule twoNamesOneExport;
  twoNamesOneExport.names = {"Alias", "Real"};
  twoNamesOneExport.addresses = {0x1000};
  twoNamesOneExport.ordinals = {0, 0};

  const Case cases[] = {
      {"a forwarder", forwarders, {"1 1 ->NTDLL.RtlAllocateHeap Alloc", "2 2 0x00001000 Plain"}},
      {"ordinals only", ordinalsOnly, {"- 1 0x00001000 ", "- 2 0x00001010 "}},
      {"gaps in the address table", gaps, {"1 2 0x00001000 Named", "- 4 0x00001020 "}},
      {"names in another order than ordinals",
       permuted,
       {"1 2 0x00001001 Zed", "2 1 0x00001000 Alpha"}},
      {"an ordinal past the address table",
       pastTable,
       {"1 1 0x00001000 A"},
       ReadOutcome::OrdinalPastAddressTable},
      {"a forwarder without its NUL", unterminated, {}, ReadOutcome::ForwarderUnterminated},
      {"base 0", baseZero, {"1 0 0x00001000 A", "2 1 0x00001000 B"}},
      {"base near 2^32", baseTop, {"1 4294967295 0x00001000 A", "2 4294967296 0x00001000 B"}},
      {"two names of one export",
       twoNamesOneExport,
       {"1 1 0x00001000 Alias", "2 1 0x00001000 Real"}},
  };
  // The report counts one name read for each line the sink received. When the module sets no base,
  // the directory's base is expected to be 1.
  for (const Case& c : cases) {
    const auto pe = BuildPe(c.module);
    Collect sink;
    const auto report = kestrove::ReadExports({pe.bytes.data(), pe.bytes.size()}, sink);
    EXPECT_EQ(sink.lines, c.expected) << c.what;
    EXPECT_EQ(report.outcome, c.outcome) << c.what;
    EXPECT_EQ(report.namesRead, sink.lines.size()) << c.what;
    EXPECT_EQ(sink.base, c.module.base ? *c.module.base : 1u) << c.what;
  }
}

// Tables the section headers promise but the file lacks (the file ends
// where they begin) are damage of their own, as a forwarder string is. The
// forwarders come last in the file: cut there, with the ordinal table moved
// to that place, the ordinal table is what the file lacks.
TEST(ReadExports, TablesPromisedPastTheEndOfTheFileAreDamage) {
  PeModule m;
  m.names = {"A", "B"};
  m.addresses = {0x1000, 0x1010};
  m.forwarders = {{1, "other.Thing"}};
  const auto pe = BuildPe(m);
  // Address table entry 1 holds the forwarder string's RVA. Subtracting .edata's RVA and adding
  // its file offset gives where that string starts in the file.
  const std::uint64_t forwarder =
      pe.layout.edataOffset + (pe.Get32(pe.layout.addressTable + 4) - pe.layout.edataRva);
  struct Case {
    const char* what;
    std::uint64_t keep;  // bytes of the file kept
    bool ordinalsAtTheEnd;
    ReadOutcome outcome;
  };
  const Case cases[] = {
      {"address table", pe.layout.addressTable, false, ReadOutcome::AddressTablePastEnd},
      {"ordinal table", forwarder, true, ReadOutcome::OrdinalTablePastEnd},
      {"forwarder", forwarder, false, ReadOutcome::ForwarderPastEnd},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.keep, pe.bytes.size()) << c.what;
    auto cut = pe;
    // Offset 36 of the export directory is AddressOfNameOrdinals. Pointing it at the cut makes the
    // ordinal table begin exactly where the file ends.
    if (c.ordinalsAtTheEnd) {
      cut.Put32(pe.layout.exportDirectory + 36,
                static_cast<std::uint32_t>(pe.layout.edataRva + (c.keep - pe.layout.edataOffset)));
    }
    Collect sink;
    // Passing c.keep as the view's length ends the file there without resizing the copy.
    const auto report = kestrove::ReadExports({cut.bytes.data(), c.keep}, sink);
    EXPECT_EQ(report.outcome, c.outcome) << c.what;
  }
}

// Tables the file does not hold end the reading with their own outcome and
// what was read before them.
TEST(ReadExports, StopsAtDamagedTables) {
  PeModule m;
  m.names = {"A", "B"};
  m.addresses = {0x1000, 0x1010};
  const auto pe = BuildPe(m);
  struct Case {
    const char* what;
    std::uint64_t at;  // where a 32-bit field is overwritten
    std::uint32_t value;
    ReadOutcome outcome;
  };
  const auto dir = pe.layout.exportDirectory;
  // Offsets 28, 32 and 36 are the address, name and ordinal table RVAs; offset 20 is
  // NumberOfFunctions. With 0x00100000 functions of 4 bytes each, the address table would need 4
  // MiB, far past this file.
  const Case cases[] = {
      {"address table in no section", dir + 28, 0x00FF0000, ReadOutcome::AddressTableInNoSection},
      {"ordinal table in no section", dir + 36, 0, ReadOutcome::OrdinalTableInNoSection},
      {"name table in no section", dir + 32, 0x00FF0000, ReadOutcome::TableInNoSection},
      {"NumberOfFunctions past the file", dir + 20, 0x00100000, ReadOutcome::AddressTableCutShort},
  };
  for (const Case& c : cases) {
    auto damaged = pe;
    damaged.Put32(c.at, c.value);
    Collect sink;
    const auto report = kestrove::ReadExports({damaged.bytes.data(), damaged.bytes.size()}, sink);
    EXPECT_EQ(report.outcome, c.outcome) << c.what;
  }
  // A module with no export directory must leave base unset, so directory facts never reach the
  // sink.
  Collect none;
  PeModule noExports;
  noExports.exportDirectory = false;
  const auto plain = BuildPe(noExports);
  EXPECT_EQ(kestrove::ReadExports({plain.bytes.data(), plain.bytes.size()}, none).outcome,
            ReadOutcome::NoExportDirectory);
  EXPECT_EQ(none.base, std::nullopt);
}
