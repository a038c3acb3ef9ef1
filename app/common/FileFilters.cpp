#include "app/common/FileFilters.h"

namespace kestrove::common {

// Joins each filter's description and patterns with "|", and consecutive filters with "|" too,
// leaving no trailing bar.
std::string FilterText(std::span<const FileFilter> filters) {
  std::string text;
  for (const FileFilter& filter : filters) {
    if (!text.empty()) text += '|';
    text.append(filter.description).append("|").append(filter.patterns);
  }
  return text;
}

}  // namespace kestrove::common
