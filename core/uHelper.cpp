#include "uHelper.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "Memory.h"
#include "ModuleReading.h"

namespace kestrove {

// ---------------------------------------------------------------------------
// TNameList

TNameList::Storage::~Storage() { platform::FreeBlock(bytes, capacity); }

bool TNameList::Storage::Grow(std::size_t needed) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (needed > kLimit) return false;
  std::size_t next = capacity < 4096 ? 4096 : capacity + capacity / 2;
  if (next < needed) next = needed;
  if (next > kLimit) next = kLimit;
  char* grown = static_cast<char*>(platform::ResizeBlock(bytes, capacity, next));
  if (grown == nullptr) return false;
  bytes = grown;
  capacity = next;
  return true;
}

bool TNameList::Own() {
  if (s_ && s_.use_count() == 1) return true;
  try {
    auto own = std::make_shared<Storage>();
    if (s_) {
      if (s_->size != 0) {
        own->bytes = static_cast<char*>(platform::AllocateBlock(s_->size));
        if (own->bytes == nullptr) return false;
        own->capacity = s_->size;
        std::memcpy(own->bytes, s_->bytes, s_->size);
        own->size = s_->size;
      }
      own->ends.assign(s_->ends.begin(), s_->ends.end());
    }
    s_ = std::move(own);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TNameList::Clear() {
  if (!s_) return;
  if (s_.use_count() > 1) {
    s_.reset();  // the other copies keep the names
    return;
  }
  s_->size = 0;
  s_->ends.clear();
}

void TNameList::Reserve(std::size_t names, std::size_t bytes) {
  if (!Own()) throw std::bad_alloc();
  s_->ends.reserve(names);
  if (bytes > s_->capacity && !s_->Grow(bytes)) throw std::bad_alloc();
}

bool TNameList::TryAdd(std::string_view name, std::size_t readable) {
  if (!Own()) return false;
  Storage& s = *s_;
  const std::size_t needed = s.size + name.size();
  // Room for a whole last block, so short names can be copied in blocks.
  if (needed + platform::kCopySlack > s.capacity && !s.Grow(needed + platform::kCopySlack)) {
    return false;
  }
  // The name may come straight from a mapped file, and this copy is where a
  // file cut short faults. So it goes first, into room past the end of the
  // list, and the list grows only once it has finished.
  platform::CopyShort(s.bytes + s.size, s.capacity - s.size, name.data(), name.size(), readable);
  try {
    s.ends.push_back(static_cast<std::uint32_t>(needed));
  } catch (const std::bad_alloc&) {
    return false;  // the list is as it was
  }
  s.size = needed;
  return true;
}

void TNameList::Add(std::string_view name) {
  if (!TryAdd(name)) throw std::bad_alloc();
}

bool operator==(const TNameList& a, const TNameList& b) {
  if (a.Count() != b.Count() || a.ByteCount() != b.ByteCount()) return false;
  if (a.Empty() || a.s_ == b.s_) return true;
  return a.s_->ends == b.s_->ends && std::memcmp(a.s_->bytes, b.s_->bytes, a.s_->size) == 0;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

using platform::ByteView;
using platform::PeImage;
using platform::RvaPlace;
using platform::SectionCursor;

// Where the export name table is, or why it cannot be read.
struct Table {
  ReadOutcome outcome = ReadOutcome::Complete;
  ByteView entries;
  std::uint32_t count = 0;
};

Table LocateNameTable(const PeImage& image, SectionCursor& cursor) {
  Table t;
  const LocatedDirectory located = LocateExportDirectory(image);
  t.outcome = located.outcome;
  if (t.outcome != ReadOutcome::Complete) return t;
  t.count = located.directory.numberOfNames;
  if (t.count == 0) return t;
  t.entries = LocateExportData(image, located.directory.addressOfNames, cursor,
                               ReadOutcome::TableInNoSection, ReadOutcome::TablePastEnd, t.outcome);
  return t;
}

// The names, one by one, in table order. Holds no objects with destructors,
// since a fault abandons it.
void ReadNames(ModuleReading& reading, INameSink& sink) {
  ReadReport& report = reading.report;
  const PeImage& image = reading.Image();
  SectionCursor cursor;
  const Table table = LocateNameTable(image, cursor);
  const std::uint64_t whole = table.entries.size / 4;  // entries wholly in the file
  const std::uint64_t expected = table.outcome != ReadOutcome::Complete
                                     ? 0
                                     : std::min<std::uint64_t>({table.count, whole, kMostNames});
  if (!sink.Begin(static_cast<std::size_t>(expected), image.View().size)) {
    report.outcome = ReadOutcome::SinkStopped;
    return;
  }
  if (table.outcome != ReadOutcome::Complete) {
    report.outcome = table.outcome;
    return;
  }
  for (std::uint64_t i = 0; i < table.count; ++i) {
    if (i > kLastNameIndex) {
      report.outcome = ReadOutcome::RangeExceeded;
      return;
    }
    const std::optional<std::uint32_t> rva = table.entries.U32At(4 * i);
    if (!rva) {
      report.outcome = ReadOutcome::TableCutShort;
      return;
    }
    std::string_view text;
    std::size_t readable = 0;
    if (!ExportString(image, *rva, cursor, ReadOutcome::NamePastEnd, ReadOutcome::NameUnterminated,
                      text, readable, report.outcome)) {
      return;
    }
    if (text.data() == nullptr) report.NameInNoSection(static_cast<std::size_t>(i) + 1);
    if (!sink.Name(text, readable)) {
      report.outcome = ReadOutcome::SinkStopped;
      return;
    }
    ++report.namesRead;
    // Keeps the sink's stores ahead of the next touch of the mapped file.
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

}  // namespace

bool TNameListSink::Begin(std::size_t expectedNames, std::uint64_t moduleBytes) {
  try {
    names_.Reserve(expectedNames, 0);
    expected_ = expectedNames;
    moduleBytes_ = moduleBytes;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool TNameListSink::Name(std::string_view name, std::size_t readable) {
  if (!names_.TryAdd(name, readable)) return false;
  // Once a few names are in, make room for all of them at once, from the
  // length of those so far, so the list grows once and not step by step;
  // but never for more than the module holds, which first names longer
  // than the rest would otherwise claim (names sharing their bytes grow the
  // list step by step past that, as they come).
  if (names_.Count() == kSample && expected_ > 2 * kSample) {
    const std::uint64_t perName = names_.ByteCount() / kSample + 1;
    const std::uint64_t estimate =
        std::min(perName * expected_ + expected_ / 8, moduleBytes_ + platform::kCopySlack);
    // The list holds at most 4 GiB of name bytes.
    if (estimate > names_.ByteCount() && estimate <= std::numeric_limits<std::uint32_t>::max()) {
      try {
        names_.Reserve(0, static_cast<std::size_t>(estimate));
      } catch (const std::bad_alloc&) {
        // Growing name by name still works.
      }
    }
  }
  return true;
}

std::string DescribeDamage(const ReadReport& report) {
  if (report.FellShort()) return DescribeReport(report);
  if (report.namesInNoSection == 0) return {};
  const std::string first = std::to_string(report.firstNameInNoSection);
  if (report.namesInNoSection == 1) return "Name " + first + " lies in no section";
  return std::to_string(report.namesInNoSection) +
         " names lie in no section, the first being name " + first;
}

std::string DescribeReport(const ReadReport& report) {
  const std::string n = std::to_string(report.namesRead);
  switch (report.outcome) {
    case ReadOutcome::Complete:
    case ReadOutcome::NoExportDirectory:
      return {};
    case ReadOutcome::NotModule:
      return platform::DescribeImageError(report.imageError, report.systemError);
    case ReadOutcome::DirectoryInNoSection:
      return "Export directory lies in no section";
    case ReadOutcome::DirectoryPastEnd:
      return "Export directory lies past the end of the file";
    case ReadOutcome::DirectoryCutShort:
      return "Export directory is cut short by the end of the file";
    case ReadOutcome::TableInNoSection:
      return "Name table lies in no section";
    case ReadOutcome::TablePastEnd:
      return "Name table lies past the end of the file";
    case ReadOutcome::TableCutShort:
      return "Name table runs past the end of the file after " + n + " names";
    case ReadOutcome::NamePastEnd:
      return "Name " + std::to_string(report.namesRead + 1) + " lies past the end of the file";
    case ReadOutcome::NameUnterminated:
      return "Name " + std::to_string(report.namesRead + 1) +
             " runs to the end of the file without a terminating NUL";
    case ReadOutcome::OrdinalTableInNoSection:
      return "Name ordinal table lies in no section";
    case ReadOutcome::OrdinalTablePastEnd:
      return "Name ordinal table lies past the end of the file";
    case ReadOutcome::OrdinalTableCutShort:
      return "Name ordinal table runs past the end of the file after " + n + " names";
    case ReadOutcome::AddressTableInNoSection:
      return "Export address table lies in no section";
    case ReadOutcome::AddressTablePastEnd:
      return "Export address table lies past the end of the file";
    case ReadOutcome::AddressTableCutShort:
      return "Export address table runs past the end of the file after " + n + " exports";
    case ReadOutcome::OrdinalPastAddressTable:
      return "Name " + std::to_string(report.namesRead + 1) +
             " has an ordinal past the end of the export address table";
    case ReadOutcome::ForwarderPastEnd:
      return "The forwarder of export " + std::to_string(report.namesRead + 1) +
             " lies past the end of the file";
    case ReadOutcome::ForwarderUnterminated:
      return "The forwarder of export " + std::to_string(report.namesRead + 1) +
             " runs to the end of the file without a terminating NUL";
    case ReadOutcome::FileShrank:
      return "File was cut short while it was read, after " + n + " names";
    case ReadOutcome::FileChanged:
      return "File was changed while it was read, after " + n + " names";
    case ReadOutcome::RangeExceeded:
      return ERangeError().what();
    case ReadOutcome::SinkStopped:
      return "Reading stopped after " + n + " names";
  }
  return {};
}

ReadReport ReadExportNameTable(const std::string& path, INameSink& sink) {
  return ReadModuleWith<ReadNames>(path, sink);
}

ReadReport ReadExportNameTable(ByteView module, INameSink& sink) {
  return ReadModuleWith<ReadNames>(module, sink);
}

void ReadExportNames(const std::string& FileName, TNameList& Names, bool CompleteReading) {
  // A complete reading lists exactly the same names.
  static_cast<void>(CompleteReading);
  TNameListSink sink(Names);  // clears the list before the file is touched
  const ReadReport report = ReadExportNameTable(FileName, sink);
  if (report.outcome == ReadOutcome::RangeExceeded) throw ERangeError();
  if (report.outcome == ReadOutcome::SinkStopped) {
    // Out of memory: no part of a list is left to be shown or saved as if it
    // were the module's, and its memory goes back.
    Names = TNameList();
    throw std::bad_alloc();
  }
}

}  // namespace kestrove
