// The formats beyond the plain and long listings, made by MakeOutput.
#pragma once

#include <memory>

#include "cli/Output.h"

namespace kestrove::cli {

std::unique_ptr<TOutput> MakeJsonOutput(platform::LineWriter& lines, const Options& options);
std::unique_ptr<TOutput> MakeDefOutput(platform::LineWriter& lines, const Options& options);

}  // namespace kestrove::cli
