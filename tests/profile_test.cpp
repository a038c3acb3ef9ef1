/*
 * Tests AtomicFile, which stages a file's new content and puts it at the path only on Commit,
 * together with ProfileFile, whose reads and writes sit on top of it. Save runs Open, Write and
 * Commit in that order, stops at the first that fails, and returns AtomicFile's Error text, the
 * system's message such as "Permission denied". StatOf and EntriesIn let tests check that a file
 * kept its inode, links and owner, and that nothing was left beside it in its folder. Tests that
 * need root, a mount or device nodes skip themselves when these are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "AsUser.h"
#include "AtomicFile.h"
#include "Guards.h"
#include "PeWriter.h"
#include "Profile.h"
#include "TempDir.h"

using kestrove::platform::AtomicFile;
using kestrove::platform::EProfileWriteError;
using kestrove::platform::ParseProfileInteger;
using kestrove::platform::ProfileFile;
using kestrove::testing::AsUser;
using kestrove::testing::kNobody;
using kestrove::testing::ReadWholeFile;
using kestrove::testing::TempDir;
using kestrove::testing::WriteBytes;

namespace {

// Writes `content` to `path` through an AtomicFile: "ok", or the error.
std::string Save(const std::string& path, const std::string& content) {
  // The || chain short-circuits: Write is never called after a failed Open, nor Commit after a
  // failed Write, so Error holds the first failure.
  AtomicFile file;
  if (!file.Open(path) || !file.Write(content.data(), content.size()) || !file.Commit()) {
    return file.Error();
  }
  return "ok";
}

// The result of stat is not checked. For a path that cannot be stat'ed, every field stays zero
// from the value-initialised struct.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Counts only the folder's direct entries. A count equal to the files the test made shows that no
// staged file was left.
std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

}  // namespace

// Rows expecting 99 are refused texts: a lone prefix, a unit, a blank, or a value too wide for 32
// bits. "$FFFFFFFF" reads as -1, while "$100000000" does not fit.
TEST(ProfileInteger, ReadsDecimalAndBothHexFormsAndNothingElse) {
  struct Case {
    const char* text;
    long expected;
  };
  const Case cases[] = {
      {"12", 12},
      {"-3", -3},
      {"+7", 7},
      {"$0C", 12},
      {"0x0C", 12},
      {"0X1f", 31},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"abc", 99},
      {"", 99},
      {"12pt", 99},
      {"$", 99},
      {"0x", 99},
      {"1 2", 99},
      {"2147483648", 99},
      {"$100000000", 99},
      {"99999999999999999999", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProfileInteger(c.text, 99), c.expected) << c.text;
}

TEST(ProfileFile, ReadsSectionsAndKeysWhateverTheirCaseAndBlanks) {
  TempDir dir;
  const std::string path = dir.File("k.ini");
  WriteBytes(path,
             "; comment\r\n"
             "[Other]\r\n"
             "Font.Name=Wrong\r\n"
             "  [ settings ]  \r\n"
             "  font.name  =  Courier New  \r\n"
             "Font.Size=$0C\r\n"
             "Font.Style=\"BOLD ITALIC\"\r\n"
             "Font.Name=Second\r\n"
             "[Settings]\r\n"
             "Extra=from the duplicate section\r\n");
  const ProfileFile ini(path, "k.ini");
  EXPECT_EQ(ini.ReadString("Settings", "Font.Name", "Tahoma"), "Courier New");
  EXPECT_EQ(ini.ReadInteger("Settings", "Font.Size", 8), 12);
  EXPECT_EQ(ini.ReadString("SETTINGS", "FONT.STYLE", ""), "BOLD ITALIC");
  EXPECT_EQ(ini.ReadString("Settings", "Missing", "fallback"), "fallback");
  // Extra sits only in a later [Settings], and lookups use the first matching section alone, so
  // the fallback comes back.
  EXPECT_EQ(ini.ReadString("Settings", "Extra", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("Nowhere", "Font.Name", "Tahoma"), "Tahoma");
  EXPECT_EQ(ini.ReadString("Other", "Font.Name", ""), "Wrong");
}

// Damaged or odd files give the defaults or the right value, never a crash.
TEST(ProfileFile, SurvivesOddFiles) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;  // Font.Name read with the default "Tahoma"
  };
  std::string binary;
  // With odd 131, (i * 131 + 7) % 256 runs through all 256 byte values in each cycle, so every
  // byte, NUL and newline included, occurs in the 4096.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  // The NUL row gives its length, 33 (11 + 6 + 16), since a plain literal would end at the first
  // NUL.
  const Case cases[] = {
      {"missing file", "", "Tahoma"},
      {"no final newline", "[Settings]\nFont.Name=Arial", "Arial"},
      {"LF endings", "[Settings]\nFont.Name=Arial\n", "Arial"},
      {"CR LF endings", "[Settings]\r\nFont.Name=Arial\r\n", "Arial"},
      {"NUL bytes", std::string("[Settings]\n\0\0x=\0\nFont.Name=Arial\n", 33), "Arial"},
      {"binary garbage", binary, "Tahoma"},
      {"unterminated section", "[Settings\nFont.Name=Arial\n", "Tahoma"},
      {"key without value", "[Settings]\nFont.Name=\n", ""},
      {"line without equals", "[Settings]\nFont.Name\n", "Tahoma"},
      {"a 10 MB line first",
       "[Settings]\nJunk=" + std::string(10 << 20, 'j') + "\nFont.Name=Arial\n", "Arial"},
      {"duplicate keys: the first counts", "[Settings]\nFont.Name=A\nFont.Name=B\n", "A"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("k.ini");
    if (std::string(c.what) != "missing file") WriteBytes(path, c.content);
    const ProfileFile ini(path, "k.ini");
    EXPECT_EQ(ini.ReadString("Settings", "Font.Name", "Tahoma"), c.expected) << c.what;
  }
}

TEST(ProfileFile, WritesCreateTheFileAndKeepEveryOtherLine) {
  TempDir dir;
  const std::string path = dir.File("sub/k.ini");
  ProfileFile ini(path, "k.ini");
  ini.WriteString("Settings", "Font.Name", "Tahoma");
  ini.WriteInteger("Settings", "Font.Size", 10);
  ini.WriteString("Settings", "Font.Style", "fsBold,fsItalic");
  EXPECT_EQ(ReadWholeFile(path),
            "[Settings]\nFont.Name=Tahoma\nFont.Size=10\nFont.Style=fsBold,fsItalic\n");

  const std::string rich =
      "; kept comment\r\n"
      "[First]\r\n"
      "a=1\r\n"
      "\r\n"
      "[settings]\r\n"
      "font.size = 3\r\n"
      "Other=x\r\n"
      "\r\n"
      "[Last]\r\n"
      "b=2";
  // Writes from here start from the replaced bytes, which shows the ini object reads the file anew
  // for each write.
  WriteBytes(path, rich);
  ini.WriteInteger("Settings", "Font.Size", 12);
  ini.WriteString("Settings", "Font.Name", "Arial");
  ini.WriteString("New", "k", "v");
  // Font.Size keeps its place in [settings], rewritten in the caller's spelling. The added key,
  // the added section and the completed last line all use CRLF.
  EXPECT_EQ(ReadWholeFile(path),
            "; kept comment\r\n"
            "[First]\r\n"
            "a=1\r\n"
            "\r\n"
            "[settings]\r\n"
            "Font.Size=12\r\n"
            "Other=x\r\n"
            "Font.Name=Arial\r\n"
            "\r\n"
            "[Last]\r\n"
            "b=2\r\n"
            "[New]\r\n"
            "k=v\r\n");
  EXPECT_EQ(ini.ReadInteger("Settings", "Font.Size", 8), 12);
}

// Every line but the key's keeps its bytes, line endings included, however
// mixed they are; writing the same value twice changes nothing.
TEST(ProfileFile, WritesKeepOtherLinesByteForByte) {
  using kestrove::platform::ProfileReplace;
  const std::string content = "\n[Other]x\r\n[Settings]\r\nk=v\r\r\n\r[Other]\nlast";
  // The new key goes after k=v and before the CR-only empty line that precedes the second [Other].
  const std::string written = ProfileReplace(content, "Settings", "Font.Name", "Tahoma");
  EXPECT_EQ(written, "\n[Other]x\r\n[Settings]\r\nk=v\r\r\nFont.Name=Tahoma\n\r[Other]\nlast");
  EXPECT_EQ(ProfileReplace(written, "Settings", "Font.Name", "Tahoma"), written);
  EXPECT_EQ(ProfileReplace(written, "SETTINGS", "font.name", "Arial"),
            "\n[Other]x\r\n[Settings]\r\nk=v\r\r\nfont.name=Arial\n\r[Other]\nlast");
  EXPECT_EQ(ProfileReplace("a=1", "New", "k", "v"), "a=1\n[New]\nk=v\n");
}

TEST(ProfileFile, ARefusedWriteSaysSoAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("k.ini");
  WriteBytes(path, "[Settings]\nFont.Name=Old\n");
  ProfileFile ini(path, "k.ini");
  {
    // Writes are made to fail within this block, and the exception text uses the display name
    // given to the constructor.
    const kestrove::testing::FailWritesGuard failing(5);
    try {
      ini.WriteString("Settings", "Font.Name", "New");
      ADD_FAILURE() << "the write did not fail";
    } catch (const EProfileWriteError& e) {
      EXPECT_STREQ(e.what(), "Unable to write to k.ini");
    }
  }
  EXPECT_EQ(ReadWholeFile(path), "[Settings]\nFont.Name=Old\n");
  // One entry: the failed write left nothing beside k.ini.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind

  ProfileFile blocked(dir.File("k.ini/inside.ini"), "inside.ini");  // parent is a file
  EXPECT_THROW(blocked.WriteString("Settings", "Font.Name", "x"), EProfileWriteError);
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  WriteBytes(path, "old content");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("new", 3));
    // Write puts nothing at the path; only Commit replaces out.txt.
    EXPECT_EQ(ReadWholeFile(path), "old content");  // untouched until the commit
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadWholeFile(path), "new");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("abandoned", 9));
  }  // never committed
  EXPECT_EQ(ReadWholeFile(path), "new");

  AtomicFile file;
  // Open fails on a directory and on a path whose parent is missing. Unlike ProfileFile,
  // AtomicFile creates no folder, as the count of one entry confirms.
  EXPECT_FALSE(file.Open(dir.Path().string()));
  EXPECT_EQ(file.Error(), "Is a directory");
  EXPECT_FALSE(file.Open(dir.File("missing/out.txt")));
  EXPECT_EQ(file.Error(), "No such file or directory");
  // Still only out.txt: the failed and abandoned attempts left nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A real full disk and a read-only folder, on a tmpfs of 64 KiB.
TEST(AtomicFile, AFullDiskOrAReadOnlyFolderKeepsTheOldFile) {
  TempDir dir;
  const std::string mountPoint = dir.File("small");
  std::filesystem::create_directory(mountPoint);
  // Mounting needs privileges; without them the test skips.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Unmount's destructor runs at scope end, even when an ASSERT returns early, so the tmpfs never
  // outlives the test.
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{mountPoint};
  const std::string path = mountPoint + "/out.txt";
  WriteBytes(path, "old content");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    // Eight 16 KiB blocks make 128 KiB, twice the tmpfs, so a Write or the Commit must fail. The
    // loop stops at the first failed Write, and Commit runs only if every Write passed.
    const std::string block(16 * 1024, 'x');
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i) ok = file.Write(block.data(), block.size());
    if (ok) ok = file.Commit();
    EXPECT_FALSE(ok);
    EXPECT_EQ(file.Error(), "No space left on device");
  }
  // The old file survives and is the mount's only entry, so the staged data was removed.
  EXPECT_EQ(ReadWholeFile(path), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint),
                          std::filesystem::directory_iterator()),
            1);

  // Once the tmpfs is remounted read-only, Open itself fails, a ProfileFile write throws, and the
  // old file is still intact.
  ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  AtomicFile file;
  EXPECT_FALSE(file.Open(path));
  EXPECT_EQ(file.Error(), "Read-only file system");
  ProfileFile ini(mountPoint + "/k.ini", "k.ini");
  EXPECT_THROW(ini.WriteString("Settings", "Font.Name", "x"), EProfileWriteError);
  EXPECT_EQ(ReadWholeFile(path), "old content");
}

TEST(AtomicFile, WritesThroughALinkAndKeepsPermissions) {
  TempDir dir;
  const std::string real = dir.File("real.txt");
  const std::string link = dir.File("link.txt");
  WriteBytes(real, "old");
  std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  std::filesystem::create_symlink(real, link);
  AtomicFile file;
  // Opened through the symlink: the commit changes the target's bytes and leaves link.txt a link.
  ASSERT_TRUE(file.Open(link));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new");
  // Owner read-write and group read, as set above: the new content keeps the old mode.
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read);
}

// Where replacing the file by a rename would do what a plain create would
// not, the file is written in place or refused as a plain create would.
TEST(AtomicFile, BehavesAsAPlainCreateWouldForOddTargets) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  // Under root, the file is given to kNobody before its mode is set; otherwise it stays the
  // running user's.
  const auto give = [](const std::string& path, mode_t mode) {
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };

  // A read-only file in a folder the user may write is refused.
  const std::string readOnly = dir.File("read-only.txt");
  WriteBytes(readOnly, "kept");
  give(readOnly, 0444);
  // The folder is writable by all, so a staged file could be renamed over read-only.txt, yet the
  // save is refused as a plain create would be.
  EXPECT_EQ(AsUser([&] { return Save(readOnly, "new"); }), "Permission denied");
  EXPECT_EQ(ReadWholeFile(readOnly), "kept");

  // A writable file in a folder the user may not write is rewritten.
  const std::string locked = dir.File("locked");
  std::filesystem::create_directory(locked);
  const std::string inLocked = locked + "/names.txt";
  WriteBytes(inLocked, "old content");
  give(inLocked, 0644);
  ::chmod(locked.c_str(), 0555);
  // With the folder at 0555, no staged file can be made beside names.txt, so the save writes into
  // the file itself: same inode and one entry.
  const ino_t lockedInode = StatOf(inLocked).st_ino;
  EXPECT_EQ(AsUser([&] { return Save(inLocked, "new"); }), "ok");
  EXPECT_EQ(ReadWholeFile(inLocked), "new");
  EXPECT_EQ(StatOf(inLocked).st_ino, lockedInode);
  EXPECT_EQ(EntriesIn(locked), 1u);

  // Every name of a file with hard links sees the new content.
  const std::string first = dir.File("first.txt");
  const std::string second = dir.File("second.txt");
  WriteBytes(first, "old");
  std::filesystem::create_hard_link(first, second);
  EXPECT_EQ(Save(first, "new"), "ok");
  EXPECT_EQ(ReadWholeFile(second), "new");
  // A link count still at 2 shows first.txt kept its inode; a rename would have made it a new file
  // with one link.
  EXPECT_EQ(StatOf(first).st_nlink, 2u);
}

TEST(AtomicFile, WritesIntoAFifoOrADeviceAndNeverWaitsForAReader) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With no reader, the save fails with the text of ENXIO instead of blocking.
  EXPECT_EQ(Save(fifo, "names"), "No such device or address");  // no reader: no hang

  std::string received;
  // The reader thread blocks in its open until a writer comes. Save is retried every 10 ms, up to
  // 500 times (about five seconds), until it succeeds.
  std::thread reader([&] { received = ReadWholeFile(fifo); });
  std::string result = "no reader came";
  for (int i = 0; i < 500 && result != "ok"; ++i) {  // until the reader has opened its end
    result = Save(fifo, "A\r\nB\r\n");
    if (result != "ok") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // If no save got through, opening and closing a write end lets the reader see end of file, so
  // join cannot hang.
  if (result != "ok") ::close(::open(fifo.c_str(), O_WRONLY));  // lets the reader go
  reader.join();
  EXPECT_EQ(result, "ok");
  EXPECT_EQ(received, "A\r\nB\r\n");
  // The FIFO is still a FIFO and the folder holds only it: the save wrote into it rather than
  // replacing it.
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);

  // Device nodes of the test's own, so that a fault cannot replace the
  // system's /dev/null.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make device nodes";
  const std::string null = dir.File("null");
  const std::string full = dir.File("full");
  // The nodes are made inside the TempDir, and where mknod is refused the test skips.
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
  }
  // The null node takes the bytes and the full one refuses them with the disk-full text; both
  // remain character devices afterwards.
  EXPECT_EQ(Save(null, "names"), "ok");
  EXPECT_TRUE(S_ISCHR(StatOf(null).st_mode));
  EXPECT_EQ(Save(full, "names"), "No space left on device");
  EXPECT_TRUE(S_ISCHR(StatOf(full).st_mode));
}

// Root saving another user's file leaves it that user's; a user who may
// write a file but not give it away rewrites it in place.
TEST(AtomicFile, KeepsTheOwnerOfTheFileItReplaces) {
  // Both halves need files of two owners, so the test runs only as root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two owners";
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  const std::string theirs = dir.File("theirs.txt");
  WriteBytes(theirs, "old");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  // Root's save leaves the uid and gid at kNobody.
  EXPECT_EQ(Save(theirs, "new"), "ok");
  EXPECT_EQ(ReadWholeFile(theirs), "new");
  EXPECT_EQ(StatOf(theirs).st_uid, kNobody);
  EXPECT_EQ(StatOf(theirs).st_gid, kNobody);

  const std::string roots = dir.File("roots.txt");
  WriteBytes(roots, "old");
  ::chmod(roots.c_str(), 0666);
  // The user may write roots.txt (0666) but cannot hand a file to root, so the save rewrites it in
  // place: the uid stays 0 and the folder holds just the two files.
  EXPECT_EQ(AsUser([&] { return Save(roots, "new"); }), "ok");
  EXPECT_EQ(ReadWholeFile(roots), "new");
  EXPECT_EQ(StatOf(roots).st_uid, 0u);
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(ProfileFile, WritesFollowTheSameRules) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  const std::string path = dir.File("k.ini");
  WriteBytes(path, "[Settings]\nFont.Name=Old\n");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(AsUser([&]() -> std::string {
              try {
                // The folder is open to all, but k.ini is 0444, so the write made under AsUser is
                // refused.
                ProfileFile(path, "k.ini").WriteString("Settings", "Font.Name", "New");
                return "written";
              } catch (const EProfileWriteError& e) {
                return e.what();
              }
            }),
            "Unable to write to k.ini");
  EXPECT_EQ(ReadWholeFile(path), "[Settings]\nFont.Name=Old\n");

  ::chmod(path.c_str(), 0644);
  const std::string link = dir.File("link.ini");
  std::filesystem::create_hard_link(path, link);
  // The new value shows through link.ini, so the write kept the inode that both names share.
  ProfileFile(path, "k.ini").WriteString("Settings", "Font.Name", "New");
  EXPECT_EQ(ReadWholeFile(link), "[Settings]\nFont.Name=New\n");
}

// What is no readable regular file reads as the defaults at once, whatever
// it is, and is never written over: a FIFO (no waiting for a writer), a
// link to an endless device, a file the user may write but not read (whose
// other lines would be lost), one far larger than any settings file.
TEST(ProfileFile, WhatCannotBeReadWholeGivesDefaultsAndRefusesWrites) {
  // Every case must read as the defaults at once and refuse the write, leaving the inode, the size
  // and the entry count unchanged.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"a link to /dev/zero",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a file the user may not read",
       [](const std::string& p) {
         // The Arial value is present but unreadable, and writing would drop [Other] keep=1, so
         // the write is refused.
         WriteBytes(p, "[Other]\nkeep=1\n[Settings]\nFont.Name=Arial\n");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
         }
         ::chmod(p.c_str(), 0222);
       }},
      {"a file of 65 MiB",
       [](const std::string& p) {
         WriteBytes(p, "[Settings]\nFont.Name=Arial\n");
         // A valid section sits at the start, yet the size alone keeps ProfileFile from reading
         // the file.
         ASSERT_EQ(::truncate(p.c_str(), 65 << 20), 0);  // sparse: no room taken
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    const std::string path = dir.File("k.ini");
    c.make(path);
    const struct stat before = StatOf(path);
    const std::string outcome = AsUser([&]() -> std::string {
      ProfileFile ini(path, "k.ini");
      std::string result = ini.ReadString("Settings", "Font.Name", "Tahoma");
      // The default 8 coming back shows Font.Size was not read either.
      result += " " + std::to_string(ini.ReadInteger("Settings", "Font.Size", 8));
      try {
        ini.WriteString("Settings", "Font.Name", "New");
        return result + ", written";
      } catch (const EProfileWriteError& e) {
        return result + ", " + e.what();
      }
    });
    EXPECT_EQ(outcome, "Tahoma 8, Unable to write to k.ini") << c.what;
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_size, before.st_size) << c.what;
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << c.what;
  }
}

// Files with CR-only line endings, as old Mac editors write them, are read,
// and a write keeps their endings and their one section.
TEST(ProfileFile, ReadsAndWritesFilesWithCarriageReturnEndings) {
  TempDir dir;
  const std::string path = dir.File("k.ini");
  WriteBytes(path, "[Other]\rkeep=1\r[Settings]\rFont.Size=12\rFont.Name=Arial\r");
  ProfileFile ini(path, "k.ini");
  EXPECT_EQ(ini.ReadInteger("Settings", "Font.Size", 8), 12);
  EXPECT_EQ(ini.ReadString("Settings", "Font.Name", "Tahoma"), "Arial");
  // The CR endings carry over to both the rewritten line and the added line.
  ini.WriteString("Settings", "Font.Name", "Tahoma");
  ini.WriteString("Settings", "Font.Style", "fsBold");
  EXPECT_EQ(ReadWholeFile(path),
            "[Other]\rkeep=1\r[Settings]\rFont.Size=12\rFont.Name=Tahoma\rFont.Style=fsBold\r");
}

// An editor may start the file with a UTF-8 byte-order mark: the section
// behind it is read, and a write keeps the mark and adds no second section.
TEST(ProfileFile, ReadsThroughAByteOrderMark) {
  TempDir dir;
  const std::string path = dir.File("k.ini");
  WriteBytes(path, "\xEF\xBB\xBF[Settings]\r\nFont.Size=12\r\n");
  ProfileFile ini(path, "k.ini");
  EXPECT_EQ(ini.ReadInteger("Settings", "Font.Size", 8), 12);
  // Font.Name is appended after Font.Size, which the next write then changes in place.
  ini.WriteString("Settings", "Font.Name", "Arial");
  ini.WriteInteger("Settings", "Font.Size", 10);
  EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[Settings]\r\nFont.Size=10\r\nFont.Name=Arial\r\n");
}

TEST(ProfileLocation, FollowsXdgConfigHome) {
  const kestrove::testing::EnvGuard xdg("XDG_CONFIG_HOME");
  const kestrove::testing::EnvGuard home("HOME");
  xdg.Set("/tmp/kestrove-config");
  EXPECT_EQ(kestrove::platform::ProfileLocation("viewer.ini"), "/tmp/kestrove-config/viewer.ini");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME/.config.
  xdg.Set("relative/ignored");
  home.Set("/home/someone");
  EXPECT_EQ(kestrove::platform::ProfileLocation("viewer.ini"), "/home/someone/.config/viewer.ini");
}
