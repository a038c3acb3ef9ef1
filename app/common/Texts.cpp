/*
 * Builds the fixed texts users see: the version, the About text, the error box's full stop, and an
 * exception's message.
 */
#include "app/common/Texts.h"

#include <new>

#include "KestroveVersion.h"

namespace kestrove::common {

std::string_view Version() { return KESTROVE_VERSION; }

std::string AboutText() {
  std::string text = "Kestrove lists the names a Windows PE/COFF module exports.\nKestrove v ";
  text.append(Version()).append(
      "\nFree software under the MIT licence.\n"
      "Source and issue tracker: the project's repository (see its README).");
  return text;
}

std::string WithFullStop(std::string message) {
  // In UTF-8 the last byte of a character above U+007F is above '.' too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string ErrorText(const std::exception& error) {
  // Running out of memory gets the fixed kOutOfMemory text instead of the library's what() string.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return std::string(kOutOfMemory);
  return error.what();
}

}  // namespace kestrove::common
