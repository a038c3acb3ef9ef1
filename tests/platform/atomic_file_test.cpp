#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/ProfileFile.h"
#include "tests/platform/FileTesting.h"
#include "tests/support/AsRoot.h"
#include "tests/support/AsUser.h"
#include "tests/support/Guards.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using kestrove::platform::AtomicFile;
using kestrove::platform::EProfileWriteError;
using kestrove::platform::ProfileFile;
using namespace kestrove::testing;

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  WriteBytes(path, "old content");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("new", 3));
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
  EXPECT_FALSE(file.Open(dir.Path().string()));
  EXPECT_EQ(file.Error(), "Is a directory");
  EXPECT_FALSE(file.Open(dir.File("missing/out.txt")));
  EXPECT_EQ(file.Error(), "No such file or directory");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A real full disk and a read-only folder, on a tmpfs of 64 KiB.
TEST(AtomicFile, AFullDiskOrAReadOnlyFolderKeepsTheOldFile) {
  KESTROVE_TEST_AS_ROOT();
  TempDir dir;
  const SmallDisk disk(dir.File("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
  const std::string& mountPoint = disk.At();
  const std::string path = mountPoint + "/out.txt";
  WriteBytes(path, "old content");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    const std::string block(16 * 1024, 'x');
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i) ok = file.Write(block.data(), block.size());
    if (ok) ok = file.Commit();
    EXPECT_FALSE(ok);
    EXPECT_EQ(file.Error(), "No space left on device");
  }
  EXPECT_EQ(ReadWholeFile(path), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint),
                          std::filesystem::directory_iterator()),
            1);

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
  ASSERT_TRUE(file.Open(link));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new");
  EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read);
}

// Where replacing the file by a rename would do what a plain create would
// not, the file is written in place or refused as a plain create would.
TEST(AtomicFile, BehavesAsAPlainCreateWouldForOddTargets) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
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
  EXPECT_EQ(AsUser([&] { return Save(readOnly, "new"); }), "Permission denied");
  EXPECT_EQ(ReadWholeFile(readOnly), "kept");

  // A writable file in a folder the user may not write is rewritten.
  const std::string locked = dir.File("locked");
  std::filesystem::create_directory(locked);
  const std::string inLocked = locked + "/names.txt";
  WriteBytes(inLocked, "old content");
  give(inLocked, 0644);
  ::chmod(locked.c_str(), 0555);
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
  EXPECT_EQ(StatOf(first).st_nlink, 2u);
}

// A file written in place (it has another hard link) on a real full disk,
// a tmpfs of 64 KiB: the new content does not fit, and the old one is whole.
TEST(AtomicFile, AFullDiskNeverCutsAFileWrittenInPlace) {
  KESTROVE_TEST_AS_ROOT();
  TempDir dir;
  const SmallDisk disk(dir.File("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
  const std::string& mountPoint = disk.At();
  const std::string first = mountPoint + "/first.txt";
  const std::string second = mountPoint + "/second.txt";
  std::string old;
  for (int i = 0; old.size() < 12 * 1024; ++i) old += "Name" + std::to_string(i) + "\r\n";
  WriteBytes(first, old);
  std::filesystem::create_hard_link(first, second);
  WriteBytes(mountPoint + "/filler", std::string(40 * 1024, 'f'));
  EXPECT_EQ(Save(first, std::string(32 * 1024, 'n')), "No space left on device");
  EXPECT_EQ(ReadWholeFile(first), old);
  EXPECT_EQ(ReadWholeFile(second), old);
  EXPECT_EQ(EntriesIn(mountPoint), 3u);

  // What fits is written, through both names.
  EXPECT_EQ(Save(first, "A\r\nB\r\n"), "ok");
  EXPECT_EQ(ReadWholeFile(second), "A\r\nB\r\n");
  EXPECT_EQ(Save(second, old + old.substr(0, 4096)), "ok");
  EXPECT_EQ(ReadWholeFile(first), old + old.substr(0, 4096));
  EXPECT_EQ(StatOf(first).st_nlink, 2u);
}

// Links are followed to the file they name, as a plain create follows them:
// a dangling link gets its file made, a loop is refused, the link stays.
TEST(AtomicFile, FollowsLinksAsAPlainCreateWould) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("dots/sub"));
  std::filesystem::create_symlink(dir.File("absent.ini"), dir.File("dangling"));
  std::filesystem::create_symlink("../../target.txt", dir.File("dots/sub/relative"));
  std::filesystem::create_symlink("dots/sub/relative", dir.File("chain"));
  std::filesystem::create_symlink(dir.File("loop-b"), dir.File("loop-a"));
  std::filesystem::create_symlink(dir.File("loop-a"), dir.File("loop-b"));
  std::filesystem::create_symlink(dir.File("nowhere/x.txt"), dir.File("no-folder"));
  struct Case {
    const char* link;
    const char* result;
    const char* made;  // the file that then holds the content
  };
  const Case cases[] = {
      {"dangling", "ok", "absent.ini"},
      {"dots/sub/relative", "ok", "target.txt"},
      {"chain", "ok", "target.txt"},
      {"loop-a", "Too many levels of symbolic links", nullptr},
      {"no-folder", "No such file or directory", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Save(dir.File(c.link), c.link), c.result) << c.link;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(c.link))) << c.link;
    if (c.made != nullptr) {
      EXPECT_EQ(ReadWholeFile(dir.File(c.made)), c.link) << c.link;
    }
  }
  EXPECT_EQ(EntriesIn(dir.Path()), 8u);  // five links, two files, the folder: nothing else
}

