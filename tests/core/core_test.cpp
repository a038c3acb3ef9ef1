#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/uHelper.h"
#include "tests/support/AsUser.h"
#include "tests/support/Guards.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using kestrove::ERangeError;
using kestrove::NameListSink;
using kestrove::ReadExportNames;
using kestrove::ReadExportNameTable;
using kestrove::ReadOutcome;
using kestrove::ReadReport;
using kestrove::TNameList;
using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;
using kestrove::testing::TempDir;
using kestrove::testing::WriteBytes;

namespace {

std::vector<std::string> ToVector(const TNameList& names) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < names.Count(); ++i) v.emplace_back(names[i]);
  return v;
}

TNameList ListOf(const std::vector<std::string>& names) {
  TNameList list;
  for (const auto& n : names) list.Add(n);
  return list;
}

// Reads `path` into `names`, telling how the reading ended.
ReadReport ReadWithReport(const std::string& path, TNameList& names) {
  NameListSink sink(names);
  return ReadExportNameTable(path, sink);
}

// Writes `module` into its own folder and reads it back.
struct Reading {
  std::vector<std::string> names;
  ReadOutcome outcome;
};

Reading Read(const PeModule& module) {
  TempDir dir;
  const std::string path = dir.File("module.dll");
  WriteBytes(path, BuildPe(module).bytes);
  TNameList names;
  const auto report = ReadWithReport(path, names);
  return {ToVector(names), report.outcome};
}

}  // namespace

TEST(TNameList, HoldsDuplicatesEmptyNamesAndHighBytesAndCopiesWhole) {
  const std::vector<std::string> input = {"b", "a", "", "a", std::string("\xE9t\xE9\x00x", 5)};
  TNameList list = ListOf(input);
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.ByteCount(), 1u + 1 + 0 + 1 + 5);
  EXPECT_EQ(ToVector(list), input);

  TNameList copy = list;
  EXPECT_EQ(copy, list);
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(ToVector(copy), input);  // the copy owns its bytes

  TNameList moved = std::move(copy);
  EXPECT_EQ(ToVector(moved), input);
  EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): moved-from is empty by design
  list = moved;
  EXPECT_EQ(list, moved);
}

// A copy shares the bytes but is a value of its own: changing either side
// never shows in the other.
TEST(TNameList, CopiesAreIndependentValues) {
  TNameList original = ListOf({"one", "two"});
  TNameList copy = original;
  EXPECT_EQ(copy[0].data(), original[0].data());  // shared bytes

  copy.Add("three");  // the copy takes its own bytes before it changes
  EXPECT_NE(copy[0].data(), original[0].data());
  EXPECT_EQ(ToVector(original), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ToVector(copy), (std::vector<std::string>{"one", "two", "three"}));

  TNameList view = original;
  original.Clear();  // a shared list lets go of the bytes rather than copy them
  original.Add("new");
  EXPECT_EQ(ToVector(view), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ToVector(original), std::vector<std::string>{"new"});

  TNameList reread = view;
  TempDir dir;
  PeModule m;
  m.names = {"Read"};
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  ReadExportNames(dir.File("m.dll"), reread, false);
  EXPECT_EQ(ToVector(view), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ToVector(reread), std::vector<std::string>{"Read"});
}

