// Arbitrary bytes as a module, read the way ReadExportNames reads a mapped
// file. Checks that every name the reading keeps lies in the input and that
// the report agrees with the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/uHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrove::TNameList names;
  kestrove::NameListSink sink(names);
  const kestrove::ReadReport report = kestrove::ReadExportNameTable({data, size}, sink);
  if (report.outcome == kestrove::ReadOutcome::SinkStopped) return 0;  // out of memory
  if (report.namesRead != names.Count()) std::abort();
  if (report.outcome == kestrove::ReadOutcome::RangeExceeded &&
      names.Count() != kestrove::kMostNames) {
    std::abort();
  }
  if (report.outcome == kestrove::ReadOutcome::FileShrank) std::abort();  // memory cannot shrink
  // A name holds no NUL and is no longer than the input.
  for (std::size_t i = 0; i < names.Count(); ++i) {
    const std::string_view name = names[i];
    if (name.size() >= size || name.find('\0') != std::string_view::npos) std::abort();
  }
  return 0;
}
