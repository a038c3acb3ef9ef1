/*
 * Exercises the settings-file layer. ParseProfileInteger turns a value's text into a number or the
 * caller's default. ProfileFile reads a value by section and key, and writes one by rewriting the
 * file while keeping its other lines; ProfileReplace computes that rewritten text, and
 * ProfileLocation picks the file's folder from the environment. Each test builds its file in a
 * fresh TempDir, and several run the call inside AsUser so that permissions are checked for a user
 * other than the one who made the file. The second ProfileFile argument is the name shown in the
 * EProfileWriteError text, as in "Unable to write to k.ini".
 */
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
using kestrove::platform::ParseProfileInteger;
using kestrove::platform::ProfileFile;
using namespace kestrove::testing;

// The default 99 is no row's parsed value, so every row that expects 99 shows the text was refused
// rather than read. Hex takes "$", "0x" or "0X", and the value must fit 32 bits: "$FFFFFFFF" comes
// back as -1, while "$100000000" (33 bits) and "2147483648" (one past 2147483647) fall back to the
// default, as do a bare prefix, a trailing unit and an inner blank.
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

// "  [ settings ]  " matches "Settings" despite its blanks and case. Blanks around "=" and around
// the value are trimmed, but the inner blank of "Courier New" stays, and the quotes around "BOLD
// ITALIC" are dropped. Only the first matching section and the first matching key count, so
// "Font.Name=Second" and the later [Settings] holding Extra are never seen.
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
  // Because 131 is odd, each run of 256 values of i gives every byte value once (i = 0 gives 7, i
  // = 1 gives 138), so the 4096 bytes hold brackets, "=", newlines and NULs.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  // The NUL row passes its length, 33 (11 + 6 + 16 bytes), because building the string from the
  // bare literal would stop at its first NUL.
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
    // The missing-file row writes nothing, so ProfileFile is built on a path that does not exist.
    if (std::string(c.what) != "missing file") WriteBytes(path, c.content);
    const ProfileFile ini(path, "k.ini");
    EXPECT_EQ(ini.ReadString("Settings", "Font.Name", "Tahoma"), c.expected) << c.what;
  }
}

TEST(ProfileFile, WritesCreateTheFileAndKeepEveryOtherLine) {
  TempDir dir;
  // The "sub" folder does not exist yet; the first write creates it, and the new file gets LF
  // endings with keys in the order written.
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
  // The file is replaced behind the existing ini object, and the writes below start from these
  // bytes, so each write reads the file afresh rather than using what it saw at construction.
  WriteBytes(path, rich);
  ini.WriteInteger("Settings", "Font.Size", 12);
  ini.WriteString("Settings", "Font.Name", "Arial");
  ini.WriteString("New", "k", "v");
  // The "font.size = 3" line is rewritten whole, in the caller's spelling and with no blanks.
  // Font.Name is new to [settings], so it goes after the section's last key and before the blank
  // line. [New] goes at the end, and "b=2", which had no ending, gains CRLF like the added lines.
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
  // The new key lands after k=v, the last key of [Settings], and before the CR-only empty line.
  // The mixed endings, the leading empty line and the unterminated "last" keep their bytes.
  EXPECT_EQ(written, "\n[Other]x\r\n[Settings]\r\nk=v\r\r\nFont.Name=Tahoma\n\r[Other]\nlast");
  // Writing the same value again gives identical bytes: nothing is appended twice.
  EXPECT_EQ(ProfileReplace(written, "Settings", "Font.Name", "Tahoma"), written);
  // Section and key match whatever their case, and the rewritten line takes the caller's spelling,
  // "font.name".
  EXPECT_EQ(ProfileReplace(written, "SETTINGS", "font.name", "Arial"),
            "\n[Other]x\r\n[Settings]\r\nk=v\r\r\nfont.name=Arial\n\r[Other]\nlast");
  // With no section and no final newline, an LF is added before the new section is appended.
  EXPECT_EQ(ProfileReplace("a=1", "New", "k", "v"), "a=1\n[New]\nk=v\n");
}

