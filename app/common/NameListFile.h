// The saved name list: its bytes, its name, and Save, which replaces a
// file only once every name is written.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "core/NameList.h"
#include "platform/LineWriter.h"

namespace kestrove::common {

// Writes every name followed by CR LF; false when `out` refuses.
bool WriteNameList(platform::IByteSink& out, const TNameList& names);

// The name a list is saved under: the dialog's name, with ".txt" for the
// text file filter (counted from 1).
std::string SavedFileName(const std::string& chosen, int filterIndex);

// A save that failed, with the message the error box shows (UTF-8).
class ESaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a window names things in Save's messages, as UTF-8: a path as the
// user reads it in full, and the system's text of why a file cannot be
// created.
struct SaveWords {
  std::function<std::string(const std::string& fileName)> fullName;
  std::function<std::string(const std::string& systemText)> reason;
};

// Saves `names` to `fileName` (as the system spells paths), as a new file
// that takes the old one's place only when complete. Throws ESaveError:
// "Cannot create file "<full name>". <reason>" when no file can be made
// there, "Stream write error" when the names cannot all be written.
void SaveNameList(const std::string& fileName, const TNameList& names, const SaveWords& words);

}  // namespace kestrove::common
