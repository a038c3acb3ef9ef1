// Real modules that nobody here wrote: the DLLs of Debian's mingw-w64
// runtime packages, compared name for name with binutils' reading of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/Exports.h"
#include "core/uHelper.h"

namespace {

namespace fs = std::filesystem;

// A module to check, paired with the objdump built for that module's target triplet.
struct Dll {
  std::string path;
  std::string objdump;
};

// Collects every regular file ending in .dll under /usr/lib/gcc/<triplet>, i686 before x86_64. A
// triplet whose folder is absent adds nothing, and the error code keeps a failing walk from
// throwing. An empty result is what the first test reports as the missing runtime packages.
std::vector<Dll> RuntimeDlls() {
  std::vector<Dll> dlls;
  for (const char* triplet : {"i686-w64-mingw32", "x86_64-w64-mingw32"}) {
    const fs::path root = fs::path("/usr/lib/gcc") / triplet;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".dll") {
        dlls.push_back({entry.path().string(), std::string(triplet) + "-objdump"});
      }
    }
  }
  return dlls;
}

// Returns everything the command wrote to standard output, read in chunks until fread gives zero.
// If the pipe cannot be opened the result is empty, and the parsers below then find no headings
// and list nothing.
std::string Run(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// The lines after `heading` that begin with a tab, without the tab.
std::vector<std::string> TabbedLinesAfter(const std::string& output, const std::string& heading) {
  std::vector<std::string> lines;
  std::size_t at = output.find(heading);
  if (at == std::string::npos) return lines;
  at += heading.size();
  // The first line that does not begin with a tab ends the list.
  while (at < output.size() && output[at] == '\t') {
    const std::size_t end = output.find('\n', at);
    // For example, "\t[0] foo\n" gives "[0] foo". On the last line with no newline, end is npos,
    // so the length wraps and substr takes the rest of the output; the break below then ends the
    // loop.
    lines.push_back(output.substr(at + 1, end - at - 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// What objdump -p says of a module's exports.
struct Objdump {
  // The ordinal base from the heading line. An entry's ordinal is this base plus its address table
  // index.
  std::uint32_t base = 0;
  // Per address table entry: the RVA, and the forwarder when it is one.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> addresses;
  // The "[Ordinal/Name Pointer] Table": address table index and name.
  std::vector<std::pair<std::uint32_t, std::string>> names;
};

// The address table is read from the tabbed lines after the "Ordinal Base" heading line, and the
// name table from the tabbed lines after its own heading. With no base heading the result stays
// empty, with base 0.
Objdump ReadObjdump(const Dll& dll) {
  const std::string output = Run(dll.objdump + " -p '" + dll.path + "'");
  Objdump o;
  const std::string baseHeading = "Export Address Table -- Ordinal Base ";
  const std::size_t base = output.find(baseHeading);
  if (base == std::string::npos) return o;
  // stoul reads the digits right after the heading text and stops at the first character that is
  // not a digit.
  o.base = static_cast<std::uint32_t>(std::stoul(output.substr(base + baseHeading.size())));
  const std::size_t eol = output.find('\n', base);
  // The whole heading line, newline included, is passed as the heading, so the first tabbed line
  // after it starts the table.
  for (const std::string& line : TabbedLinesAfter(output, output.substr(base, eol - base + 1))) {
    unsigned index = 0, ordinal = 0, rva = 0;
    char kind[16] = {};
    // A line must yield an index, an ordinal, a hex RVA and a one-word kind, or it is skipped. The
    // width of 15 leaves room in kind for the terminator.
    if (std::sscanf(line.c_str(), "[%u] +base[%u] %x %15s", &index, &ordinal, &rva, kind) != 4) {
      continue;
    }
    std::string forwarder;
    const std::size_t dashes = line.find(" -- ");
    // Only a Forwarder line keeps the text after " -- ". Any other kind stores an empty forwarder,
    // which the second test takes to mean not forwarded.
    if (std::string(kind) == "Forwarder" && dashes != std::string::npos) {
      forwarder = line.substr(dashes + 4);
    }
    o.addresses[index] = {rva, forwarder};
  }
  for (const std::string& line : TabbedLinesAfter(output, "[Ordinal/Name Pointer] Table\n")) {
    const std::size_t close = line.find("] ");
    if (close == std::string::npos) continue;
    // stoul on the text after the opening bracket reads the address table index. The name starts
    // two characters past "] ".
    o.names.emplace_back(static_cast<std::uint32_t>(std::stoul(line.substr(1))),
                         line.substr(close + 2));
  }
  return o;
}

// What llvm-readobj --coff-exports says: ordinal -> RVA, and the name it
// gives that ordinal, if any.
std::map<std::uint64_t, std::pair<std::uint32_t, std::string>> ReadLlvmReadobj(const Dll& dll) {
  const std::string output = Run("llvm-readobj --coff-exports '" + dll.path + "'");
  std::map<std::uint64_t, std::pair<std::uint32_t, std::string>> exports;
  std::size_t at = 0;
  // Each "Export {" block, up to the next "}\n", is one export. Keys are matched by substring, so
  // any key containing Ordinal, Name or RVA sets that field.
  while ((at = output.find("Export {\n", at)) != std::string::npos) {
    const std::size_t end = output.find("}\n", at);
    const std::string block = output.substr(at, end - at);
    std::uint64_t ordinal = 0;
    std::uint32_t rva = 0;
    std::string name;
    std::size_t line = 0;
    while ((line = block.find('\n', line)) != std::string::npos) {
      ++line;
      const std::string text = block.substr(line, block.find('\n', line) - line);
      const std::size_t colon = text.find(": ");
      // Lines without ": ", such as the block's own opening line, carry no field.
      if (colon == std::string::npos) continue;
      const std::string key = text.substr(text.find_first_not_of(' '), colon);
      const std::string value = text.substr(colon + 2);
      if (key.find("Ordinal") != std::string::npos) ordinal = std::stoull(value);
      if (key.find("Name") != std::string::npos) name = value;
      if (key.find("RVA") != std::string::npos)
        rva = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    }
    // A later block with the same ordinal replaces an earlier one.
    exports[ordinal] = {rva, name};
    at = end;
  }
  return exports;
}

// Keeps the base given to Begin and a copy of each entry given to Export, with its strings held as
// std::string. Every call returns true, so the reader goes on to the end.
class Collect final : public kestrove::IExportSink {
 public:
  bool Begin(const kestrove::ExportDirectoryFacts* d) override {
    // base stays empty when Begin receives no directory facts, and the second test then sees it
    // differ from objdump's base.
    if (d != nullptr) base = d->base;
    return true;
  }
  bool Export(const kestrove::ExportEntry& e) override {
    entries.push_back({e.position, e.ordinal, e.address, e.forwarded, std::string(e.forwarder),
                       std::string(e.name)});
    return true;
  }
  struct Entry {
    std::uint32_t position;
    std::uint64_t ordinal;
    std::uint32_t address;
    bool forwarded;
    std::string forwarder, name;
  };
  std::optional<std::uint32_t> base;
  std::vector<Entry> entries;
};

}  // namespace

TEST(MingwRuntime, NamesMatchObjdumpNameForName) {
  const std::vector<Dll> dlls = RuntimeDlls();
  ASSERT_FALSE(dlls.empty()) << "no mingw-w64 runtime DLLs: install "
                                "gcc-mingw-w64-i686-win32-runtime and "
                                "gcc-mingw-w64-x86-64-win32-runtime (the test command does)";
  std::size_t total = 0;
  for (const Dll& dll : dlls) {
    std::vector<std::string> expected;
    for (const auto& [index, name] : ReadObjdump(dll).names) expected.push_back(name);
    ASSERT_FALSE(expected.empty()) << dll.path << ": objdump listed no names";
    kestrove::TNameList names;
    kestrove::NameListSink sink(names);
    const auto report = kestrove::ReadExportNameTable(dll.path, sink);
    EXPECT_EQ(report.outcome, kestrove::ReadOutcome::Complete) << dll.path;
    // The count is asserted before indexing, so a shorter list stops the test instead of being
    // read past its end.
    ASSERT_EQ(names.Count(), expected.size()) << dll.path;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(names[i], expected[i]) << dll.path << " entry " << i;
    }
    total += names.Count();
  }
  RecordProperty("names", static_cast<int>(total));
}

// Every export, with its ordinal, address or forwarder: the names as objdump
// pairs them with the address table, then the entries no name points to;
// and each ordinal's address and name as llvm-readobj gives them.
TEST(MingwRuntime, ExportsMatchObjdumpAndLlvmReadobj) {
  std::size_t total = 0;
  for (const Dll& dll : RuntimeDlls()) {
    const Objdump o = ReadObjdump(dll);
    ASSERT_FALSE(o.addresses.empty()) << dll.path;
    std::vector<Collect::Entry> expected;
    std::set<std::uint32_t> named;
    // One expected entry per name table row, in objdump's order. Positions count from 1, and the
    // ordinal is base plus index: base 1 with index 4 gives ordinal 5. The RVA and forwarder come
    // from the address row the name points at.
    for (std::size_t i = 0; i < o.names.size(); ++i) {
      const auto& [index, name] = o.names[i];
      const auto& [rva, forwarder] = o.addresses.at(index);
      expected.push_back({static_cast<std::uint32_t>(i + 1), std::uint64_t{o.base} + index, rva,
                          !forwarder.empty(), forwarder, name});
      named.insert(index);
    }
    // Then the address rows no name points to, in index order, with position 0 and no name. Rows
    // whose RVA is 0 are left out.
    for (const auto& [index, address] : o.addresses) {
      if (named.count(index) != 0 || address.first == 0) continue;
      expected.push_back({0, std::uint64_t{o.base} + index, address.first, !address.second.empty(),
                          address.second, ""});
    }
    Collect sink;
    const auto report = kestrove::ReadExports(dll.path, sink);
    EXPECT_EQ(report.outcome, kestrove::ReadOutcome::Complete) << dll.path;
    // Comparing the optional with a number holds only when Begin set it.
    EXPECT_EQ(sink.base, o.base) << dll.path;
    ASSERT_EQ(sink.entries.size(), expected.size()) << dll.path;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& a = sink.entries[i];
      const auto& e = expected[i];
      ASSERT_EQ(std::tie(a.position, a.ordinal, a.address, a.forwarded, a.forwarder, a.name),
                std::tie(e.position, e.ordinal, e.address, e.forwarded, e.forwarder, e.name))
          << dll.path << " entry " << i;
    }

    // A second reader is checked in both directions. Every ordinal reported here must be listed by
    // llvm-readobj with the same RVA. Every ordinal llvm-readobj lists must be reported here, and
    // any name it gives must belong to an entry with that ordinal.
    const auto readobj = ReadLlvmReadobj(dll);
    std::set<std::uint64_t> ordinals;
    for (const auto& a : sink.entries) {
      ordinals.insert(a.ordinal);
      const auto it = readobj.find(a.ordinal);
      ASSERT_NE(it, readobj.end()) << dll.path << ": ordinal " << a.ordinal;
      EXPECT_EQ(it->second.first, a.address) << dll.path << ": ordinal " << a.ordinal;
    }
    for (const auto& [ordinal, exported] : readobj) {
      EXPECT_EQ(ordinals.count(ordinal), 1u) << dll.path << ": ordinal " << ordinal;
      if (exported.second.empty()) continue;
      // A lambda captures variables, not structured bindings (clang 14).
      const std::uint64_t wanted = ordinal;
      const std::string& wantedName = exported.second;
      const bool found = std::any_of(sink.entries.begin(), sink.entries.end(), [&](const auto& a) {
        return a.ordinal == wanted && a.name == wantedName;
      });
      EXPECT_TRUE(found) << dll.path << ": " << exported.second;
    }
    total += sink.entries.size();
  }
  // The total number of entries across all modules is recorded with the test's result.
  RecordProperty("exports", static_cast<int>(total));
}