// The file that replaces the old one keeps its extended attributes and its
// access control list.
TEST(AtomicFile, KeepsExtendedAttributesAndAccessLists) {
  TempDir dir;
  const std::string path = dir.File("names.txt");
  WriteBytes(path, "old");
  ::chmod(path.c_str(), 0640);
  if (::setxattr(path.c_str(), "user.origin", "kestrove", 8, 0) != 0) {
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
  }
  // An access list giving user nobody read and write (the kernel's format).
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  struct Acl {
    std::uint32_t version = 2;
    Entry entries[5] = {
        {0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  } acl;
  const bool withAcl =
      ::setxattr(path.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
  EXPECT_EQ(Save(path, "new"), "ok");
  EXPECT_EQ(ReadWholeFile(path), "new");
  char value[64] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 8);
  EXPECT_STREQ(value, "kestrove");
  if (withAcl) {
    Acl kept{};
    EXPECT_EQ(::getxattr(path.c_str(), "system.posix_acl_access", &kept, sizeof kept),
              static_cast<ssize_t>(sizeof kept));
    EXPECT_EQ(kept.entries[1].id, kNobody);
    EXPECT_EQ(kept.entries[1].perm, 6);
  }
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0660u);  // the access list's mask shows as group
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// A name as long as a name can be is saved as a plain create would save it:
// the temporary name does not make it too long.
TEST(AtomicFile, SavesUnderTheLongestNames) {
  TempDir dir;
  for (const std::size_t length : {239u, 250u, 255u}) {
    const std::string path = dir.File(std::string(length - 4, 'n') + ".txt");
    EXPECT_EQ(Save(path, "first"), "ok") << length;
    EXPECT_EQ(Save(path, "second"), "ok") << length;
    EXPECT_EQ(ReadWholeFile(path), "second") << length;
  }
  EXPECT_EQ(EntriesIn(dir.Path()), 3u);
  EXPECT_EQ(Save(dir.File(std::string(256, 'n')), "x"), "File name too long");
}

// A folder renamed while a save is under way: the save lands in it under
// its new name, and no temporary file is left in it either way.
TEST(AtomicFile, AFolderRenamedDuringASaveLeavesNothingBehind) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("before"));
  WriteBytes(dir.File("before/names.txt"), "old");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(dir.File("before/names.txt")));
    ASSERT_TRUE(file.Write("abandoned", 9));
    std::filesystem::rename(dir.File("before"), dir.File("after"));
  }  // never committed
  EXPECT_EQ(EntriesIn(dir.File("after")), 1u);
  EXPECT_EQ(ReadWholeFile(dir.File("after/names.txt")), "old");

  AtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("after/names.txt")));
  ASSERT_TRUE(file.Write("new", 3));
  std::filesystem::rename(dir.File("after"), dir.File("again"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(EntriesIn(dir.File("again")), 1u);
  EXPECT_EQ(ReadWholeFile(dir.File("again/names.txt")), "new");
}

TEST(AtomicFile, WritesIntoAFifoOrADeviceAndNeverWaitsForAReader) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Save(fifo, "names"), "No such device or address");  // no reader: no hang

  std::string received;
  std::thread reader([&] { received = ReadWholeFile(fifo); });
  std::string result = "no reader came";
  for (int i = 0; i < 500 && result != "ok"; ++i) {  // until the reader has opened its end
    result = Save(fifo, "A\r\nB\r\n");
    if (result != "ok") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (result != "ok") ::close(::open(fifo.c_str(), O_WRONLY));  // lets the reader go
  reader.join();
  EXPECT_EQ(result, "ok");
  EXPECT_EQ(received, "A\r\nB\r\n");
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// Device nodes of the test's own, so that a fault cannot replace the
// system's /dev/null.
TEST(AtomicFile, WritesIntoADeviceAndLeavesItADevice) {
  KESTROVE_TEST_AS_ROOT();
  TempDir dir;
  const std::string null = dir.File("null");
  const std::string full = dir.File("full");
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
  }
  EXPECT_EQ(Save(null, "names"), "ok");
  EXPECT_TRUE(S_ISCHR(StatOf(null).st_mode));
  EXPECT_EQ(Save(full, "names"), "No space left on device");
  EXPECT_TRUE(S_ISCHR(StatOf(full).st_mode));
}

// Root saving another user's file leaves it that user's; a user who may
// write a file but not give it away rewrites it in place.
TEST(AtomicFile, KeepsTheOwnerOfTheFileItReplaces) {
  KESTROVE_TEST_AS_ROOT();
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  const std::string theirs = dir.File("theirs.txt");
  WriteBytes(theirs, "old");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(Save(theirs, "new"), "ok");
  EXPECT_EQ(ReadWholeFile(theirs), "new");
  EXPECT_EQ(StatOf(theirs).st_uid, kNobody);
  EXPECT_EQ(StatOf(theirs).st_gid, kNobody);

  const std::string roots = dir.File("roots.txt");
  WriteBytes(roots, "old");
  ::chmod(roots.c_str(), 0666);
  EXPECT_EQ(AsUser([&] { return Save(roots, "new"); }), "ok");
  EXPECT_EQ(ReadWholeFile(roots), "new");
  EXPECT_EQ(StatOf(roots).st_uid, 0u);
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}
