#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/FileCompare.h"
#include "platform/ImageHelp.h"
#include "tests/support/AsUser.h"
#include "tests/support/Guards.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using kestrove::platform::ByteView;
using kestrove::platform::ImageError;
using kestrove::platform::LoadedImage;
using kestrove::platform::PeImage;
using kestrove::platform::SectionCursor;
using kestrove::testing::BuildPe;
using kestrove::testing::PeBytes;
using kestrove::testing::PeModule;
using kestrove::testing::TempDir;

namespace {

ByteView ViewOf(const std::vector<std::uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

PeBytes SmallModule(bool pe32plus = false) {
  PeModule m;
  m.pe32plus = pe32plus;
  m.names = {"Alpha", "Beta"};
  return BuildPe(m);
}

}  // namespace

TEST(PeImage, AcceptsPe32AndPe32Plus) {
  for (bool plus : {false, true}) {
    const PeBytes pe = SmallModule(plus);
    PeImage image;
    ASSERT_EQ(image.Parse(ViewOf(pe.bytes)), ImageError::None) << "pe32plus=" << plus;
    const ByteView dir = image.DirectoryEntryToData(0);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir.data, pe.bytes.data() + pe.layout.exportDirectory);
    EXPECT_EQ(dir.size, pe.bytes.size() - pe.layout.exportDirectory);
  }
}

// Each row damages a well-formed module in one way that makes it no module.
TEST(PeImage, RejectsDamagedHeaders) {
  struct Case {
    const char* what;
    void (*damage)(PeBytes&);
    ImageError expected;
  };
  const Case cases[] = {
      {"empty", [](PeBytes& pe) { pe.bytes.clear(); }, ImageError::Empty},
      {"shorter than a DOS header", [](PeBytes& pe) { pe.bytes.resize(63); }, ImageError::TooSmall},
      {"no MZ", [](PeBytes& pe) { pe.bytes[0] = 'X'; }, ImageError::NotModule},
      {"e_lfanew past the end", [](PeBytes& pe) { pe.Put32(0x3C, 0xFFFFFFF0); },
       ImageError::NotModule},
      {"e_lfanew just short of the end",
       [](PeBytes& pe) { pe.Put32(0x3C, static_cast<std::uint32_t>(pe.bytes.size() - 4)); },
       ImageError::NotModule},
      {"no PE signature", [](PeBytes& pe) { pe.bytes[pe.layout.ntHeaders + 1] = 'X'; },
       ImageError::NotModule},
      {"unknown optional header magic",
       [](PeBytes& pe) { pe.Put16(pe.layout.optionalHeader, 0x107); }, ImageError::NotModule},
      {"optional header too short for its fields",
       [](PeBytes& pe) { pe.Put16(pe.layout.ntHeaders + 20, 40); }, ImageError::NotModule},
      {"optional header past the end",
       [](PeBytes& pe) { pe.Put16(pe.layout.ntHeaders + 20, 0xFFFF); }, ImageError::NotModule},
      {"section table past the end", [](PeBytes& pe) { pe.Put16(pe.layout.ntHeaders + 6, 0xFFFF); },
       ImageError::NotModule},
      {"headers cut short", [](PeBytes& pe) { pe.bytes.resize(pe.layout.sectionTable + 20); },
       ImageError::NotModule},
  };
  for (const Case& c : cases) {
    PeBytes pe = SmallModule();
    c.damage(pe);
    PeImage image;
    EXPECT_EQ(image.Parse(ViewOf(pe.bytes)), c.expected) << c.what;
    EXPECT_FALSE(image.DirectoryEntryToData(0)) << c.what;
  }
}

TEST(PeImage, TranslatesOnlyAddressesInSectionFileData) {
  const PeBytes pe = SmallModule();
  PeImage image;
  ASSERT_EQ(image.Parse(ViewOf(pe.bytes)), ImageError::None);
  const std::uint32_t edataSize =
      static_cast<std::uint32_t>(pe.bytes.size() - pe.layout.edataOffset);
  struct Case {
    std::uint32_t rva;
    bool found;
    std::uint64_t offset;  // expected file offset when found
  };
  const Case cases[] = {
      {0x1000, true, 0x400},                              // start of .text
      {0x11FF, true, 0x5FF},                              // last byte of .text's data
      {0x1200, false, 0},                                 // past .text's file data
      {0x0010, false, 0},                                 // in the headers
      {pe.layout.edataRva, true, pe.layout.edataOffset},  // start of .edata
      {pe.layout.edataRva + edataSize - 1, true, pe.bytes.size() - 1},
      {pe.layout.edataRva + edataSize, false, 0},  // just past the end
      {0xFFFFFFFF, false, 0},
  };
  SectionCursor cursor;
  for (const Case& c : cases) {
    const ByteView v = image.RvaToVa(c.rva, cursor);
    EXPECT_EQ(static_cast<bool>(v), c.found) << std::hex << c.rva;
    if (v) {
      EXPECT_EQ(v.data, pe.bytes.data() + c.offset) << std::hex << c.rva;
      EXPECT_EQ(v.size, pe.bytes.size() - c.offset) << std::hex << c.rva;
    }
  }
}