// Modules that read in full: what the list holds afterwards.
TEST(ReadExportNames, ListsNamesInTableOrder) {
  struct Case {
    const char* what;
    PeModule module;
    std::vector<std::string> expected;
    ReadOutcome outcome = ReadOutcome::Complete;
  };
  PeModule sorted;
  sorted.names = {"Alpha", "Beta", "Gamma"};
  PeModule plus = sorted;
  plus.pe32plus = true;
  PeModule unsorted;
  unsorted.names = {"zeta", "Alpha", "mu", "Beta"};
  PeModule duplicates;
  duplicates.names = {"Same", "Same", "Other", "Same"};
  PeModule highBytes;
  highBytes.names = {"caf\xE9", "\xFF\x80\x7F", "plain"};
  PeModule outside;
  outside.names = {"First", "Lost", "Third", "Gone"};
  outside.nameRva = {{1, 0x00000010}, {3, 0xFFFFFFF0}};  // headers; no section
  PeModule forwarded;  // forwarders carry their exported name like any other
  forwarded.names = {"ExitProcess", "HeapAlloc"};
  PeModule ordinalsOnly;
  ordinalsOnly.names = {};
  PeModule noExports;
  noExports.names = {"Hidden"};
  noExports.exportDirectory = false;
  PeModule namesAtTheEnd = sorted;
  namesAtTheEnd.namesLast = true;
  PeModule empty;
  empty.names = {""};

  const Case cases[] = {
      {"three names", sorted, {"Alpha", "Beta", "Gamma"}},
      {"PE32+", plus, {"Alpha", "Beta", "Gamma"}},
      {"unsorted table", unsorted, {"zeta", "Alpha", "mu", "Beta"}},
      {"duplicates", duplicates, {"Same", "Same", "Other", "Same"}},
      {"bytes above 0x7F", highBytes, {"caf\xE9", "\xFF\x80\x7F", "plain"}},
      {"name outside every section", outside, {"First", "", "Third", ""}},
      {"forwarded exports", forwarded, {"ExitProcess", "HeapAlloc"}},
      {"ordinal-only module", ordinalsOnly, {}},
      {"no export directory", noExports, {}, ReadOutcome::NoExportDirectory},
      {"names at the end of the file", namesAtTheEnd, {"Alpha", "Beta", "Gamma"}},
      {"an empty name", empty, {""}},
  };
  for (const Case& c : cases) {
    const Reading r = Read(c.module);
    EXPECT_EQ(r.names, c.expected) << c.what;
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
  }
}

// Damaged tables end the reading and keep the names read so far.
TEST(ReadExportNames, StopsAtADamagedTableKeepingWhatWasRead) {
  struct Case {
    const char* what;
    PeModule module;
    std::vector<std::string> expected;
    ReadOutcome outcome;
  };
  PeModule pastEnd;
  pastEnd.names = {"One", "Two"};
  pastEnd.numberOfNames = 5;  // the table ends the file after two entries
  PeModule huge = pastEnd;
  huge.numberOfNames = 0xFFFFFFFF;
  PeModule unterminated;
  unterminated.names = {"One", "Two", "Thre"};
  unterminated.namesLast = true;
  unterminated.terminateLast = false;
  PeModule tableNowhere;
  tableNowhere.names = {"One"};
  tableNowhere.addressOfNames = 0x00FFFFF0;
  PeModule tableAtTheTop;
  tableAtTheTop.names = {"One"};
  tableAtTheTop.addressOfNames = 0xFFFFFFFC;

  const Case cases[] = {
      {"NumberOfNames past the end", pastEnd, {"One", "Two"}, ReadOutcome::TableCutShort},
      {"NumberOfNames 0xFFFFFFFF", huge, {"One", "Two"}, ReadOutcome::TableCutShort},
      {"last name without a NUL", unterminated, {"One", "Two"}, ReadOutcome::NameUnterminated},
      {"name table in no section", tableNowhere, {}, ReadOutcome::TableInNoSection},
      {"name table RVA near 0xFFFFFFFF", tableAtTheTop, {}, ReadOutcome::TableInNoSection},
  };
  for (const Case& c : cases) {
    const Reading r = Read(c.module);
    EXPECT_EQ(r.names, c.expected) << c.what;
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
  }
}

