// What is wrong with a module's export table, for kestrove-names, which
// reports damage the window leaves to its empty list: a unit of its own, so
// that the native window does not carry it.
#include <string>

#include "core/ReadReport.h"

namespace kestrove {

std::string DescribeDamage(const ReadReport& report) {
  if (report.FellShort()) return DescribeReport(report);
  if (report.namesInNoSection == 0) return {};
  const std::string first = std::to_string(report.firstNameInNoSection);
  if (report.namesInNoSection == 1) return "Name " + first + " lies in no section";
  return std::to_string(report.namesInNoSection) +
         " names lie in no section, the first being name " + first;
}

}  // namespace kestrove