TEST(PeImage, SectionCursorFollowsTheLastSectionFound) {
  const PeBytes pe = SmallModule();
  PeImage image;
  ASSERT_EQ(image.Parse(ViewOf(pe.bytes)), ImageError::None);
  SectionCursor cursor;
  ASSERT_TRUE(image.RvaToVa(pe.layout.edataRva, cursor));
  EXPECT_EQ(cursor.index, 1u);
  ASSERT_TRUE(image.RvaToVa(0x1000, cursor));
  EXPECT_EQ(cursor.index, 0u);
  EXPECT_FALSE(image.RvaToVa(0x10, cursor));
  EXPECT_EQ(cursor.index, 0u);  // a miss leaves the cursor where it was
}

// Section data that the header places past the end of the file exists only
// as far as the file goes; what lies beyond is told apart from "no section".
TEST(PeImage, ClampsSectionsToTheFile) {
  struct Case {
    const char* what;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
    bool topInFile;  // whether RVA 0xFFFFFFF0 has bytes in the file
  };
  for (const Case& c : {Case{"data runs past the end", 0xFFFFFFFF, 0, true},
                        Case{"data starts past the end", 0x200, 0xFFFFFF00, false},
                        Case{"data at the top of the RVA space", 0x200, 0x7FFFFFFF, false}}) {
    PeBytes pe = SmallModule();
    const std::uint64_t text = pe.layout.sectionTable;
    pe.Put32(text + 16, c.rawSize);
    if (c.rawPointer != 0) pe.Put32(text + 20, c.rawPointer);
    // Move .text to the top of the address space: no wrap to low RVAs.
    pe.Put32(text + 12, 0xFFFFFF00);
    PeImage image;
    ASSERT_EQ(image.Parse(ViewOf(pe.bytes)), ImageError::None) << c.what;
    SectionCursor cursor;
    EXPECT_FALSE(image.RvaToVa(0x100, cursor)) << c.what;
    EXPECT_EQ(image.Place(0x100), kestrove::platform::RvaPlace::NoSection) << c.what;
    const ByteView top = image.RvaToVa(0xFFFFFFF0, cursor);
    EXPECT_EQ(static_cast<bool>(top), c.topInFile) << c.what;
    EXPECT_EQ(image.Place(0xFFFFFFF0), c.topInFile ? kestrove::platform::RvaPlace::InFile
                                                   : kestrove::platform::RvaPlace::PastEndOfFile)
        << c.what;
    if (top) {
      EXPECT_EQ(top.data + top.size, pe.bytes.data() + pe.bytes.size()) << c.what;
    }
  }
}

// Every read of the view is bounded: a field or a part that does not lie
// wholly inside gives none.
TEST(ByteView, ReadsOnlyInsideItself) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x07};
  const ByteView v = ViewOf(bytes);
  EXPECT_EQ(v.U16At(0), 0x0201);
  EXPECT_EQ(v.U32At(3), 0x07000504u);
  EXPECT_EQ(v.U32At(4), std::nullopt);
  EXPECT_EQ(v.U16At(UINT64_MAX), std::nullopt);
  EXPECT_EQ(v.Sub(2, 5).size, 5u);
  EXPECT_FALSE(v.Sub(2, 6));
  EXPECT_FALSE(v.Sub(UINT64_MAX, 2));  // no wrap round
  EXPECT_FALSE(v.From(7));
  EXPECT_EQ(v.From(6).size, 1u);
  EXPECT_EQ(v.NulOffset(), 5u);
  EXPECT_EQ(v.Sub(0, 5).NulOffset(), 5u);  // none inside: the size
  EXPECT_FALSE(ByteView{}.U16At(0));
}

