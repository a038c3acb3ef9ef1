// The formats beyond the plain and long listings, made by MakeOutput.
#pragma once

#include <memory>

#include "cli/Output.h"

namespace kestrove::cli {

std::unique_ptr<Output> MakeJsonOutput(platform::LineWriter& lines, const Options& options);
std::unique_ptr<Output> MakeDefOutput(platform::LineWriter& lines, const Options& options);

}  // namespace kestrove::cli
