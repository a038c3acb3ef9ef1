/*
 * Writes a name list as CR LF lines and saves it through an AtomicFile. Failures become ESaveError
 * messages built from the caller's SaveWords.
 */
#include "app/common/NameListFile.h"

#include "app/common/FileFilters.h"
#include "app/common/FileNames.h"
#include "platform/AtomicFile.h"

namespace kestrove::common {

bool WriteNameList(platform::IByteSink& out, const TNameList& names) {
  platform::LineWriter lines(out, "\r\n");
  for (std::size_t i = 0; i < names.Count(); ++i) lines.Line(names[i]);
  return lines.Flush();
}

std::string SavedFileName(const std::string& chosen, int filterIndex) {
  // Under the text filter the extension is forced: "list" and "list.dat" both become "list.txt".
  return filterIndex == kTextFileFilter ? ChangeFileExt(chosen, ".txt") : chosen;
}

void SaveNameList(const std::string& fileName, const TNameList& names, const SaveWords& words) {
  platform::AtomicFile file;
  if (!file.Open(fileName)) {
    throw ESaveError("Cannot create file \"" + words.fullName(fileName) + "\". " +
                     words.reason(file.Error()));
  }
  // Commit is reached only after every line flushed. A failed write or commit gives the same short
  // message.
  if (!WriteNameList(file, names) || !file.Commit()) throw ESaveError("Stream write error");
}

}  // namespace kestrove::common
