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
#include "tests/support/AsRoot.h"
#include "tests/support/AsUser.h"
#include "tests/support/Guards.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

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
  AtomicFile file;
  if (!file.Open(path) || !file.Write(content.data(), content.size()) || !file.Commit()) {
    return file.Error();
  }
  return "ok";
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// A real full disk for one test: a tmpfs of 64 KiB mounted at `at`, and
// unmounted when the test ends. Where the tests may not mount (as an
// ordinary user), Mounted() is false and Why() says why.
class SmallDisk {
 public:
  explicit SmallDisk(std::string at) : at_(std::move(at)) {
    std::filesystem::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount(at_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::string& At() const { return at_; }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace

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
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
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
  WriteBytes(path, rich);
  ini.WriteInteger("Settings", "Font.Size", 12);
  ini.WriteString("Settings", "Font.Name", "Arial");
  ini.WriteString("New", "k", "v");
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
    const kestrove::testing::FailWritesGuard failing(5);
    try {
      ini.WriteString("Settings", "Font.Name", "New");
      ADD_FAILURE() << "the write did not fail";
    } catch (const EProfileWriteError& e) {
      EXPECT_STREQ(e.what(), "Unable to write to k.ini");
    }
  }
  EXPECT_EQ(ReadWholeFile(path), "[Settings]\nFont.Name=Old\n");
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
  ProfileFile(path, "k.ini").WriteString("Settings", "Font.Name", "New");
  EXPECT_EQ(ReadWholeFile(link), "[Settings]\nFont.Name=New\n");
}

// What is no readable regular file reads as the defaults at once, whatever
// it is, and is never written over: a FIFO (no waiting for a writer), a
// link to an endless device, a file the user may write but not read (whose
// other lines would be lost), one far larger than any settings file.
TEST(ProfileFile, WhatCannotBeReadWholeGivesDefaultsAndRefusesWrites) {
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
         WriteBytes(p, "[Other]\nkeep=1\n[Settings]\nFont.Name=Arial\n");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
         }
         ::chmod(p.c_str(), 0222);
       }},
      {"a file of 65 MiB",
       [](const std::string& p) {
         WriteBytes(p, "[Settings]\nFont.Name=Arial\n");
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

// A settings file kept elsewhere and linked in, as dotfiles are: before the
// first write the link dangles; the write makes the file it names.
TEST(ProfileFile, WritesThroughADanglingLinkToTheFileItNames) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("dotfiles"));
  std::filesystem::create_symlink("dotfiles/kestrove.ini", dir.File("k.ini"));
  ProfileFile ini(dir.File("k.ini"), "k.ini");
  EXPECT_EQ(ini.ReadString("Settings", "Font.Name", "Tahoma"), "Tahoma");
  ini.WriteString("Settings", "Font.Name", "Arial");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("k.ini")));
  EXPECT_EQ(ReadWholeFile(dir.File("dotfiles/kestrove.ini")), "[Settings]\nFont.Name=Arial\n");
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
  ini.WriteString("Settings", "Font.Name", "Arial");
  ini.WriteInteger("Settings", "Font.Size", 10);
  EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[Settings]\r\nFont.Size=10\r\nFont.Name=Arial\r\n");
}

TEST(ProfileLocation, FollowsXdgConfigHome) {
  const kestrove::testing::EnvGuard xdg("XDG_CONFIG_HOME");
  const kestrove::testing::EnvGuard home("HOME");
  xdg.Set("/tmp/kestrove-config");
  EXPECT_EQ(kestrove::platform::ProfileLocation("viewer.ini"), "/tmp/kestrove-config/viewer.ini");
  xdg.Set("relative/ignored");
  home.Set("/home/someone");
  EXPECT_EQ(kestrove::platform::ProfileLocation("viewer.ini"), "/home/someone/.config/viewer.ini");
}
