/*
 * Replaces a file name's extension and derives the settings file's bare name from the executable
 * path.
 */
#include "app/common/FileNames.h"

#include "platform/PathText.h"

namespace kestrove::common {

using platform::NameStart;

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
  const std::size_t dot = fileName.rfind('.');
  // A dot before NameStart lies in a folder and is ignored, so the extension is appended to the
  // whole name.
  std::string out(fileName.substr(
      0, dot != std::string_view::npos && dot >= NameStart(fileName) ? dot : fileName.size()));
  return out.append(extension);
}

std::string SettingsFileName(std::string_view executablePath) {
  return ChangeFileExt(executablePath.substr(NameStart(executablePath)), ".ini");
}

}  // namespace kestrove::common
