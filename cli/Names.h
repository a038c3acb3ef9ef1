// kestrove-names as a routine: what its main runs, and what tests and the
// fuzz target run in-process.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/Exports.h"
#include "core/uHelper.h"
#include "platform/LineWriter.h"

namespace kestrove::cli {

struct Options {
  bool longListing = false;  // -l: position, ordinal, address or forwarder, name
  bool json = false;         // --json
  bool demangle = false;     // -C
  bool fileNames = false;    // -A: each line begins with "FILE:"
  bool recursive = false;    // -r: a directory lists every module under it
};

// Writes one module's names or exports in the form the options ask for.
// Holds what it formats in members, since a reading cut short by a fault
// abandons a call half-way.
class TNamesOutput final : public INameSink, public IExportSink {
 public:
  TNamesOutput(platform::LineWriter& lines, const Options& options)
      : lines_(lines), options_(options), plain_(!options.fileNames && !options.demangle) {}

  // Before each module: its path, and whether a header line "FILE:" after
  // an empty line goes before its names (several files, no -A).
  void StartFile(const std::string& path, bool header);
  // After each module: closes its JSON object with `error` (empty: none).
  bool EndFile(const std::string& error);
  // Around the whole JSON document.
  bool StartDocument();
  bool EndDocument();

  bool Begin(std::size_t expectedNames, std::uint64_t moduleBytes) override;
  bool Name(std::string_view name, std::size_t readable) override;
  bool Begin(std::optional<std::uint32_t> base) override;
  bool Export(const ExportEntry& entry) override;

 private:
  bool Header();
  bool Prefix();
  // The name as the options show it, into `shown_` when it changes.
  std::string_view Shown(std::string_view name);
  bool JsonString(std::string_view bytes);

  platform::LineWriter& lines_;
  const Options& options_;
  const bool plain_;  // names as stored, nothing before them: the common case
  std::string path_;
  std::string header_;
  bool began_ = false;
  bool firstEntry_ = true;
  bool firstFile_ = true;
  std::string scratch_;
  std::string shown_;
};

// Runs kestrove-names with `args` (without the program's name): the names
// to `out`, messages to `err`. Gives the exit status. `outError` tells why
// `out` failed, for the message.
int RunKestroveNames(const std::vector<std::string>& args, platform::IByteSink& out, std::FILE* err,
                     int (*outError)() = nullptr);

}  // namespace kestrove::cli
