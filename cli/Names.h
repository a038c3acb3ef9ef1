// kestrove-names as a routine: what its main runs, and what tests and the
// fuzz target run in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "LineWriter.h"
#include "uHelper.h"

namespace kestrove::cli {

// Writes each name a line, bytes as stored, with a line "FILE:" after an
// empty line before each module's names when `header` is set.
class TNamesOutput final : public INameSink {
 public:
  explicit TNamesOutput(platform::LineWriter& lines) : lines_(lines) {}

  // The header of the next module read, written once it is known to be one.
  void SetHeader(std::string header) { header_ = std::move(header); }
  bool Begin(std::size_t expectedNames) override;
  bool Name(std::string_view name, std::size_t readable) override;

 private:
  platform::LineWriter& lines_;
  std::string header_;
};

// Runs kestrove-names with `args` (without the program's name): the names
// to `out`, messages to `err`. Gives the exit status. `outError` tells why
// `out` failed, for the message.
int RunKestroveNames(const std::vector<std::string>& args, platform::IByteSink& out,
                     std::FILE* err, int (*outError)() = nullptr);

}  // namespace kestrove::cli
