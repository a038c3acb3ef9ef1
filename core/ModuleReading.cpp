#include "core/ModuleReading.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/FaultGuard.h"
#include "platform/Memory.h"

namespace kestrove {

using platform::ByteView;
using platform::ImageError;

namespace {

struct Guarded {
  ModuleReading* reading;
  ReadingBody body;
  void* context;
};

void ReadGuarded(void* context) {
  Guarded& g = *static_cast<Guarded*>(context);
  ModuleReading& reading = *g.reading;
  if (reading.file == nullptr) {
    // A module in memory: its headers are checked here.
    const ImageError error = reading.image.Parse(reading.memory);
    if (error != ImageError::None) {
      reading.report.outcome = ReadOutcome::NotModule;
      reading.report.imageError = error;
      return;
    }
  }
  g.body(reading, g.context);
}

void Run(ModuleReading& reading, ByteView view, ReadingBody body, void* context) {
  Guarded g{&reading, body, context};
  if (!platform::RunGuarded(view, ReadGuarded, &g)) {
    reading.report.outcome = ReadOutcome::FileShrank;
  }
}

}  // namespace

ReadReport ReadModule(const std::string& path, ReadingBody body, void* context) {
  ModuleReading reading;
  // Maps the file and checks its headers; from here on the mapping is
  // released on every way out, by UnMapAndLoad or, failing that, by the
  // record's destructor.
  platform::LoadedImage loaded;
  const ImageError error = loaded.MapAndLoad(path);
  if (error == ImageError::CutShort) {
    reading.report.outcome = ReadOutcome::FileShrank;
    return reading.report;
  }
  if (error != ImageError::None) {
    reading.report.outcome = ReadOutcome::NotModule;
    reading.report.imageError = error;
    reading.report.systemError = loaded.File().SystemError();
    return reading.report;
  }
  // The export directory, then its tables, through the section table.
  reading.file = &loaded;
  Run(reading, loaded.MappedAddress(), body, context);
  // Bytes past a new end of the file read as zeros up to the end of its
  // last page, without a fault: only the file's size tells.
  if (!loaded.File().StillWhole()) {
    reading.report.outcome = ReadOutcome::FileShrank;
  } else if (!loaded.File().Unchanged()) {
    // Rewritten in place: what was read may mix old and new names.
    reading.report.outcome = ReadOutcome::FileChanged;
  }
  loaded.UnMapAndLoad();
  return reading.report;
}

ReadReport ReadModule(ByteView module, ReadingBody body, void* context) {
  ModuleReading reading;
  reading.memory = module;
  Run(reading, module, body, context);
  return reading.report;
}

void PagesBehind::Look([[maybe_unused]] std::uint64_t tableOffset) const {
#ifndef _WIN32  // pages are let go on Linux alone (DropFilePages)
  if (!file_ || !ordered_ || lastName_ == 0) return;
  const std::uintptr_t start = Address(file_.data);
  const std::uintptr_t end = start + static_cast<std::uintptr_t>(file_.size);
  const auto behind = [&](std::uintptr_t place) {
    return place > start + kMargin ? place - kMargin : start;
  };
  // What is still to be read, in address order.
  Range needed[2 + kMostKept] = {
      {behind(table_ + static_cast<std::uintptr_t>(tableOffset)), tableEnd_},
      {behind(lastName_), end}};
  std::size_t count = 2;
  for (std::size_t i = 0; i < kept_; ++i) needed[count++] = keep_[i];
  for (std::size_t i = 1; i < count; ++i) {  // in address order: a few ranges
    for (std::size_t j = i; j > 0 && needed[j].from < needed[j - 1].from; --j) {
      const Range moved = needed[j];
      needed[j] = needed[j - 1];
      needed[j - 1] = moved;
    }
  }
  // The rest of the mapping goes.
  std::uintptr_t from = start;
  for (std::size_t i = 0; i < count; ++i) {
    if (needed[i].from > from) {
      platform::DropFilePages(reinterpret_cast<const void*>(from), needed[i].from - from);
    }
    from = std::max(from, needed[i].to);
  }
  if (end > from) platform::DropFilePages(reinterpret_cast<const void*>(from), end - from);
#endif
}

ByteView LocateExportData(const platform::PeImage& image, std::uint32_t rva,
                          platform::SectionCursor& cursor, ExportPart part, ReadOutcome& outcome) {
  const ByteView bytes = image.RvaToVa(rva, cursor);
  if (!bytes) {
    outcome = ReadOutcome::Fault(part, image.Place(rva) == platform::RvaPlace::PastEndOfFile
                                           ? Damage::PastEnd
                                           : Damage::InNoSection);
  }
  return bytes;
}

LocatedDirectory LocateExportDirectory(const platform::PeImage& image) {
  LocatedDirectory d;
  d.rva = image.DirectoryRva(platform::kDirectoryEntryExport);
  d.size = image.DirectorySize(platform::kDirectoryEntryExport);
  if (d.rva == 0) {
    d.outcome = ReadOutcome::NoExportDirectory;
    return d;
  }
  const ByteView bytes = image.DirectoryEntryToData(platform::kDirectoryEntryExport);
  if (!bytes) {
    d.outcome = ReadOutcome::Fault(ExportPart::Directory,
                                   image.Place(d.rva) == platform::RvaPlace::PastEndOfFile
                                       ? Damage::PastEnd
                                       : Damage::InNoSection);
    return d;
  }
  const std::optional<platform::ExportDirectory> directory = platform::ExportDirectory::From(bytes);
  if (!directory) {
    d.outcome = ReadOutcome::DirectoryCutShort;
    return d;
  }
  d.directory = *directory;
  return d;
}

}  // namespace kestrove
