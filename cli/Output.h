// kestrove-names' listings, one object per format: each receives the
// modules read one after another and writes them as its format wants.
// They hold what they format in members, since a reading cut short by a
// fault abandons a call half-way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Text.h"
#include "core/Exports.h"
#include "core/ReadReport.h"
#include "core/uHelper.h"
#include "platform/LineWriter.h"

namespace kestrove::cli {

class Output : public INameSink, public IExportSink {
 public:
  Output(platform::LineWriter& lines, const Options& options)
      : lines_(lines), options_(options), shown_(options.demangle, options.terminal) {}
  virtual ~Output() = default;
  // Whether the format needs every export (ReadExports) rather than the
  // names alone (ReadExportNameTable).
  virtual bool ReadsExports() const { return true; }
  // Around the whole listing.
  virtual bool StartDocument() { return true; }
  virtual bool EndDocument() { return true; }
  // Before each module: its path, and whether a line "FILE:" after an
  // empty line goes before its names (several files, no -A).
  virtual void StartFile(const std::string& path, bool header);
  // After each module's reading, before EndFile: how it ended, as data.
  virtual void Report(const ReadReport&) {}
  // After each module, with what was wrong with it (empty: nothing).
  virtual bool EndFile(const std::string& error);

  // What the format could not write of the last module, a sentence each,
  // for standard error; emptied by the call.
  std::vector<std::string> TakeComplaints() { return std::move(complaints_); }

  bool Begin(std::size_t expectedNames, std::uint64_t moduleBytes) override;
  bool Name(std::string_view name, std::size_t readable) override;
  bool Begin(const ExportDirectoryFacts* directory) override;

 protected:
  // The header line, once, before the module's first line.
  bool Header();
  // "FILE:" and a tab, with -A.
  bool Prefix(char separator);
  // Marks the end of a whole record (a line, an object), which a fault in
  // the next cannot take back; gives `ok`.
  bool Record(bool ok) {
    lines_.Commit();
    return ok;
  }

  platform::LineWriter& lines_;
  const Options options_;
  ShownName shown_;
  std::string path_;
  std::string header_;
  std::vector<std::string> complaints_;
};

// The output object for the options' format.
std::unique_ptr<Output> MakeOutput(platform::LineWriter& lines, const Options& options);

}  // namespace kestrove::cli
