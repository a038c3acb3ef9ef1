// kestrove-names: prints the names a PE/COFF module exports, in name-table
// order, one a line, bytes as stored.
#include <string>
#include <vector>

#include "Names.h"
#include "StdOutput.h"

namespace {

kestrove::platform::StdOutput gOut;

}  // namespace

int main(int argc, char** argv) {
  kestrove::platform::PrepareStdoutForBulk();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kestrove::cli::RunKestroveNames(args, gOut, stderr, [] { return gOut.Error(); });
}