TEST(ProfileFile, ARefusedWriteSaysSoAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("k.ini");
  WriteBytes(path, "[Settings]\nFont.Name=Old\n");
  ProfileFile ini(path, "k.ini");
  {
    // While this guard lives, the write is expected to fail, so WriteString must throw, and the
    // message names the file by its display name.
    const kestrove::testing::FailWritesGuard failing(5);
    try {
      ini.WriteString("Settings", "Font.Name", "New");
      ADD_FAILURE() << "the write did not fail";
    } catch (const EProfileWriteError& e) {
      EXPECT_STREQ(e.what(), "Unable to write to k.ini");
    }
  }
  // The failed write kept the old bytes and left k.ini as the folder's only entry.
  EXPECT_EQ(ReadWholeFile(path), "[Settings]\nFont.Name=Old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind

  // A parent that is a regular file cannot become a folder, so the write throws instead of
  // creating the path.
  ProfileFile blocked(dir.File("k.ini/inside.ini"), "inside.ini");  // parent is a file
  EXPECT_THROW(blocked.WriteString("Settings", "Font.Name", "x"), EProfileWriteError);
}

TEST(ProfileFile, WritesFollowTheSameRules) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  // The folder is open to everyone, so a new file could be made there and renamed over k.ini; the
  // write is still refused because k.ini itself is read-only.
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
  // The hard link sees the new value, so the write went into the file's own inode rather than a
  // new file renamed over the name.
  ProfileFile(path, "k.ini").WriteString("Settings", "Font.Name", "New");
  EXPECT_EQ(ReadWholeFile(link), "[Settings]\nFont.Name=New\n");
}

// What is no readable regular file reads as the defaults at once, whatever
// it is, and is never written over: a FIFO (no waiting for a writer), a
// link to an endless device, a file the user may write but not read (whose
// other lines would be lost), one far larger than any settings file.
TEST(ProfileFile, WhatCannotBeReadWholeGivesDefaultsAndRefusesWrites) {
  // Each case makes the path in one way. The reads and the write run under AsUser, and afterwards
  // the inode, the size and the one-entry folder must be as before.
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
         // The value and an [Other] section are present but unreadable; a write would lose keep=1,
         // so it must be refused.
         WriteBytes(p, "[Other]\nkeep=1\n[Settings]\nFont.Name=Arial\n");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
         }
         ::chmod(p.c_str(), 0222);
       }},
      {"a file of 65 MiB",
       [](const std::string& p) {
         // 65 << 20 is 68,157,440 bytes. The valid section at the start still gives the defaults,
         // so size alone rules the file out.
         WriteBytes(p, "[Settings]\nFont.Name=Arial\n");
         ASSERT_EQ(::truncate(p.c_str(), 65 << 20), 0);  // sparse: no room taken
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    const std::string path = dir.File("k.ini");
    c.make(path);
    // Stat is taken by the test's own user, outside AsUser, both before and after.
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
  // The link target is relative, so it resolves against the link's folder to
  // dotfiles/kestrove.ini, which does not exist yet.
  std::filesystem::create_symlink("dotfiles/kestrove.ini", dir.File("k.ini"));
  ProfileFile ini(dir.File("k.ini"), "k.ini");
  EXPECT_EQ(ini.ReadString("Settings", "Font.Name", "Tahoma"), "Tahoma");
  ini.WriteString("Settings", "Font.Name", "Arial");
  // The link survives the write: the file is created at its target instead of the link being
  // replaced.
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
  // Font.Name is rewritten in place and Font.Style is added after it, both with CR endings, and no
  // second [Settings] appears.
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
  // Font.Name, a new key, goes after Font.Size. Font.Size is then rewritten in place, keeping its
  // earlier position, and the three mark bytes stay at the start.
  ini.WriteString("Settings", "Font.Name", "Arial");
  ini.WriteInteger("Settings", "Font.Size", 10);
  EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[Settings]\r\nFont.Size=10\r\nFont.Name=Arial\r\n");
}

TEST(ProfileLocation, FollowsXdgConfigHome) {
  const kestrove::testing::EnvGuard xdg("XDG_CONFIG_HOME");
  const kestrove::testing::EnvGuard home("HOME");
  xdg.Set("/tmp/kestrove-config");
  EXPECT_EQ(kestrove::platform::ProfileLocation("viewer.ini"), "/tmp/kestrove-config/viewer.ini");
  // A relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME plus ".config".
  xdg.Set("relative/ignored");
  home.Set("/home/someone");
  EXPECT_EQ(kestrove::platform::ProfileLocation("viewer.ini"), "/home/someone/.config/viewer.ini");
}