// Sections and addresses that a well-formed linker never writes.
TEST(ReadExportNames, HandlesOddLayouts) {
  PeModule m;
  m.names = {"One", "Two", "Three"};
  struct Case {
    const char* what;
    void (*damage)(kestrove::testing::PeBytes&);
    std::vector<std::string> expected;
    ReadOutcome outcome;
  };
  const Case cases[] = {
      {"overlapping sections: the first that holds an address answers",
       [](kestrove::testing::PeBytes& pe) {
         const auto text = pe.layout.sectionTable;
         const auto edata = text + 40;
         pe.Put32(text + 12, pe.Get32(edata + 12));  // same RVA
         pe.Put32(text + 16, pe.Get32(edata + 16));  // same size
         pe.Put32(text + 20, pe.Get32(edata + 20));  // same file data
       },
       {"One", "Two", "Three"},
       ReadOutcome::Complete},
      // Below SizeOfHeaders the headers answer, as the image-help service
      // finds a directory there in a flat file: here 40 bytes of zeros.
      {"export directory in the headers",
       [](kestrove::testing::PeBytes& pe) { pe.Put32(pe.layout.exportEntry, 0x40); },
       {},
       ReadOutcome::Complete},
      {"export directory in the headers, its tables in a section",
       [](kestrove::testing::PeBytes& pe) {
         constexpr std::uint32_t kInHeaders = 0x300;  // past the section table
         std::copy_n(pe.bytes.begin() + static_cast<std::ptrdiff_t>(pe.layout.exportDirectory), 40,
                     pe.bytes.begin() + kInHeaders);
         pe.Put32(pe.layout.exportEntry, kInHeaders);
       },
       {"One", "Two", "Three"},
       ReadOutcome::Complete},
      // The directory's lookup takes no section cursor: the name table's is
      // the first lookup that may start from the section it found.
      {"a section over the name table before the one that holds the directory",
       [](kestrove::testing::PeBytes& pe) {
         const auto table = static_cast<std::uint32_t>(pe.layout.nameTable);
         const auto reversed = static_cast<std::uint32_t>(pe.bytes.size());
         for (std::uint32_t i = 0; i < 3; ++i) {
           const std::uint32_t entry = pe.Get32(table + 4 * (2 - i));
           for (int b = 0; b < 4; ++b)
             pe.bytes.push_back(static_cast<std::uint8_t>(entry >> (8 * b)));
         }
         const auto text = pe.layout.sectionTable;
         pe.Put32(text + 12,
                  pe.layout.edataRva + (table - static_cast<std::uint32_t>(pe.layout.edataOffset)));
         pe.Put32(text + 16, 12);
         pe.Put32(text + 20, reversed);
       },
       {"Three", "Two", "One"},
       ReadOutcome::Complete},
      {"export directory cut short by the end of the file",
       [](kestrove::testing::PeBytes& pe) {
         pe.Put32(pe.layout.exportEntry,
                  pe.layout.edataRva +
                      static_cast<std::uint32_t>(pe.bytes.size() - pe.layout.edataOffset - 20));
       },
       {},
       ReadOutcome::DirectoryCutShort},
      {"no data directories at all",
       [](kestrove::testing::PeBytes& pe) {
         pe.Put32(pe.layout.exportEntry - 4, 0);  // NumberOfRvaAndSizes
       },
       {},
       ReadOutcome::NoExportDirectory},
      {"export section at the top of the address space",
       [](kestrove::testing::PeBytes& pe) {
         // Moving .edata to 0xFFFFF000 leaves every address in it pointing
         // nowhere, and the directory cannot wrap round to low addresses.
         pe.Put32(pe.layout.sectionTable + 40 + 12, 0xFFFFF000);
         pe.Put32(pe.layout.exportEntry, 0xFFFFF000);
       },
       {},
       ReadOutcome::TableInNoSection},
  };
  for (const Case& c : cases) {
    kestrove::testing::PeBytes pe = BuildPe(m);
    c.damage(pe);
    TempDir dir;
    WriteBytes(dir.File("m.dll"), pe.bytes);
    TNameList names;
    const auto report = ReadWithReport(dir.File("m.dll"), names);
    EXPECT_EQ(ToVector(names), c.expected) << c.what;
    EXPECT_EQ(report.outcome, c.outcome) << c.what;
  }
}

// What a reading reserves is bounded by what the file can hold: a 6 MB
// module whose first names are long and the rest one byte long does not
// make the list take gigabytes on the strength of its first names.
TEST(ReadExportNames, ReservesNoMoreThanTheFileCanHold) {
  TempDir dir;
  PeModule m;
  for (int i = 0; i < 64; ++i)
    m.names.push_back(std::string(4000, static_cast<char>('A' + i % 26)));
  m.names.resize(1'048'576, "z");
  WriteBytes(dir.File("skewed.dll"), BuildPe(m).bytes);
  const std::string peak = kestrove::testing::InChildProcess([&] {
    TNameList names;
    ReadExportNames(dir.File("skewed.dll"), names, false);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::to_string(names.Count()) + " names, " + std::to_string(usage.ru_maxrss / 1024);
  });
  const std::size_t comma = peak.find(", ");
  ASSERT_NE(comma, std::string::npos) << peak;
  EXPECT_EQ(peak.substr(0, comma), "1048576 names");
  EXPECT_LT(std::stol(peak.substr(comma + 2)), 1024) << "peak resident MiB: " << peak;
}

