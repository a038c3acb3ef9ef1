// Arbitrary bytes as a module, streamed through kestrove-names' own output
// (its block copies of short names and its line buffer) into memory.
// Checks that the output holds exactly the names read, a line each; then
// the fuller reading of every export, as -l (escaped as for a terminal), as
// --json with -C, and as --def.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/Output.h"
#include "core/uHelper.h"
#include "platform/LineWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrove::platform::StringSink out;
  // A small buffer, so that long names pass through it in pieces.
  kestrove::platform::LineWriter lines(out, "\n", 256);
  const kestrove::cli::Options plain;
  const auto output = kestrove::cli::MakeOutput(lines, plain);
  const kestrove::ReadReport report = kestrove::ReadExportNameTable({data, size}, *output);
  if (!lines.Flush()) std::abort();

  kestrove::TNameList names;
  kestrove::NameListSink list(names);
  const kestrove::ReadReport again = kestrove::ReadExportNameTable({data, size}, list);
  if (again.outcome == kestrove::ReadOutcome::SinkStopped) return 0;  // out of memory
  if (report.outcome != again.outcome || report.namesRead != again.namesRead) std::abort();
  std::string expected;
  for (std::size_t i = 0; i < names.Count(); ++i) expected.append(names[i]).append("\n");
  if (out.bytes != expected) std::abort();

  using kestrove::cli::Format;
  for (const Format format : {Format::Long, Format::Json, Format::Def}) {
    kestrove::cli::Options options;
    options.format = format;
    options.fileNames = format == Format::Long;
    options.terminal = format == Format::Long;
    options.demangle = format == Format::Json;
    kestrove::platform::StringSink listing;
    kestrove::platform::LineWriter listingLines(listing, "\n", 256);
    const auto exports = kestrove::cli::MakeOutput(listingLines, options);
    exports->StartDocument();
    exports->StartFile("fuzz.dll", false);
    const kestrove::ReadReport read = kestrove::ReadExports({data, size}, *exports);
    exports->EndFile(kestrove::DescribeDamage(read));
    exports->EndDocument();
    if (!listingLines.Flush()) std::abort();
    if (read.outcome == kestrove::ReadOutcome::FileShrank) std::abort();
  }
  return 0;
}