TEST(LoadedImage, MapsAFileAndSaysWhyItCannot) {
  TempDir dir;
  const PeBytes pe = SmallModule(true);
  kestrove::testing::WriteBytes(dir.File("good.dll"), pe.bytes);
  kestrove::testing::WriteBytes(dir.File("empty.dll"), std::vector<std::uint8_t>());
  kestrove::testing::WriteBytes(dir.File("text.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::vector<std::uint8_t> text(200, 'x');
  kestrove::testing::WriteBytes(dir.File("long.txt"), text);
  kestrove::testing::WriteBytes(dir.File("noext"), pe.bytes);

  struct Case {
    std::string path;
    ImageError expected;
  };
  const Case cases[] = {
      {dir.File("good.dll"), ImageError::None},
      {dir.File("noext"), ImageError::None},
      {dir.File("empty.dll"), ImageError::Empty},
      {dir.File("text.txt"), ImageError::TooSmall},
      {dir.File("long.txt"), ImageError::NotModule},
      {dir.File("missing.dll"), ImageError::NoSuchFile},
      {dir.File("missing/inner.dll"), ImageError::NoSuchFile},
      {dir.Path().string(), ImageError::NotRegularFile},
  };
  for (const Case& c : cases) {
    LoadedImage loaded;
    EXPECT_EQ(loaded.MapAndLoad(c.path), c.expected) << c.path;
    EXPECT_EQ(static_cast<bool>(loaded.MappedAddress()), c.expected == ImageError::None) << c.path;
    loaded.UnMapAndLoad();
    EXPECT_FALSE(loaded.MappedAddress());
  }
}

TEST(LoadedImage, UsesThePathAsGivenWithoutAddingAnExtension) {
  TempDir dir;
  kestrove::testing::WriteBytes(dir.File("module.dll"), SmallModule().bytes);
  LoadedImage loaded;
  EXPECT_EQ(loaded.MapAndLoad(dir.File("module")), ImageError::NoSuchFile);
}

// A module of more than 4 GiB (sparse, so it takes no room on disk) maps
// whole, with its size in 64 bits.
TEST(LoadedImage, MapsAModuleLargerThanFourGiB) {
  TempDir dir;
  const std::string path = dir.File("huge.dll");
  const PeBytes pe = SmallModule();
  kestrove::testing::WriteBytes(path, pe.bytes);
  constexpr std::uint64_t kSize = (std::uint64_t{5} << 30) + 123;
  if (::truncate(path.c_str(), static_cast<off_t>(kSize)) != 0) {
    GTEST_SKIP() << "no sparse files here";
  }
  LoadedImage loaded;
  ASSERT_EQ(loaded.MapAndLoad(path), ImageError::None);
  EXPECT_EQ(loaded.MappedAddress().size, kSize);
  EXPECT_TRUE(loaded.FileHeader().DirectoryEntryToData(0));
}

// A file cut short under the mapping before its headers are read faults
// there: MapAndLoad says so and leaves nothing mapped.
TEST(LoadedImage, AFileCutShortWhileItsHeadersAreReadIsSaidSo) {
  TempDir dir;
  const std::string path = dir.File("cut.dll");
  kestrove::testing::WriteBytes(path, SmallModule().bytes);
  const kestrove::testing::MappedHookGuard hook(
      [](const std::string& file, ByteView) { ASSERT_EQ(::truncate(file.c_str(), 0), 0); });
  LoadedImage loaded;
  EXPECT_EQ(loaded.MapAndLoad(path), ImageError::CutShort);
  EXPECT_FALSE(loaded.MappedAddress());
}

// A socket is no regular file; a file the user may not read cannot be
// opened, and the system says why.
TEST(LoadedImage, SaysWhyAPathCannotBeUsed) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  const std::string path = dir.File("socket");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  LoadedImage loaded;
  EXPECT_EQ(loaded.MapAndLoad(path), ImageError::NotRegularFile);
  ::close(fd);

  const std::string secret = dir.File("secret.dll");
  kestrove::testing::WriteBytes(secret, SmallModule().bytes);
  // Unreadable to anyone but root, whoever runs the tests.
  ::chmod(secret.c_str(), 0);
  const std::string loop = dir.File("loop.dll");
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  for (const std::string& p : {secret, loop}) {
    const std::string reason = kestrove::testing::AsUser([&] {
      kestrove::platform::MappedFile file;
      const ImageError error = file.Open(p);
      return kestrove::platform::DescribeImageError(error, file.SystemError());
    });
    EXPECT_EQ(reason, p == secret ? "Permission denied" : "Too many levels of symbolic links");
  }
}

// Two files compared byte for byte: equal only when both are regular files
// of the same bytes; a FIFO is refused without waiting for a writer.
TEST(SameBytes, ComparesRegularFilesWhole) {
  kestrove::testing::TempDir dir;
  const std::string big(3 << 20, 'x');  // past one block
  std::string changedLate = big;
  changedLate.back() = 'y';
  kestrove::testing::WriteBytes(dir.File("a"), big);
  kestrove::testing::WriteBytes(dir.File("b"), big);
  kestrove::testing::WriteBytes(dir.File("late"), changedLate);
  kestrove::testing::WriteBytes(dir.File("short"), big.substr(1));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  using kestrove::platform::SameBytes;
  using kestrove::platform::SameSize;
  EXPECT_TRUE(SameBytes(dir.File("a"), dir.File("b")));
  EXPECT_TRUE(SameBytes(dir.File("a"), dir.File("a")));
  EXPECT_FALSE(SameBytes(dir.File("a"), dir.File("late")));
  EXPECT_TRUE(SameSize(dir.File("a"), dir.File("late")));
  EXPECT_FALSE(SameBytes(dir.File("a"), dir.File("short")));
  EXPECT_FALSE(SameSize(dir.File("a"), dir.File("short")));
  EXPECT_FALSE(SameBytes(dir.File("a"), dir.File("missing")));
  EXPECT_FALSE(SameBytes(dir.File("fifo"), dir.File("fifo")));
  EXPECT_FALSE(SameSize(dir.File("fifo"), dir.File("fifo")));
  EXPECT_FALSE(SameBytes(dir.Path().string(), dir.Path().string()));  // a folder
}