// Memory that runs out while a module is read leaves the list empty, not
// holding part of the module's names as if they were all of them.
TEST(ReadExportNames, RunningOutOfMemoryLeavesTheListEmpty) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVE_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KESTROVE_ADDRESS_SANITIZER)
  GTEST_SKIP() << "an address space limit stops the address sanitizer itself";
#endif
  TempDir dir;
  PeModule m;
  m.names = {std::string(4000, 'N')};
  m.sharedNameCount = 1'000'000;  // 4 GB of names from a small file
  WriteBytes(dir.File("huge.dll"), BuildPe(m).bytes);
  const std::string outcome = kestrove::testing::InChildProcess([&]() -> std::string {
    const rlimit limit{std::size_t{1} << 30, std::size_t{1} << 30};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return "no limit";
    TNameList names;
    names.Add("from an earlier module");
    try {
      ReadExportNames(dir.File("huge.dll"), names, false);
      return "read " + std::to_string(names.Count());
    } catch (const std::bad_alloc&) {
      return "out of memory, " + std::to_string(names.Count()) + " names left";
    }
  });
  EXPECT_EQ(outcome, "out of memory, 0 names left");
}

// Another program rewrites the file in place, at the same size, while it is
// read: what was read may mix old and new names, and the reading says the
// file changed.
TEST(ReadExportNames, AFileRewrittenWhileItIsReadIsReportedAsChanged) {
  TempDir dir;
  const std::string path = dir.File("rewritten.dll");
  PeModule before, after;
  before.names = {"Alpha", "Bravo", "Charlie"};
  after.names = {"Delta", "Hotel", "Juliet!"};  // the same lengths, other bytes
  const auto old = BuildPe(before);
  static std::vector<std::uint8_t> rewritten;
  rewritten = BuildPe(after).bytes;
  ASSERT_EQ(rewritten.size(), old.bytes.size());
  WriteBytes(path, old.bytes);
  // An hour ago, so that the rewrite shows in the times however coarse.
  const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0), 0);
  {
    const kestrove::testing::MappedHookGuard hook(
        [](const std::string& file, kestrove::platform::ByteView) {
          const int fd = ::open(file.c_str(), O_WRONLY);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(::pwrite(fd, rewritten.data(), rewritten.size(), 0),
                    static_cast<ssize_t>(rewritten.size()));
          ::close(fd);
        });
    TNameList names;
    const auto report = ReadWithReport(path, names);
    EXPECT_EQ(report.outcome, ReadOutcome::FileChanged);
    EXPECT_EQ(kestrove::DescribeDamage(report),
              "File was changed while it was read, after 3 names");
  }
  TNameList names;
  EXPECT_EQ(ReadWithReport(path, names).outcome, ReadOutcome::Complete);
  EXPECT_EQ(ToVector(names), after.names);
}

