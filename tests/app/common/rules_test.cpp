// The rules both windows follow, tested once, with no toolkit.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/EmptyList.h"
#include "app/common/FileFilters.h"
#include "app/common/FileNames.h"
#include "app/common/ListFont.h"
#include "app/common/NameListFile.h"
#include "app/common/NameText.h"
#include "app/common/Texts.h"
#include "app/common/WindowPlacement.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

namespace common = kestrove::common;

// Checks the toolkit-free rules in kestrove::common that both windows share, each test running a
// table of given and expected values through one helper and naming the failing input in the
// message. Most tests are pure string and number work: file and settings names, stored font text,
// error and About wording, how names are shown and written, and where a window or menu lands. The
// last tests touch the disk. A TempDir holds files written by SaveNameList, and modules built by
// BuildPe in shapes chosen so that ReadForList meets each way a reading can give no names.
TEST(Rules, ChangeFileExtFollowsTheFileNameRule) {
  struct Case {
    const char* given;
    const char* saved;
  };
  // Only the last path component's extension is replaced. A dot in a folder name ("out.d") is
  // skipped, a bare trailing dot is replaced, and a drive prefix with no separator stays put. A
  // name that starts with a dot counts as all extension, so "/tmp/.names" becomes "/tmp/.txt".
  const Case cases[] = {
      {"names", "names.txt"},
      {"names.csv", "names.txt"},
      {"list.old.dat", "list.old.txt"},
      {"C:\\out.d\\names", "C:\\out.d\\names.txt"},
      {"/tmp/out.d/names", "/tmp/out.d/names.txt"},
      {"C:names", "C:names.txt"},
      {"names.", "names.txt"},
      {"/tmp/.names", "/tmp/.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(common::ChangeFileExt(c.given, ".txt"), c.saved) << c.given;
}

TEST(Rules, SettingsFileIsNamedAfterTheExecutable) {
  struct Case {
    const char* executable;
    const char* settings;
  };
  // The folder is dropped and only the last extension becomes ".ini", so "my.tool.bin" gives
  // "my.tool.ini". A name with no extension, "kestrove", gains one.
  const Case cases[] = {
      {"C:\\Tools\\viewer.exe", "viewer.ini"}, {"C:viewer.exe", "viewer.ini"},
      {"/usr/bin/kestrove", "kestrove.ini"},   {"/opt/k/my.tool.bin", "my.tool.ini"},
      {"/opt/k.d/kestrove", "kestrove.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::SettingsFileName(c.executable), c.settings) << c.executable;
  }
}

TEST(Rules, StyleTextIsWrittenAndReadAsStored) {
  EXPECT_EQ(common::StyleText(true, true), "fsBold,fsItalic");
  EXPECT_EQ(common::StyleText(true, false), "fsBold");
  // With italic alone the separating comma is still written, giving ",fsItalic". Both flags off
  // give the empty string.
  EXPECT_EQ(common::StyleText(false, true), ",fsItalic");
  EXPECT_EQ(common::StyleText(false, false), "");
  struct Case {
    const char* stored;
    bool bold, italic;
  };
  // Words match without regard to case and with or without the "fs" prefix, so "Bold" and "BOLD
  // ITALIC" count. A word not known, as "fsUnderline", sets neither flag.
  const Case cases[] = {
      {"fsBold,fsItalic", true, true}, {"Bold", true, false},         {"BOLD ITALIC", true, true},
      {",fsItalic", false, true},      {"fsUnderline", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    // Both flags start opposite to the expected result, so a pass shows that ReadStyleText sets
    // each flag, false included, rather than leaving it as given.
    bool bold = !c.bold, italic = !c.italic;
    common::ReadStyleText(c.stored, bold, italic);
    EXPECT_EQ(bold, c.bold) << c.stored;
    EXPECT_EQ(italic, c.italic) << c.stored;
  }
}

TEST(Rules, FontSizesAreSane) {
  struct Case {
    long stored;
    bool pixels;
    int value;
  };
  // 10 and 1000 stay point sizes, while 1001 and 0 fall back to 8 points. A negative value is a
  // pixel size of its magnitude, -12 giving 12 pixels, but -1001 also falls back to 8 points.
  const Case cases[] = {{10, false, 10}, {1000, false, 1000}, {1001, false, 8},
                        {0, false, 8},   {-12, true, 12},     {-1001, false, 8}};
  for (const Case& c : cases) {
    const common::FontSize size = common::SaneFontSize(c.stored);
    EXPECT_EQ(size.pixels, c.pixels) << c.stored;
    EXPECT_EQ(size.value, c.value) << c.stored;
  }
}

TEST(Rules, TheErrorBoxAddsAFullStopAfterHighCharacters) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // A full stop is added when the last byte compares above '.', taken unsigned. '/' and '5' get
  // one; '-', ')', '!' and '.' itself do not. The high last byte of a UTF-8 letter counts as
  // above, and an empty message stays empty.
  const Case cases[] = {
      {"Range check error", "Range check error."},
      {"Error 5", "Error 5."},
      {"a/", "a/."},  // just above '.'
      {"Done.", "Done."},
      {"a-", "a-"},  // just below '.'
      {"(x)", "(x)"},
      {"Oops!", "Oops!"},
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9."},
  };
  for (const Case& c : cases) EXPECT_EQ(common::WithFullStop(c.message), c.shown) << c.message;
}

TEST(Rules, AboutHasFourLinesAndTheVersionSecond) {
  const std::string about = common::AboutText();
  // Four lines means exactly three line breaks. The version line is found only with a break before
  // and after it, so it is neither the first line nor the last.
  EXPECT_EQ(std::count(about.begin(), about.end(), '\n'), 3);
  EXPECT_NE(about.find("\nKestrove v 1.5\n"), std::string::npos);
  EXPECT_EQ(common::Version(), "1.5");
}

// Names are shown losslessly: valid UTF-8 as it is, anything else through
// Windows-1252, whose five unassigned bytes stay the C1 controls of the
// same value. Each character maps back to one byte.
TEST(Rules, NamesAreShownLosslessly) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;  // UTF-8
  };
  const Case cases[] = {
      {"ASCII", "GetProcAddress", "GetProcAddress"},
      {"empty", "", ""},
      {"valid UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"valid UTF-8, three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"Windows-1252 letter", "caf\xE9", "caf\xC3\xA9"},
      {"Windows-1252 euro sign", "\x80", "\xE2\x82\xAC"},
      {"Windows-1252 quotes", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"unassigned 0x81", "a\x81", "a\xC2\x81"},
      {"unassigned 0x8D 0x8F 0x90 0x9D", "\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"0xFF", "Hi\xE9\xFF", "Hi\xC3\xA9\xC3\xBF"},
      {"an overlong form is no UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a UTF-16 surrogate is no UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
  };
  // An invalid sequence is not kept as it stands. The overlong and surrogate cases come out byte
  // by byte, each byte one character, so the surrogate's three bytes become three characters.
  for (const Case& c : cases) EXPECT_EQ(common::NameText(c.bytes), c.shown) << c.what;
}

TEST(Rules, TheNameListFileIsEachNameThenCrLf) {
  kestrove::TNameList names;
  kestrove::platform::StringSink out;
  ASSERT_TRUE(common::WriteNameList(out, names));
  // An empty list writes no bytes at all, not even a line end.
  EXPECT_EQ(out.bytes, "");
  for (const char* n : {"A", "B", "C"}) names.Add(n);
  ASSERT_TRUE(common::WriteNameList(out, names));
  // Each name, the last one included, is followed by CR LF, so "A", "B" and "C" make nine bytes.
  EXPECT_EQ(out.bytes, std::string("\x41\x0D\x0A\x42\x0D\x0A\x43\x0D\x0A", 9));
  names.Clear();
  names.Add("caf\xE9");
  names.Add("");
  // Cleared so the check below sees only the third write.
  out.bytes.clear();
  ASSERT_TRUE(common::WriteNameList(out, names));
  // Names go out as their stored bytes, not as the UTF-8 the list shows. An empty name still takes
  // a CR LF line of its own.
  EXPECT_EQ(out.bytes, "caf\xE9\r\n\r\n");
}

TEST(Rules, AWindowThatDoesNotFitIsKeptOnTheScreen) {
  using kestrove::common::Rect;
  // Rects read as left, top, width, height.
  const Rect designed{240, 170, 574, 367};
  struct Case {
    const char* what;
    Rect available;
    Rect placed;
  };
  for (const Case& c : {
           // A 700-wide screen would leave the right edge at 240+574=814, so left becomes
           // 700-574=126. A screen spanning -800 to 0 puts the right edge at 0 and left at -574. A
           // work area starting at 200 moves the top from 170 to 200. A window larger than the
           // area takes the area itself, and a zero-sized area leaves the design untouched.
           Case{"fits: as designed", {0, 0, 1024, 768}, designed},
           Case{"too far right", {0, 0, 700, 768}, {126, 170, 574, 367}},
           Case{"too small", {0, 0, 400, 300}, {0, 0, 400, 300}},
           Case{"screen to the left", {-800, 0, 800, 600}, {-574, 170, 574, 367}},
           Case{"below a top panel", {0, 200, 1024, 568}, {240, 200, 574, 367}},
           Case{"no screen known", {0, 0, 0, 0}, designed},
       }) {
    EXPECT_EQ(kestrove::common::FitOnScreen(designed, c.available), c.placed) << c.what;
  }
}

TEST(Rules, TheFiltersReadAsTheDialogsShowThem) {
  // Each description is joined to its pattern by '|', and the pairs to each other by '|' as well.
  EXPECT_EQ(common::FilterText(common::kOpenFilters),
            "All supported files (*.dll,*.exe,*.ocx,*.vdx,*.bpl)|*.dll;*.exe;*.ocx;*.vdx;*.bpl|"
            "All files (*.*)|*.*");
  EXPECT_EQ(common::FilterText(common::kSaveFilters),
            "Text file (*.txt)|*.txt|All files (*,.*)|*.*");
  // The filter index counts from 1. With the first, the text-file filter, the extension becomes
  // ".txt"; with the second, the name is kept as typed.
  EXPECT_EQ(common::SavedFileName("/tmp/names.csv", 1), "/tmp/names.txt");
  EXPECT_EQ(common::SavedFileName("/tmp/names.csv", 2), "/tmp/names.csv");
}

// Both windows read and write the list font through these: what one
// writes, the other reads back the same, a size in pixels included.
TEST(Rules, TheListFontSurvivesTheSettingsFile) {
  using common::ListFont;
  // The cases cover a point size, a pixel size with both style flags, and an empty face with the
  // largest point size, 1000.
  const ListFont fonts[] = {
      {"Tahoma", {false, 8}, false, false},
      {"DejaVu Sans Mono", {true, 13}, true, true},
      {"", {false, 1000}, false, true},
  };
  for (const ListFont& font : fonts) {
    std::map<std::string, std::string, std::less<>> file;
    // The writer hands each key and value to the callback; a map stands in here for the settings
    // file.
    common::WriteListFont(font, [&](std::string_view key, const std::string& value) {
      file[std::string(key)] = value;
    });
    const ListFont read =
        common::ReadListFont([&](std::string_view key, std::string_view fallback) {
          const auto it = file.find(key);
          return it != file.end() ? it->second : std::string(fallback);
        });
    EXPECT_EQ(read, font) << font.face;
  }
  // With every key absent, the fallbacks alone give the default ListFont.
  EXPECT_EQ(common::ReadListFont(
                [](std::string_view, std::string_view fallback) { return std::string(fallback); }),
            ListFont{});
  // This reader ignores the fallback and answers "" for every key but the size. The face therefore
  // arrives as a value stored empty, not as a missing one.
  const ListFont sized = common::ReadListFont([](std::string_view key, std::string_view) {
    return std::string(key == common::kFontSizeKey ? "-12" : "");
  });
  EXPECT_EQ(sized.size, (common::FontSize{true, 12}));
  EXPECT_EQ(sized.face, "");  // a face stored empty stays empty
}

TEST(Rules, OnlyWhatTheUserChangedInTheFontDialogCounts) {
  // The original face is not installed, and the dialog offered a substitute whose last field is 1
  // instead of 0.
  const common::FontChoice original{"Not Installed", 8, false, false, false, false, 0};
  const common::FontChoice offered{"DejaVu Sans", 8, false, false, false, false, 1};
  struct Case {
    const char* what;
    common::FontChoice chosen;
    common::FontChoice kept;
  };
  // Each field is compared with what was offered. A field the user changed comes from the choice,
  // and an untouched one from the original. So "another face" takes the new face and bold but
  // keeps the original's 0 in the last field.
  const Case cases[] = {
      {"accepted untouched", offered, original},
      {"underlined",
       {"DejaVu Sans", 8, false, false, true, false, 1},
       {"Not Installed", 8, false, false, true, false, 0}},
      {"another face",
       {"Liberation Serif", 8, true, false, false, false, 1},
       {"Liberation Serif", 8, true, false, false, false, 0}},
      {"another script",
       {"DejaVu Sans", 8, false, false, false, false, 204},
       {"Not Installed", 8, false, false, false, false, 204}},
      {"another size",
       {"DejaVu Sans", 12, false, true, false, true, 1},
       {"Not Installed", 12, false, true, false, true, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(common::KeepUntouched(original, offered, c.chosen) == c.kept) << c.what;
  }
}

TEST(Rules, TheErrorBoxNamesOutOfMemory) {
  // An allocation failure gets its own wording; any other exception shows its what() text as it
  // is.
  EXPECT_EQ(common::ErrorText(std::bad_alloc()), "Out of memory");
  EXPECT_EQ(common::ErrorText(std::runtime_error("Cannot open clipboard")),
            "Cannot open clipboard");
}

TEST(Rules, TheMenuKeyOpensTheMenuUnderTheRowOrAtTheTopOfTheRows) {
  // With a current row at top 20 and height 16, the menu opens at the row's left edge just under
  // it, at 20+16=36. With no row it opens at x 0 and the given top of the rows, 18.
  EXPECT_EQ(common::MenuKeyPoint(common::Rect{4, 20, 100, 16}, 18), (common::Point{4, 36}));
  EXPECT_EQ(common::MenuKeyPoint(std::nullopt, 18), (common::Point{0, 18}));
}

// Save through the real file system: a file that cannot be made is named
// in full with the system's reason, and nothing half-written is left.
TEST(Rules, SaveSaysWhyAFileCannotBeCreated) {
  kestrove::testing::TempDir dir;
  kestrove::TNameList names;
  names.Add("One");
  // The first function renders the file name and the second the system's reason, so each part can
  // be picked out in the message checked below.
  const common::SaveWords words{[](const std::string& name) { return "full:" + name; },
                                [](const std::string& reason) { return reason; }};
  const std::string saved = dir.File("names.txt");
  common::SaveNameList(saved, names, words);
  EXPECT_EQ(kestrove::testing::ReadWholeFile(saved), "One\r\n");

  // The folder does not exist, so creating the file fails with the system's no-such-file reason.
  const std::string nowhere = dir.File("no such folder/names.txt");
  try {
    common::SaveNameList(nowhere, names, words);
    ADD_FAILURE() << "saved into a folder that is not there";
  } catch (const common::ESaveError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"full:" + nowhere + "\". No such file or directory");
  }
  // The failed save leaves no file behind at the target path.
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The line an empty list shows says why it is empty, for each way a
// reading gives no names; a list with names says nothing.
TEST(Rules, AnEmptyListSaysWhy) {
  using kestrove::testing::BuildPe;
  using kestrove::testing::PeModule;
  using kestrove::testing::WriteBytes;
  kestrove::testing::TempDir dir;
  PeModule named;
  named.names = {"Alpha"};
  PeModule byOrdinal;
  // Twelve address slots with slot 5 zeroed leave the other 11 as exports by ordinal only.
  byOrdinal.addresses = std::vector<std::uint32_t>(12, 0x1000);
  byOrdinal.addresses->at(5) = 0;  // an unused slot is no export
  PeModule none;
  // An export table whose address list is empty gives the plain no-named-exports reason.
  none.addresses = std::vector<std::uint32_t>{};
  PeModule noTable;
  noTable.exportDirectory = false;
  PeModule damaged;
  damaged.names = {"Alpha", "Beta"};
  // An address far outside the module puts the whole name table in no section.
  damaged.addressOfNames = 0x7FFF0000;
  PeModule damagedLate;
  damagedLate.names = {"Alpha", "Beta"};
  // Only the second name's address is bad, so the first name is read before the damage shows.
  damagedLate.nameRva[1] = 0x7FFF0000;
  WriteBytes(dir.File("named.dll"), BuildPe(named).bytes);
  WriteBytes(dir.File("ordinals.dll"), BuildPe(byOrdinal).bytes);
  WriteBytes(dir.File("none.dll"), BuildPe(none).bytes);
  WriteBytes(dir.File("notable.dll"), BuildPe(noTable).bytes);
  WriteBytes(dir.File("damaged.dll"), BuildPe(damaged).bytes);
  WriteBytes(dir.File("late.dll"), BuildPe(damagedLate).bytes);
  // 400 bytes of text are no module; the empty file and the folder below cover the other failed
  // opens.
  WriteBytes(dir.File("notes.txt"), std::string(400, 'x'));
  WriteBytes(dir.File("empty.dll"), std::string());
  std::filesystem::create_directory(dir.File("folder.dll"));
  const std::pair<std::string, std::string> cases[] = {
      {"named.dll", ""},
      {"late.dll", ""},  // one name read: the list shows it
      {"ordinals.dll", "No named exports (11 by ordinal only)"},
      {"none.dll", "No named exports"},
      {"notable.dll", "No export table"},
      {"damaged.dll", "Damaged export table: Name table lies in no section"},
      {"notes.txt", "Not a PE/COFF module"},
      {"empty.dll", "Not a PE/COFF module"},
      {"missing.dll", "Cannot open: No such file or directory"},
      {"folder.dll", "Cannot open: Not a regular file"},
  };
  for (const auto& [file, expected] : cases) {
    kestrove::TNameList names;
    // Preset to a non-empty value, so each case shows that why is overwritten, and emptied when
    // names are listed.
    std::string why = "stale";
    common::ReadForList(dir.File(file), names, false, why);
    EXPECT_EQ(why, expected) << file;
    // A reason is given exactly when the list ends up empty.
    EXPECT_EQ(names.Count() == 0, !expected.empty()) << file;
  }

  // The range error's box says what went wrong; the list says it too.
  PeModule huge;
  huge.names = {"N"};
  // One more than the 1,048,576 names the message gives as the limit.
  huge.sharedNameCount = 1'048'577;
  WriteBytes(dir.File("huge.dll"), BuildPe(huge).bytes);
  kestrove::TNameList names;
  std::string why;
  // The reading throws, yet why is set before the exception leaves, so the list line and the error
  // box agree.
  EXPECT_THROW(common::ReadForList(dir.File("huge.dll"), names, false, why), kestrove::ERangeError);
  EXPECT_EQ(why, "Not listed: more than 1,048,576 names");
  kestrove::ReadReport report;
  report.outcome = kestrove::ReadOutcome::FileShrank;
  // The shrunken-file wording counts the names read so far, zero here.
  EXPECT_EQ(common::EmptyListText(report, 0),
            "File was cut short while it was read, after 0 names");
  // Counts are written with comma thousands separators, so 1234567 shows as 1,234,567.
  EXPECT_EQ(common::EmptyListText({}, 1234567), "No named exports (1,234,567 by ordinal only)");
}
