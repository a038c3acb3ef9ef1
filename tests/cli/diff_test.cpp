// --diff: what changed between two modules, and its exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/CliTesting.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using namespace kestrove::testing;

// --diff: removed, added and renumbered names and changed forwarders, in
// byte order within each group, plain and as JSON; exit status 1 when a
// program built against OLD could fail with NEW, 0 when NEW only adds.
TEST(KestroveNames, DiffSaysWhatChangedAndGatesOnRemovals) {
  TempDir dir;
  PeModule before;
  before.names = {"Keep", "Gone", "Moved", "Fwd"};
  before.addresses = {0x1000, 0x1000, 0x1000, 0, 0x1000};  // the last: by ordinal only
  before.forwarders = {{3, "NTDLL.Old"}};
  WriteBytes(dir.File("old.dll"), BuildPe(before).bytes);
  PeModule after;
  after.names = {"Keep", "Fwd", "New", "Moved"};
  after.addresses = {0x1000, 0, 0x1000, 0x1000};
  after.forwarders = {{1, "NTDLL.New"}};
  WriteBytes(dir.File("new.dll"), BuildPe(after).bytes);
  PeModule more = before;
  more.names.push_back("Extra");
  more.addresses->push_back(0x1000);
  WriteBytes(dir.File("more.dll"), BuildPe(more).bytes);

  const CliRun r = Names(dir, {"--diff", "old.dll", "new.dll"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "removed\tGone\t@2\n"
            "removed\t-\t@5\n"
            "added\tNew\t@3\n"
            "renumbered\tFwd\t@4\t@2\n"
            "renumbered\tMoved\t@3\t@4\n"
            "forwarder\tFwd\tNTDLL.Old\tNTDLL.New\n");
  const CliRun json = Names(dir, {"old.dll", "--json", "new.dll", "--diff"});
  EXPECT_EQ(json.status, 1);
  WriteBytes(dir.File("diff.json"), json.out);
  const std::string cd = "cd '" + dir.Path().string() + "' && ";
  ASSERT_EQ(std::system((cd + "jq -c '[.removed, .added, .renumbered, .forwarders]' diff.json "
                              ">summary")
                            .c_str()),
            0)
      << json.out;
  EXPECT_EQ(ReadWholeFile(dir.File("summary")),
            "[[{\"name\":\"Gone\",\"ordinal\":2},{\"name\":null,\"ordinal\":5}],"
            "[{\"name\":\"New\",\"ordinal\":3}],"
            "[{\"name\":\"Fwd\",\"old\":4,\"new\":2},{\"name\":\"Moved\",\"old\":3,\"new\":4}],"
            "[{\"name\":\"Fwd\",\"old\":\"NTDLL.Old\",\"new\":\"NTDLL.New\"}]]\n");

  const CliRun adds = Names(dir, {"--diff", "old.dll", "more.dll"});
  EXPECT_EQ(adds.status, 0) << adds.err;
  // Export 5, by ordinal only before, now has a name: added, not removed.
  EXPECT_EQ(adds.out, "added\tExtra\t@5\nadded\t-\t@6\n");
  const CliRun same = Names(dir, {"--diff", "old.dll", "old.dll"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  // A copy of the same bytes: nothing changed, said as every change is.
  WriteBytes(dir.File("copy.dll"), ReadWholeFile(dir.File("old.dll")));
  const CliRun copy = Names(dir, {"--diff", "old.dll", "copy.dll"});
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(copy.out, "");
  EXPECT_EQ(Names(dir, {"--diff", "--json", "old.dll", "copy.dll"}).out,
            "{\"old\": \"old.dll\", \"new\": \"copy.dll\",\n\"removed\": [],\n\"added\": [],\n"
            "\"renumbered\": [],\n\"forwarders\": []}\n");
  const CliRun missing = Names(dir, {"--diff", "old.dll", "missing.dll"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "kestrove-names: missing.dll: No such file or directory\n");
  // An output that cannot be written is trouble too, whatever the modules say.
  const int full = std::system(("cd '" + dir.Path().string() + "' && " + Quote(KESTROVE_NAMES) +
                                " --diff old.dll more.dll >/dev/full 2>full.err")
                                   .c_str());
  EXPECT_EQ(WIFEXITED(full) ? WEXITSTATUS(full) : -1, 2);
  EXPECT_EQ(ReadWholeFile(dir.File("full.err")),
            "kestrove-names: standard output: No space left on device\n");
}

// A name the table holds twice counts once, by its first export, whether
// the repeat is next to it or not; the repeat's ordinal is still one the
// module has.
TEST(KestroveNames, DiffCountsARepeatedNameByItsFirstExport) {
  TempDir dir;
  PeModule next;  // A@1, A@2 (the repeat), B@3
  next.names = {"A", "A", "B"};
  PeModule unnamed;  // A@1, B@3, and @2 with no name
  unnamed.names = {"A", "B"};
  unnamed.ordinals = std::vector<std::uint16_t>{0, 2};
  unnamed.addresses = std::vector<std::uint32_t>{0x1000, 0x1000, 0x1000};
  PeModule apart;  // B@1, A@2, B@3: out of order
  apart.names = {"B", "A", "B"};
  PeModule swapped;  // A@2, B@1
  swapped.names = {"A", "B"};
  swapped.ordinals = std::vector<std::uint16_t>{1, 0};
  for (const auto& [file, module] : {std::pair<const char*, const PeModule*>{"next.dll", &next},
                                     {"unnamed.dll", &unnamed},
                                     {"apart.dll", &apart},
                                     {"swapped.dll", &swapped}}) {
    WriteBytes(dir.File(file), BuildPe(*module).bytes);
  }
  const CliRun same = Names(dir, {"--diff", "next.dll", "unnamed.dll"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  const CliRun back = Names(dir, {"--diff", "unnamed.dll", "next.dll"});
  EXPECT_EQ(back.out, "");
  // B is @1 in both by its first export, not renumbered from its second.
  const CliRun firstB = Names(dir, {"--diff", "apart.dll", "swapped.dll"});
  EXPECT_EQ(firstB.status, 0) << firstB.err;
  EXPECT_EQ(firstB.out, "");
}

// A real pair: the i686 and x86_64 builds of the same library differ in
// their mangled names and ordinals; the diff is stable and its counts add
// up to the two listings.
TEST(KestroveNames, DiffOfTheTwoBuildsOfARuntimeLibrary) {
  const std::string i686 = "/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll";
  const std::string x64 = "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/libstdc++-6.dll";
  if (!std::filesystem::exists(i686) || !std::filesystem::exists(x64)) {
    GTEST_SKIP() << "the mingw-w64 runtime DLLs are not installed";
  }
  TempDir dir;
  const CliRun r = Names(dir, {"--diff", i686, x64});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Names(dir, {"--diff", i686, x64}).out, r.out);
  std::size_t removed = 0, added = 0;
  for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
    removed += r.out.compare(at, 8, "removed\t") == 0;
    added += r.out.compare(at, 6, "added\t") == 0;
  }
  const auto count = [&](const std::string& path) {
    const std::string names = Names(dir, {path}).out;
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), '\n'));
  };
  EXPECT_GT(removed, 0u);
  EXPECT_GT(added, 0u);
  EXPECT_EQ(count(i686) - removed, count(x64) - added);
}