// Another program cuts the file short after it was mapped. Pages past the
// new end raise a bus error when touched, whether in the headers or in the
// names; bytes past it within its last page read as zeros with no fault.
// Either way the reading ends as cut short, with the names read before.
TEST(ReadExportNames, AFileCutShortWhileItIsReadEndsTheReadingSafely) {
  TempDir dir;
  const std::string path = dir.File("shrinking.dll");
  PeModule m;
  m.namesLast = true;
  m.names = kestrove::testing::BenchmarkNames(200'000);
  const auto pe = BuildPe(m);
  const std::uint64_t namesStart = pe.layout.nameTable + 4 * 200'000;

  struct Case {
    const char* what;
    std::uint64_t cutTo;
    std::size_t fewest, most;  // names read before the reading ended
  };
  const Case cases[] = {
      {"cut to nothing: the headers fault", 0, 0, 0},
      {"cut in the names", namesStart + 1'000'000, 30'000, 199'999},
      {"cut within the last page", pe.bytes.size() - 10, 199'999, 200'000},
  };
  static std::uint64_t cutTo;
  {
    const kestrove::testing::MappedHookGuard hook(
        [](const std::string& file, kestrove::platform::ByteView) {
          ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(cutTo)), 0);
        });
    for (const Case& c : cases) {
      WriteBytes(path, pe.bytes);
      cutTo = c.cutTo;
      TNameList names;
      const auto report = ReadWithReport(path, names);
      EXPECT_EQ(report.outcome, ReadOutcome::FileShrank) << c.what;
      EXPECT_GE(names.Count(), c.fewest) << c.what;
      EXPECT_LE(names.Count(), c.most) << c.what;
      EXPECT_EQ(report.namesRead, names.Count()) << c.what;
      if (names.Count() > 30'000) {
        EXPECT_EQ(names[30'000], "Kestrove_ExportedName_0030000") << c.what;
      }
    }
  }

  // The program goes on: the next reading of a sound file works.
  WriteBytes(path, pe.bytes);
  TNameList names;
  ReadExportNames(path, names, false);
  EXPECT_EQ(names.Count(), 200'000u);
}

// Data the section headers promise but the file lacks is damage, not a name
// in no section: the reading ends there with the names read so far.
TEST(ReadExportNames, DataPromisedPastTheEndOfTheFileIsDamage) {
  PeModule m;
  m.names = {"Alpha", "Beta", "Gamma"};
  m.namesLast = true;
  const auto pe = BuildPe(m);
  struct Case {
    const char* what;
    std::uint64_t keep;  // bytes of the file kept
    std::vector<std::string> expected;
    ReadOutcome outcome;
  };
  const std::uint64_t namesAt = pe.layout.nameTable + 4 * 3;
  const Case cases[] = {
      {"directory past the end", pe.layout.exportDirectory, {}, ReadOutcome::DirectoryPastEnd},
      {"directory cut by the end",
       pe.layout.exportDirectory + 20,
       {},
       ReadOutcome::DirectoryCutShort},
      {"table past the end", pe.layout.nameTable, {}, ReadOutcome::TablePastEnd},
      {"table cut by the end", pe.layout.nameTable + 2, {}, ReadOutcome::TableCutShort},
      {"names past the end", namesAt, {}, ReadOutcome::NamePastEnd},
      {"the last name past the end", namesAt + 11, {"Alpha", "Beta"}, ReadOutcome::NamePastEnd},
      {"the last name cut", namesAt + 13, {"Alpha", "Beta"}, ReadOutcome::NameUnterminated},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::uint8_t> bytes = pe.bytes;
    bytes.resize(c.keep);
    WriteBytes(dir.File("cut.dll"), bytes);
    TNameList names;
    const auto report = ReadWithReport(dir.File("cut.dll"), names);
    EXPECT_EQ(ToVector(names), c.expected) << c.what;
    EXPECT_EQ(report.outcome, c.outcome) << c.what;
  }
}

// A FIFO, a device or a folder is no module, and asking never waits for a
// writer that may never come.
TEST(ReadExportNames, RefusesWhatIsNoRegularFileWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.dll");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.Path().string()}) {
    TNameList names;
    const auto report = ReadWithReport(path, names);
    EXPECT_EQ(report.outcome, ReadOutcome::NotModule) << path;
    EXPECT_EQ(report.imageError, kestrove::platform::ImageError::NotRegularFile) << path;
    EXPECT_EQ(kestrove::DescribeReport(report), "Not a regular file") << path;
  }
}

TEST(ReadExportNames, ClearsTheListForFilesItCannotUse) {
  TempDir dir;
  WriteBytes(dir.File("empty.dll"), std::vector<std::uint8_t>());
  WriteBytes(dir.File("text.txt"), std::vector<std::uint8_t>(100, 'a'));
  PeModule m;
  m.names = {"Kept"};
  WriteBytes(dir.File("good.dll"), BuildPe(m).bytes);

  for (const std::string& path :
       std::vector<std::string>{dir.File("empty.dll"), dir.File("text.txt"),
                                dir.File("missing.dll"), dir.Path().string()}) {
    TNameList names;
    ReadExportNames(dir.File("good.dll"), names, false);
    ASSERT_EQ(names.Count(), 1u);
    ReadExportNames(path, names, false);
    EXPECT_TRUE(names.Empty()) << path;
  }
}

TEST(ReadExportNames, ASecondModuleReplacesTheFirst) {
  TempDir dir;
  PeModule first;
  first.names = {"A1", "A2", "A3"};
  PeModule second;
  second.names = {"B1"};
  WriteBytes(dir.File("first.dll"), BuildPe(first).bytes);
  WriteBytes(dir.File("second.dll"), BuildPe(second).bytes);
  TNameList names;
  ReadExportNames(dir.File("first.dll"), names, false);
  ReadExportNames(dir.File("second.dll"), names, false);
  EXPECT_EQ(ToVector(names), std::vector<std::string>{"B1"});
}

TEST(ReadExportNames, CompleteReadingListsTheSameNames) {
  TempDir dir;
  PeModule m;
  m.names = {"b", "a", "b", ""};
  m.nameRva = {{3, 0xFFFF0000}};
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  TNameList plain;
  TNameList complete;
  ReadExportNames(dir.File("m.dll"), plain, false);
  ReadExportNames(dir.File("m.dll"), complete, true);
  EXPECT_EQ(plain, complete);
  EXPECT_EQ(plain.Count(), 4u);
}

// The name pointer table is read up to index 0xFFFFF; one more name raises
// the range error with every name read so far kept.
TEST(ReadExportNames, RaisesTheRangeErrorPastTheLimitKeepingTheNames) {
  TempDir dir;
  PeModule atLimit;
  atLimit.names = {"N"};
  atLimit.sharedNameCount = 1'048'576;
  PeModule overLimit = atLimit;
  overLimit.sharedNameCount = 1'048'577;
  WriteBytes(dir.File("at.dll"), BuildPe(atLimit).bytes);
  WriteBytes(dir.File("over.dll"), BuildPe(overLimit).bytes);

  TNameList names;
  ReadExportNames(dir.File("at.dll"), names, false);
  EXPECT_EQ(names.Count(), 1'048'576u);

  try {
    ReadExportNames(dir.File("over.dll"), names, false);
    FAIL() << "no range error";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "Range check error");
  }
  ASSERT_EQ(names.Count(), 1'048'576u);
  EXPECT_EQ(names[0], "N");
  EXPECT_EQ(names[1'048'575], "N");
}

