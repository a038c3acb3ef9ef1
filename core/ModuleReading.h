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

// Lets go of the pages of a mapped module that a reading has passed, so
// that a large module is not held whole in memory beside what is made of
// it: all of the mapping but what is still to be read, the name table from
// its next entry on, the names from the last one on, and any table the
// reading looks up anywhere (`Keep`), while the names come in the order of
// their addresses (as linkers lay them out); a reading whose names go back
// stops letting go. A page let go is read again from the file if needed, so
// nothing depends on it but memory. Plain data, since a fault abandons the
// reading; nothing is let go for a module in memory.
class PagesBehind {
 public:
  static constexpr std::uint64_t kEvery = 65536;  // names between looks

  PagesBehind(const ModuleReading& reading, platform::ByteView nameTable, std::uint64_t tableBytes)
      : table_(Address(nameTable.data)),
        tableEnd_(table_ + static_cast<std::uintptr_t>(std::min(nameTable.size, tableBytes))) {
    if (reading.file != nullptr) file_ = reading.file->MappedAddress();
  }
  // A table read anywhere, all along: kept whole.
  void Keep(platform::ByteView table, std::uint64_t bytes) {
    if (kept_ < kMostKept) {
      keep_[kept_++] = {
          Address(table.data),
          Address(table.data) + static_cast<std::uintptr_t>(std::min(table.size, bytes))};
    }
  }
  void Name(const char* name) {
    if (name == nullptr) return;
    const std::uintptr_t at = Address(name);
    if (at < lastName_) ordered_ = false;
    lastName_ = at;
  }
  // `tableOffset`: where in the name table the reading is.
  void Look(std::uint64_t tableOffset) const;

 private:
  struct Range {
    std::uintptr_t from = 0, to = 0;
  };
  static constexpr std::size_t kMostKept = 2;
  static constexpr std::uintptr_t kMargin = 1 << 20;  // kept behind each place
  static std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

  platform::ByteView file_;  // the mapping; none for a module in memory
  std::uintptr_t table_ = 0, tableEnd_ = 0;
  Range keep_[kMostKept];
  std::size_t kept_ = 0;
  std::uintptr_t lastName_ = 0;
  bool ordered_ = true;
};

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
