// One reading of a module, for the readers of its export tables: the file
// is mapped for the reading alone, its headers are checked and its tables
// read under the fault guard, and a file that shrank is told apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ReadReport.h"
#include "platform/ImageHelp.h"

namespace kestrove {

struct ModuleReading {
  const platform::PeImage& Image() const { return file != nullptr ? file->FileHeader() : image; }

  platform::LoadedImage* file = nullptr;  // a mapped file, or
  platform::ByteView memory;              // a module in memory
  platform::PeImage image;                // the headers of `memory`
  ReadReport report;
};

// Reads the module's tables: called under the fault guard once the headers
// are checked; sets `reading.report`. It must hold no objects with
// destructors, since a file cut short abandons it.
using ReadingBody = void (*)(ModuleReading& reading, void* context);

ReadReport ReadModule(const std::string& path, ReadingBody body, void* context);
ReadReport ReadModule(platform::ByteView module, ReadingBody body, void* context);

// The same with a body that takes its context by type: `Body` is a
// function void(ModuleReading&, Context&), reached through a plain function
// that has nothing to destroy either.
template <auto Body, class Context>
void TypedBody(ModuleReading& reading, void* context) {
  Body(reading, *static_cast<Context*>(context));
}
template <auto Body, class Context, class Module>
ReadReport ReadModuleWith(const Module& module, Context& context) {
  return ReadModule(module, &TypedBody<Body, Context>, &context);
}

// A table of the export data at `rva`: its bytes up to the end of the
// file, or none, with `outcome` saying why (the `part` lies in no section,
// or past the end of the file).
platform::ByteView LocateExportData(const platform::PeImage& image, std::uint32_t rva,
                                    platform::SectionCursor& cursor, ExportPart part,
                                    ReadOutcome& outcome);

// A NUL-terminated string of the export data (a name, a forwarder): its
// bytes up to the NUL, and how many bytes may be read at text.data(). A
// string in no section is empty with no data (text.data() is null), which
// tells it from an empty string. A string the file ends before, or before
// its NUL, has the damage said.
struct ExportText {
  std::string_view text;
  std::size_t readable = 0;
  Damage damage = Damage::None;
};
// Inline: it runs once per name, and its answer stays in registers.
inline ExportText ExportString(const platform::PeImage& image, std::uint32_t rva,
                               platform::SectionCursor& cursor) {
  ExportText string;
  const platform::ByteView bytes = image.RvaToVa(rva, cursor);
  if (!bytes) {
    if (image.Place(rva) == platform::RvaPlace::PastEndOfFile) string.damage = Damage::PastEnd;
    return string;
  }
  const std::uint64_t length = bytes.NulOffset();
  if (length == bytes.size) {
    string.damage = Damage::Unterminated;
    return string;
  }
  string.text = {reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(length)};
  string.readable = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size, SIZE_MAX));
  return string;
}

// The module's export directory, or why it cannot be read (NoExportDirectory
// among them). Found as the image-help service finds it: no section cursor
// is taken or primed, so the tables' translations search the section table
// from its start, as they do there.
struct LocatedDirectory {
  ReadOutcome outcome = ReadOutcome::Complete;
  platform::ExportDirectory directory;
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};
LocatedDirectory LocateExportDirectory(const platform::PeImage& image);

}  // namespace kestrove