TEST(ReadExportNames, DescribesWhyAReadingFellShort) {
  struct Case {
    ReadOutcome outcome;
    const char* message;
  };
  const Case cases[] = {
      {ReadOutcome::Complete, ""},
      {ReadOutcome::NoExportDirectory, ""},
      {ReadOutcome::DirectoryInNoSection, "Export directory lies in no section"},
      {ReadOutcome::DirectoryPastEnd, "Export directory lies past the end of the file"},
      {ReadOutcome::DirectoryCutShort, "Export directory is cut short by the end of the file"},
      {ReadOutcome::TableInNoSection, "Name table lies in no section"},
      {ReadOutcome::TablePastEnd, "Name table lies past the end of the file"},
      {ReadOutcome::TableCutShort, "Name table runs past the end of the file after 2 names"},
      {ReadOutcome::NamePastEnd, "Name 3 lies past the end of the file"},
      {ReadOutcome::NameUnterminated,
       "Name 3 runs to the end of the file without a terminating NUL"},
      {ReadOutcome::FileShrank, "File was cut short while it was read, after 2 names"},
      {ReadOutcome::RangeExceeded, "Range check error"},
  };
  for (const Case& c : cases) {
    kestrove::ReadReport report;
    report.outcome = c.outcome;
    report.namesRead = 2;
    EXPECT_EQ(kestrove::DescribeReport(report), c.message);
    EXPECT_EQ(report.FellShort(), c.message[0] != '\0');
  }
  kestrove::ReadReport report;
  report.outcome = ReadOutcome::NotModule;
  report.imageError = kestrove::platform::ImageError::NoSuchFile;
  EXPECT_EQ(kestrove::DescribeReport(report), "No such file or directory");
  report.imageError = kestrove::platform::ImageError::CannotOpen;
  report.systemError = EACCES;
  EXPECT_EQ(kestrove::DescribeReport(report), "Permission denied");
}
