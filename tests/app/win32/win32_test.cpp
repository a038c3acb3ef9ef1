// The native window under Wine, driven by messages as a person would drive
// it: the buttons are clicked, the system's open, save and font dialogs are
// answered by filling their name field and choosing the file type, and the
// list, the clipboard, the message boxes and the settings file are read.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/common/DesignedLayout.h"
#include "app/common/FileFilters.h"
#include "app/common/FileNames.h"
#include "app/common/ListFont.h"
#include "app/common/NameText.h"
#include "app/common/Texts.h"
#include "app/common/WindowPlacement.h"
#include "app/win32/Dpi.h"
#include "app/win32/SettingsFile.h"
#include "app/win32/resource.h"
#include "app/win32/uMain.h"
#include "app/win32/uSettings.h"
#include "cli/Arguments.h"
#include "cli/Names.h"
#include "platform/MappedFile.h"
#include "platform/WinText.h"
#include "tests/support/PeWriter.h"

using kestrove::platform::Utf8;
using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;
using kestrove::testing::ReadWholeFile;
using kestrove::testing::WriteBytes;

namespace {

// Control identifiers of the system's file dialogs.
constexpr int kFileName = 0x47C;  // the name field (a combo box)
constexpr int kFileType = 0x470;  // the file type combo box
constexpr int kMessageText = 0xFFFF;

std::string Folder() {
  static std::string folder;
  if (folder.empty()) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = Utf8(temp) + "kestrove-win32-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryW(kestrove::platform::WidePath(folder).c_str(), nullptr);
  }
  return folder;
}

std::string Path(const std::string& name) { return Folder() + "\\" + name; }

std::string Module(const std::string& name, std::vector<std::string> names) {
  PeModule m;
  m.names = std::move(names);
  WriteBytes(Path(name), BuildPe(m).bytes);
  return Path(name);
}

// Waits until `window`'s thread has handled what was queued for it
// before now: a message posted now is taken from its queue (posted
// messages come in order), and one sent after it is answered once the
// thread asks for its next message.
bool WaitUntilIdle(HWND window) {
  static std::atomic<bool> taken;
  constexpr LPARAM kMark = 0x4B455354;
  taken = false;
  HHOOK hook = SetWindowsHookExW(
      WH_GETMESSAGE,
      [](int code, WPARAM removed, LPARAM l) CALLBACK -> LRESULT {
        const auto* m = reinterpret_cast<const MSG*>(l);
        if (code == HC_ACTION && removed == PM_REMOVE && m->message == WM_NULL &&
            m->lParam == kMark) {
          taken = true;
        }
        return CallNextHookEx(nullptr, code, removed, l);
      },
      nullptr, GetWindowThreadProcessId(window, nullptr));
  if (hook == nullptr) return false;
  PostMessageW(window, WM_NULL, 0, kMark);
  for (int i = 0; i < 10'000 && !taken; ++i) Sleep(1);
  UnhookWindowsHookEx(hook);
  DWORD_PTR answer = 0;
  return taken && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10'000, &answer) != 0;
}

// Waits from a thread of its own for a dialog box of this process
// titled `title`, then runs `steps` on it. A window that never shows, or
// that is still open once the steps ran, is closed after a while, so that
// a failing test cannot hang.
class Driver {
 public:
  // `kind` is the window class: dialog boxes by default, "#32768" for a
  // pop-up menu (whose title is empty).
  Driver(std::wstring title, std::function<void(HWND)> steps, std::wstring kind = L"#32770")
      : title_(std::move(title)), kind_(std::move(kind)), steps_(std::move(steps)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~Driver() { Join(); }
  // Waits for the steps to end, handling this thread's messages meanwhile:
  // the steps send messages to windows of this thread.
  void Join() {
    if (thread_ == nullptr) return;
    const DWORD until = GetTickCount() + 60'000;
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() < until) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  bool found = false;
  bool stillOpen = false;

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Driver*>(self)->Drive();
    return 0;
  }
  HWND Find() const {
    struct Search {
      const std::wstring* title;
      const std::wstring* kind;
      HWND found;
    } search{&title_, &kind_, nullptr};
    EnumWindows(
        // CALLBACK: stdcall, which 32-bit Windows calls these with.
        [](HWND window, LPARAM l) CALLBACK -> BOOL {
          auto* s = reinterpret_cast<Search*>(l);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t text[256] = {};
          InternalGetWindowText(window, text, 256);  // sends no message
          wchar_t kind[16] = {};
          GetClassNameW(window, kind, 16);
          if (process == GetCurrentProcessId() && IsWindowVisible(window) && *s->title == text &&
              *s->kind == kind) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  void Drive() {
    HWND window = nullptr;
    for (int i = 0; i < 1000 && window == nullptr; ++i) {
      window = Find();
      if (window == nullptr) Sleep(10);
    }
    if (window == nullptr) return;
    found = true;
    // As a person waits for a dialog to be ready (a file dialog browses to
    // its folder first), not for a fixed time.
    if (!WaitUntilIdle(window)) return;
    steps_(window);
    for (int i = 0; i < 300 && IsWindow(window) && IsWindowVisible(window); ++i) Sleep(10);
    if (IsWindow(window) && IsWindowVisible(window)) {
      stillOpen = true;
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }

  std::wstring title_;
  std::wstring kind_;
  std::function<void(HWND)> steps_;
  HANDLE thread_ = nullptr;
};

std::wstring Text(HWND window) {
  wchar_t text[4096] = {};
  GetWindowTextW(window, text, 4096);
  return text;
}

// The text of the message box titled `title` that `action` shows, which is
// then closed with OK; empty when none showed.
std::wstring MessageShownBy(const std::wstring& title, const std::function<void()>& action) {
  std::wstring message;
  Driver box(title, [&](HWND dialog) {
    message = Text(GetDlgItem(dialog, kMessageText));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  action();
  box.Join();
  return box.stillOpen ? std::wstring(L"(left open)") : message;
}

// Answers a file dialog: picks file type `type` (0 the first) in its combo
// box, types `name` into its name field, and presses its default button.
void AnswerFileDialog(HWND dialog, const std::string& name, int type = 0) {
  HWND types = GetDlgItem(dialog, kFileType);
  SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
  // What the combo box tells the dialog when a person picks from its list.
  for (const int notification : {CBN_SELCHANGE, CBN_SELENDOK}) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileType, static_cast<WORD>(notification)),
                 reinterpret_cast<LPARAM>(types));
  }
  // Typed into the name field key by key, as a person types.
  // The field is a ComboBoxEx32 around a combo box around the edit control.
  HWND field = GetDlgItem(dialog, kFileName);
  HWND edit = field;
  EnumChildWindows(
      field,
      [](HWND child, LPARAM l) CALLBACK -> BOOL {
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        if (std::wstring(kind) != L"Edit") return TRUE;
        *reinterpret_cast<HWND*>(l) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&edit));
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  for (const wchar_t c : kestrove::platform::WidePath(name)) {
    SendMessageW(edit, WM_CHAR, c, 0);
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);  // the shell's file dialogs need it
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ExportNames.Clear();
    CompleteReading = false;
    window_ = std::make_unique<TKestrove>(GetModuleHandleW(nullptr));
    settings_ = std::make_unique<TSettings>(GetModuleHandleW(nullptr));
    Settings = settings_.get();
    window_->settingsPath = kestrove::platform::WidePath(Path("kestrove.ini"));
    DeleteFileW(window_->settingsPath.c_str());
    window_->Show(SW_SHOWNORMAL);
  }
  void TearDown() override {
    Settings = nullptr;
    window_.reset();
    settings_.reset();
    // Closing the main window ends the program's message loop; here the
    // next test goes on, and its first dialog must not see that quit.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  void Click(int id) { SendMessageW(window_->Handle, WM_COMMAND, static_cast<WPARAM>(id), 0); }

  // Open through the real dialog; an empty name cancels it.
  void Open(const std::string& path) {
    Driver driver(L"Open", [&](HWND dialog) {
      if (path.empty()) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      } else {
        AnswerFileDialog(dialog, path);
      }
    });
    Click(ID_TBOPEN);
    driver.Join();
    EXPECT_TRUE(driver.found);
    EXPECT_FALSE(driver.stillOpen);
  }

  std::vector<std::wstring> Rows(int column = 0) const {
    std::vector<std::wstring> rows;
    const int count = ListView_GetItemCount(window_->ListView);
    for (int i = 0; i < count; ++i) {
      wchar_t text[1024] = {};
      ListView_GetItemText(window_->ListView, i, column, text, 1024);
      rows.emplace_back(text);
    }
    return rows;
  }

  void Select(int row) {
    ListView_SetItemState(window_->ListView, row, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
  }

  // Presses the menu key over the list, runs `steps` on the pop-up menu
  // once it shows, and says where it showed.
  RECT MenuKey(const std::function<void(HWND)>& steps) {
    RECT menu{};
    Driver popup(
        L"",
        [&](HWND window) {
          GetWindowRect(window, &menu);
          steps(window);
        },
        L"#32768");
    SendMessageW(window_->Handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_->ListView), -1);
    popup.Join();
    EXPECT_TRUE(popup.found && !popup.stillOpen);
    return menu;
  }

  std::unique_ptr<TKestrove> window_;
  std::unique_ptr<TSettings> settings_;
};

}  // namespace

TEST_F(Win32Window, LayoutAndCaptions) {
  EXPECT_EQ(Text(window_->Handle), L"Kestrove");
  RECT outer;
  GetWindowRect(window_->Handle, &outer);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(outer.right - outer.left, MulDiv(574, dpi, 96));
  EXPECT_EQ(outer.bottom - outer.top, MulDiv(367, dpi, 96));
  EXPECT_EQ(SendMessageW(window_->ToolBar, TB_BUTTONCOUNT, 0, 0), 7);
  const std::pair<int, const wchar_t*> buttons[] = {{ID_TBOPEN, L"&Open"},
                                                    {ID_TBSAVE, L"&Save"},
                                                    {ID_TBABOUT, L"&About"},
                                                    {ID_TBSETTINGS, L"&Settings"}};
  for (const auto& [id, caption] : buttons) {
    wchar_t text[64] = {};
    SendMessageW(window_->ToolBar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(id),
                 reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, caption);
    EXPECT_TRUE(SendMessageW(window_->ToolBar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0));
    EXPECT_EQ(SendMessageW(window_->ToolBar, TB_ISBUTTONHIDDEN, static_cast<WPARAM>(id), 0) != 0,
              id == ID_TBSETTINGS);
  }
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_->ListView, GWL_STYLE));
  for (const DWORD bit : {DWORD{LVS_REPORT}, DWORD{LVS_SINGLESEL}, DWORD{LVS_EDITLABELS},
                          DWORD{LVS_OWNERDATA}, DWORD{LVS_NOSORTHEADER}}) {
    EXPECT_EQ(style & bit, bit);
  }
  EXPECT_EQ(style & LVS_SHOWSELALWAYS, 0u);  // the selection hides without the focus
  // No extended setting beyond the platform's defaults but double buffering.
  EXPECT_EQ(ListView_GetExtendedListViewStyle(window_->ListView) & ~DWORD{LVS_EX_DOUBLEBUFFER}, 0u);
  // Tool buttons 49 wide and 35 high, at this scale.
  for (const int id : {ID_TBSAVE, ID_TBABOUT}) {
    RECT button{};
    const auto index =
        SendMessageW(window_->ToolBar, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0);
    SendMessageW(window_->ToolBar, TB_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&button));
    EXPECT_EQ(button.right - button.left, MulDiv(49, dpi, 96)) << id;
    EXPECT_EQ(button.bottom - button.top, MulDiv(35, dpi, 96)) << id;
  }
  wchar_t header[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.pszText = header;
  column.cchTextMax = 32;
  ASSERT_TRUE(ListView_GetColumn(window_->ListView, 0, &column));
  EXPECT_STREQ(header, L"Name:");
  EXPECT_EQ(column.cx, MulDiv(263, dpi, 96));
  ASSERT_TRUE(ListView_GetColumn(window_->ListView, 1, &column));
  EXPECT_STREQ(header, L"Ordinal:");
  EXPECT_EQ(column.cx, MulDiv(188, dpi, 96));
  EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_CENTER);
}

// Moved to a screen of twice the scale (the message Windows sends then), the
// window takes the rectangle Windows suggests and draws everything at the
// new scale: tool buttons, glyphs, columns, the list's font in the same
// points; and back again.
TEST_F(Win32Window, MovingToAScreenOfAnotherScaleLaysTheWindowOutAgain) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const LONG listFont = window_->ListFont().lfHeight;
  ASSERT_NE(listFont, 0);
  for (const int to : {2 * dpi, dpi}) {
    // A rectangle that fits the test screen at any scale it runs at.
    const RECT suggested{10, 20, 10 + 800 + to / 8, 20 + 600 + to / 8};
    SendMessageW(window_->Handle, WM_DPICHANGED, MAKEWPARAM(to, to),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT outer;
    GetWindowRect(window_->Handle, &outer);
    EXPECT_EQ(outer.left, suggested.left) << to;
    EXPECT_EQ(outer.right - outer.left, suggested.right - suggested.left) << to;
    EXPECT_EQ(outer.bottom - outer.top, suggested.bottom - suggested.top) << to;
    RECT button{};
    const auto save = SendMessageW(window_->ToolBar, TB_COMMANDTOINDEX, ID_TBSAVE, 0);
    SendMessageW(window_->ToolBar, TB_GETITEMRECT, static_cast<WPARAM>(save),
                 reinterpret_cast<LPARAM>(&button));
    EXPECT_EQ(button.right - button.left, MulDiv(49, to, 96)) << to;
    EXPECT_EQ(button.bottom - button.top, MulDiv(35, to, 96)) << to;
    int glyph = 0, ignored = 0;
    ImageList_GetIconSize(window_->ImageList, &glyph, &ignored);
    EXPECT_EQ(glyph, MulDiv(16, to, 96)) << to;
    EXPECT_EQ(ListView_GetColumnWidth(window_->ListView, 0), MulDiv(263, to, 96)) << to;
    EXPECT_EQ(window_->ListFont().lfHeight, MulDiv(listFont, to, dpi)) << to;
    RECT list;
    GetWindowRect(window_->ListView, &list);
    MapWindowPoints(nullptr, window_->Handle, reinterpret_cast<POINT*>(&list), 2);
    EXPECT_EQ(list.top, MulDiv(49, to, 96)) << to;
  }
}

// The window keeps its designed size where it fits and stays on its
// screen's free area: at 192 dpi (the test command runs these tests at 96
// and at 192) the designed place passes the right edge of the 1600 pixel
// test screen.
TEST_F(Win32Window, TheWindowIsKeptOnItsScreen) {
  RECT outer{};
  GetWindowRect(window_->Handle, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(
      GetMonitorInfoW(MonitorFromWindow(window_->Handle, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  EXPECT_GE(outer.left, work.left);
  EXPECT_GE(outer.top, work.top);
  EXPECT_LE(outer.right, work.right);
  EXPECT_LE(outer.bottom, work.bottom);
}

TEST_F(Win32Window, OpenListsNamesNumberedFromOneAndCancelListsThemAgain) {
  Open("");
  EXPECT_TRUE(Rows().empty());
  Open(Module("three.dll", {"Zulu", "Alpha", "caf\xE9"}));
  EXPECT_EQ(Rows(0), (std::vector<std::wstring>{L"Zulu", L"Alpha", L"caf\u00E9"}));
  EXPECT_EQ(Rows(1), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  Open("");
  EXPECT_EQ(Rows(0).size(), 3u);
  std::vector<std::uint8_t> text(100, 'x');
  WriteBytes(Path("notes.txt"), text);
  Open(Path("notes.txt"));
  EXPECT_TRUE(Rows().empty());
}

TEST_F(Win32Window, TheRangeErrorShowsItsBoxAndKeepsTheNames) {
  PeModule m;
  m.names = {"N"};
  m.sharedNameCount = 1'048'577;
  WriteBytes(Path("huge.dll"), BuildPe(m).bytes);
  EXPECT_EQ(MessageShownBy(L"Kestrove", [&] { Open(Path("huge.dll")); }), L"Range check error.");
  EXPECT_EQ(ListView_GetItemCount(window_->ListView), 0);
  EXPECT_EQ(ExportNames.Count(), 1'048'576u);
}

TEST_F(Win32Window, SaveFollowsTheChosenFileType) {
  Open(Module("abc.dll", {"A", "B", "C"}));
  struct Case {
    const char* typed;
    int type;
    const char* written;
  };
  for (const Case& c : {Case{"names.csv", 0, "names.txt"}, Case{"list.def", 1, "list.def"},
                        Case{"plain", 1, "plain"}}) {
    Driver driver(L"Save As",
                  [&](HWND dialog) { AnswerFileDialog(dialog, Path(c.typed), c.type); });
    Click(ID_TBSAVE);
    driver.Join();
    EXPECT_TRUE(driver.found && !driver.stillOpen) << c.typed;
    EXPECT_EQ(ReadWholeFile(Path(c.written)), "A\r\nB\r\nC\r\n") << c.typed;
  }
  EXPECT_EQ(ReadWholeFile(Path("names.csv")), "");  // never written
}

// A file Windows will not let a plain create replace (read-only, hidden) is
// refused with the system's reason and keeps its bytes, under Wine too,
// whose rename would replace it.
TEST_F(Win32Window, SaveOverAReadOnlyOrHiddenFileSaysAccessIsDenied) {
  Open(Module("abc.dll", {"A", "B", "C"}));
  for (const DWORD attribute : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN}}) {
    const std::string kept = Path("kept.txt");
    const std::wstring wide = kestrove::platform::WidePath(kept);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteBytes(kept, "kept");
    SetFileAttributesW(wide.c_str(), attribute);
    const std::wstring shown = MessageShownBy(L"Kestrove", [&] {
      Driver driver(L"Save As", [&](HWND dialog) { AnswerFileDialog(dialog, kept, 0); });
      Click(ID_TBSAVE);
      driver.Join();
    });
    const std::string reason = kestrove::platform::SystemMessage(ERROR_ACCESS_DENIED);
    EXPECT_EQ(shown, kestrove::platform::WidePath(kestrove::common::WithFullStop(
                         "Cannot create file \"" + kept + "\". " + reason)))
        << attribute;
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadWholeFile(kept), "kept") << attribute;
  }
}

// A dialog ended by the program's quit message (Wine's returns "chosen",
// with no name) writes nothing: not ".txt" in the current folder.
TEST_F(Win32Window, SaveEndedWithoutANameWritesNothing) {
  Open(Module("abc.dll", {"A", "B", "C"}));
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  SetCurrentDirectoryW(kestrove::platform::WidePath(Folder()).c_str());
  PostQuitMessage(0);
  Click(ID_TBSAVE);
  SetCurrentDirectoryW(before);
  EXPECT_EQ(GetFileAttributesW(kestrove::platform::WidePath(Path(".txt")).c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Window, CopyPutsTheRowOnTheClipboardOrSaysItCannot) {
  Open(Module("m.dll", {"First", "Second"}));
  Select(1);
  Click(ID_MENUCOPY);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "Second");
  GlobalUnlock(text);
  CloseClipboard();

  // Another program holds the clipboard open.
  HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Holder {
    HANDLE holding, release;
  } holder{holding, release};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) WINAPI -> DWORD {
        auto* h = static_cast<Holder*>(p);
        OpenClipboard(nullptr);
        SetEvent(h->holding);
        WaitForSingleObject(h->release, 30'000);
        CloseClipboard();
        return 0;
      },
      &holder, 0, nullptr);
  WaitForSingleObject(holding, 10'000);
  const std::wstring message = MessageShownBy(L"Kestrove", [&] { Click(ID_MENUCOPY); });
  SetEvent(release);
  WaitForSingleObject(thread, 10'000);
  CloseHandle(thread);
  CloseHandle(holding);
  CloseHandle(release);
  EXPECT_EQ(message, L"Cannot open clipboard.");
}

// Names are bytes in the system's ANSI code page: the rows show them as the
// code page reads them (Windows-1252 here, under Wine in an English
// locale), and Copy's two clipboard formats agree: the bytes, and the text
// the row shows.
TEST_F(Win32Window, NamesShowAsTheAnsiCodePageReadsThem) {
  const std::string cafe = "caf\xE9";            // "café" in Windows-1252
  const std::string utf8 = "\xC3\xA9t\xC3\xA9";  // "été" in UTF-8: other characters here
  Open(Module("m.dll", {cafe, utf8}));
  ASSERT_EQ(GetACP(), 1252u) << "the expected texts are Windows-1252's";
  const std::wstring shown[] = {L"caf\u00e9", L"\u00c3\u00a9t\u00c3\u00a9"};
  for (int row = 0; row < 2; ++row) {
    wchar_t text[64] = {};
    ListView_GetItemText(window_->ListView, row, 0, text, 64);
    EXPECT_EQ(std::wstring(text), shown[row]) << row;
    Select(row);
    Click(ID_MENUCOPY);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE bytes = GetClipboardData(CF_TEXT);
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(bytes))), row == 0 ? cafe : utf8);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(wide))), shown[row]);
    GlobalUnlock(bytes);
    GlobalUnlock(wide);
    CloseClipboard();
  }
}

// The menu key (Shift+F10 alike) opens the pop-up menu under the selected
// row; Copy, its first item, is picked by keys.
// With no row selected, the menu opens at the top of the rows, below the
// column headers, Copy greyed.
TEST_F(Win32Window, TheMenuKeyWithNoRowSelectedOpensThePopupMenuBelowTheHeaders) {
  Open(Module("menu.dll", {"First", "Second", "Third"}));
  RECT header{};
  GetWindowRect(ListView_GetHeader(window_->ListView), &header);
  UINT copy = 0;
  const RECT menu = MenuKey([&](HWND window) {
    copy = GetMenuState(window_->PopupMenu, ID_MENUCOPY, MF_BYCOMMAND);
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(menu.left, header.left);
  EXPECT_EQ(menu.top, header.bottom);
  EXPECT_TRUE(copy & MF_GRAYED);
}

TEST_F(Win32Window, TheMenuKeyOpensThePopupMenuAtTheSelectedRow) {
  Open(Module("menu.dll", {"First", "Second", "Third"}));
  Select(2);
  RECT row{};
  ListView_GetItemRect(window_->ListView, 2, &row, LVIR_LABEL);
  MapWindowPoints(window_->ListView, nullptr, reinterpret_cast<POINT*>(&row), 2);
  const RECT menu = MenuKey([](HWND window) {
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(menu.left, row.left);
  EXPECT_EQ(menu.top, row.bottom);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE text = GetClipboardData(CF_TEXT);
  EXPECT_STREQ(text != nullptr ? static_cast<const char*>(GlobalLock(text)) : "", "Third");
  if (text != nullptr) GlobalUnlock(text);
  CloseClipboard();
}

TEST_F(Win32Window, TheFontIsRememberedInTheSettingsFile) {
  const std::wstring ini = window_->settingsPath;
  WritePrivateProfileStringW(L"Settings", L"Font.Name", L"DejaVu Sans Mono", ini.c_str());
  WritePrivateProfileStringW(L"Settings", L"Font.Size", L"$0C", ini.c_str());
  WritePrivateProfileStringW(L"Settings", L"Font.Style", L"BOLD", ini.c_str());
  window_->Show(SW_SHOWNORMAL);  // FormShow reads it
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_STREQ(window_->ListFont().lfFaceName, L"DejaVu Sans Mono");
  EXPECT_EQ(window_->ListFont().lfHeight, -MulDiv(12, dpi, 72));
  EXPECT_EQ(window_->ListFont().lfWeight, FW_BOLD);
  EXPECT_FALSE(window_->ListFont().lfItalic);

  // The font dialog accepted as it opens changes nothing.
  Driver font(L"Font", [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); });
  Click(ID_MENUFONT);
  font.Join();
  EXPECT_TRUE(font.found && !font.stillOpen);
  EXPECT_STREQ(window_->ListFont().lfFaceName, L"DejaVu Sans Mono");

  SendMessageW(window_->Handle, WM_CLOSE, 0, 0);
  EXPECT_EQ(ReadWholeFile(Utf8(ini)),
            "[Settings]\r\nFont.Name=DejaVu Sans Mono\r\nFont.Size=12\r\nFont.Style=fsBold\r\n");
}

// A size stored in pixels (a negative one, as the Linux window writes for
// a font chosen by pixels) is written back in pixels, not turned to points.
TEST_F(Win32Window, AFontSizeInPixelsStaysInPixels) {
  const std::wstring ini = window_->settingsPath;
  WritePrivateProfileStringW(L"Settings", L"Font.Size", L"-13", ini.c_str());
  window_->Show(SW_SHOWNORMAL);
  EXPECT_EQ(window_->ListFont().lfHeight, -MulDiv(13, WindowDpi(window_->Handle), 96));
  SendMessageW(window_->Handle, WM_CLOSE, 0, 0);
  EXPECT_EQ(ReadWholeFile(Utf8(ini)),
            "[Settings]\r\nFont.Size=-13\r\nFont.Name=Tahoma\r\nFont.Style=\r\n");
}

// The font dialog's controls: the face box, the underline box, the colours.
constexpr int kFontFace = 0x470;
constexpr int kUnderline = 0x411;
constexpr int kColour = 0x473;
constexpr int kScript = 0x474;

// Picks, as a person picks it, the first entry of the dialog's combo box
// `id` that `wanted(index, data)` accepts, and tells the dialog; the entry's
// data, or -1 when none was picked.
LRESULT PickFromCombo(HWND dialog, int id, const std::function<bool(LRESULT, LRESULT)>& wanted) {
  HWND combo = GetDlgItem(dialog, id);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT picked = -1;
  for (LRESULT i = 0; i < count && picked < 0; ++i) {
    const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (wanted(i, data)) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      picked = data;
    }
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  return picked;
}

// The default face need not be installed (Wine's own fonts are not listed
// here): accepted untouched, the dialog changes nothing; underline and a
// colour ticked and picked are taken, the colour for this run only.
TEST_F(Win32Window, TheFontDialogChangesOnlyWhatTheUserChanged) {
  const LOGFONTW before = window_->ListFont();
  ASSERT_STREQ(before.lfFaceName, L"Tahoma");
  std::wstring shownFace;
  Driver untouched(L"Font", [&](HWND dialog) {
    shownFace = Text(GetDlgItem(dialog, kFontFace));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(ID_MENUFONT);
  untouched.Join();
  EXPECT_TRUE(untouched.found && !untouched.stillOpen);
  EXPECT_FALSE(shownFace.empty());
  EXPECT_STREQ(window_->ListFont().lfFaceName, L"Tahoma")
      << "the dialog showed " << Utf8(shownFace);
  EXPECT_EQ(window_->ListFont().lfHeight, before.lfHeight);
  EXPECT_EQ(window_->ListFont().lfWeight, before.lfWeight);

  Driver effects(L"Font", [](HWND dialog) {
    SendMessageW(GetDlgItem(dialog, kUnderline), BM_CLICK, 0, 0);
    PickFromCombo(dialog, kColour, [](LRESULT, LRESULT colour) {
      return static_cast<COLORREF>(colour) == RGB(128, 0, 0);
    });
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(ID_MENUFONT);
  effects.Join();
  EXPECT_TRUE(effects.found && !effects.stillOpen);
  EXPECT_TRUE(window_->ListFont().lfUnderline);
  EXPECT_STREQ(window_->ListFont().lfFaceName, L"Tahoma");
  EXPECT_EQ(window_->ListColour(), RGB(128, 0, 0));
  EXPECT_EQ(ListView_GetTextColor(window_->ListView), RGB(128, 0, 0));

  // A script picked alone is taken, the face staying.
  BYTE picked = before.lfCharSet;
  Driver script(L"Font", [&](HWND dialog) {
    const LRESULT current = SendMessageW(GetDlgItem(dialog, kScript), CB_GETCURSEL, 0, 0);
    const LRESULT set = PickFromCombo(dialog, kScript, [&](LRESULT index, LRESULT charSet) {
      return index != current && static_cast<BYTE>(charSet) != before.lfCharSet;
    });
    if (set >= 0) picked = static_cast<BYTE>(set);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(ID_MENUFONT);
  script.Join();
  EXPECT_TRUE(script.found && !script.stillOpen);
  ASSERT_NE(picked, before.lfCharSet) << "the dialog offered no other script";
  EXPECT_EQ(window_->ListFont().lfCharSet, picked);
  EXPECT_STREQ(window_->ListFont().lfFaceName, L"Tahoma");

  // Neither the underline, the colour nor the script is remembered.
  SendMessageW(window_->Handle, WM_CLOSE, 0, 0);
  EXPECT_EQ(ReadWholeFile(Utf8(window_->settingsPath)),
            "[Settings]\r\nFont.Name=Tahoma\r\nFont.Size=8\r\nFont.Style=\r\n");
}

TEST_F(Win32Window, AboutIsAnInformationBox) {
  EXPECT_EQ(Utf8(MessageShownBy(L"Information", [&] { Click(ID_TBABOUT); })),
            kestrove::common::AboutText());
}

TEST_F(Win32Window, TheSettingsDialogsKeys) {
  // C toggles the box and never presses Cancel; Escape keeps the dialog
  // open; Enter presses Cancel: the flag stays, the box keeps its tick.
  Driver first(L"Settings", [](HWND dialog) {
    HWND box = GetDlgItem(dialog, IDC_CBCOMPLETE);
    PostMessageW(box, WM_SYSCHAR, 'c', 0);
    PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
    WaitUntilIdle(dialog);  // Escape handled, and the dialog still open
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  });
  Click(ID_TBSETTINGS);
  first.Join();
  EXPECT_TRUE(first.found && !first.stillOpen);
  EXPECT_FALSE(CompleteReading);
  EXPECT_TRUE(settings_->cbCompleteChecked);

  // The template gives the controls no place: the dialog and its controls
  // stand where they were designed, scaled to the screen.
  int dpi = 0;
  RECT outer{};
  std::vector<RECT> controls;
  Driver second(L"Settings", [&](HWND dialog) {
    dpi = WindowDpi(dialog);
    GetWindowRect(dialog, &outer);
    for (const int id : {IDC_CBCOMPLETE, IDOK, IDC_BTNCANCEL}) {
      RECT r{};
      GetWindowRect(GetDlgItem(dialog, id), &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      controls.push_back(r);
    }
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  });
  Click(ID_TBSETTINGS);
  second.Join();
  EXPECT_TRUE(CompleteReading);
  ASSERT_EQ(controls.size(), 3u);
  const auto scaled = [&](int designed) {
    return MulDiv(designed, dpi, kestrove::common::kSettingsDesignDpi);
  };
  EXPECT_EQ(outer.right - outer.left, scaled(kestrove::common::kSettingsWindowRect.width));
  EXPECT_EQ(outer.bottom - outer.top, scaled(kestrove::common::kSettingsWindowRect.height));
  const kestrove::common::Rect designed[] = {kestrove::common::kSettingsCompleteRect,
                                             kestrove::common::kSettingsOkRect,
                                             kestrove::common::kSettingsCancelRect};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(controls[i].left, scaled(designed[i].left)) << i;
    EXPECT_EQ(controls[i].top, scaled(designed[i].top)) << i;
    EXPECT_EQ(controls[i].right - controls[i].left, scaled(designed[i].width)) << i;
    EXPECT_EQ(controls[i].bottom - controls[i].top, scaled(designed[i].height)) << i;
  }
}

// The settings file lives in the user's application-data folder, which a
// user can write; one left in the Windows folder is read while it is the
// only one.
TEST(SettingsLocation, IsTheApplicationDataFolder) {
  const std::wstring bare = L"kestrove-location-test.ini";
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring legacy = std::wstring(windows, n) + L"\\" + bare;
  const SettingsPaths fresh = SettingsLocation(bare);
  EXPECT_NE(fresh.write.find(L"\\Kestrove\\" + bare), std::wstring::npos);
  EXPECT_EQ(fresh.read, fresh.write);
  ASSERT_TRUE(WritePrivateProfileStringW(L"Settings", L"Font.Size", L"9", legacy.c_str()));
  EXPECT_EQ(SettingsLocation(bare).read, legacy);
  DeleteFileW(legacy.c_str());
}

// kestrove-names run in-process: its exit status, and what it said on
// standard error.
struct NamesRun {
  int status;
  std::string said;
};
NamesRun RunNames(const std::vector<std::string>& args, kestrove::platform::IByteSink& out,
                  int (*outError)() = nullptr) {
  std::FILE* err = std::tmpfile();
  const int status = kestrove::cli::RunKestroveNames(args, out, err, outError);
  std::string said(4096, '\0');
  std::rewind(err);
  said.resize(std::fread(said.data(), 1, said.size(), err));
  std::fclose(err);
  return {status, said};
}

// The system's own sentence for `code`, as FormatMessageW gives it, without
// the line ending.
std::string SystemSentence(DWORD code) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, 512, nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  return Utf8(std::wstring_view(text, n));
}

// A module another process holds open, as Windows shares files: read while
// a build or an editor writes it (every opener shares reading, writing and
// deleting with the others); and where an opener shares nothing, refused
// with the system's own reason, the other modules still listed.
TEST(ModuleFiles, AreReadWhileOthersWriteThemAndSayWhyNotWhenRefused) {
  const std::string path = Module("held.dll", {"Alpha", "Beta"});
  const std::string other = Module("other.dll", {"Gamma"});
  const std::wstring wide = kestrove::platform::WidePath(path);
  const auto run = [&](int& status) {
    kestrove::platform::StringSink out;
    const NamesRun r = RunNames({path, other}, out);
    status = r.status;
    return out.bytes + "|" + r.said;
  };
  int status = -1;
  HANDLE writer = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run(status), "\n" + path + ":\nAlpha\nBeta\n\n" + other + ":\nGamma\n|");
  EXPECT_EQ(status, 0);
  CloseHandle(writer);

  HANDLE exclusive = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run(status), "\n" + other + ":\nGamma\n|kestrove-names: " + path + ": " +
                             SystemSentence(ERROR_SHARING_VIOLATION) + "\n");
  EXPECT_EQ(status, 1);
  CloseHandle(exclusive);
}

// The 32-bit programs may take addresses past 2 GB (large address aware),
// so that on 64-bit Windows a large module still finds room to be mapped:
// with all the address space below 2 GB taken, a module is mapped above it
// and read as anywhere else.
TEST(ModuleFiles, AreMappedAndReadAbove2GiB) {
  const std::string path = Module("high.dll", {"Alpha", "Beta"});
  std::vector<void*> taken;
  for (std::uintptr_t at = 0x10000; at < 0x80000000u;) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) break;
    const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
    std::uintptr_t end = base + region.RegionSize;
    if (end > 0x80000000u || end < base) end = 0x80000000u;
    if (region.State == MEM_FREE) {
      // Reserved on the allocation granularity (64 KiB) inside the region.
      const std::uintptr_t from = (at + 0xFFFF) & ~std::uintptr_t{0xFFFF};
      if (from < end) {
        if (void* p = VirtualAlloc(reinterpret_cast<void*>(from), end - from, MEM_RESERVE,
                                   PAGE_NOACCESS)) {
          taken.push_back(p);
        }
      }
    }
    at = end;
  }
  static std::uintptr_t mappedAt;
  mappedAt = 0;
  kestrove::platform::MappedFile::SetMappedHookForTesting(
      [](const std::string&, kestrove::platform::ByteView view) {
        mappedAt = reinterpret_cast<std::uintptr_t>(view.data);
      });
  kestrove::platform::StringSink out;
  const int status = kestrove::cli::RunKestroveNames({path}, out, stderr);
  kestrove::platform::MappedFile::SetMappedHookForTesting(nullptr);
  for (void* p : taken) VirtualFree(p, 0, MEM_RELEASE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.bytes, "Alpha\nBeta\n");
  EXPECT_GE(mappedAt, std::uintptr_t{0x80000000u});
}

// Output that cannot be written is said in the system's words (a Win32
// error code is no errno); a reader that went away (| head) is no error:
// no word, and the status a shell shows for SIGPIPE, as on Linux.
TEST(ModuleFiles, OutputFailuresInTheSystemsWords) {
  const std::string path = Module("out.dll", {"Alpha"});
  class Refusing final : public kestrove::platform::IByteSink {
   public:
    bool Write(const void*, std::size_t) override { return false; }
  } refusing;
  static int code;
  const auto run = [&](int error, int& status) {
    code = error;
    const NamesRun r = RunNames({path}, refusing, [] { return code; });
    status = r.status;
    return r.said;
  };
  int status = -1;
  EXPECT_EQ(run(ERROR_DISK_FULL, status),
            "kestrove-names: standard output: " + SystemSentence(ERROR_DISK_FULL) + "\n");
  EXPECT_EQ(status, 1);
  for (const int closed : {ERROR_NO_DATA, ERROR_BROKEN_PIPE, ERROR_PIPE_NOT_CONNECTED}) {
    EXPECT_EQ(run(closed, status), "") << closed;
    EXPECT_EQ(status, 141) << closed;
  }
}

// cmd.exe expands no wildcards: the program expands its FILE operands, in
// byte order, and keeps one that matches nothing (reported as missing) and
// every option.
TEST(ModuleFiles, WildcardsInFileOperandsAreExpanded) {
  Module("wild-b.dll", {"B"});
  Module("wild-a.dll", {"A"});
  Module("wild-c.exe", {"C"});
  const std::string folder = Folder();
  using kestrove::cli::ExpandWildcards;
  EXPECT_EQ(ExpandWildcards({"-A", folder + "\\wild-*.dll", folder + "/wild-?.exe"}),
            (std::vector<std::string>{"-A", folder + "\\wild-a.dll", folder + "\\wild-b.dll",
                                      folder + "/wild-c.exe"}));
  EXPECT_EQ(ExpandWildcards({folder + "\\none-*.dll", "-?", "--", "-*"}),
            (std::vector<std::string>{folder + "\\none-*.dll", "-?", "--", "-*"}));
}

// The empty list says why it is empty, in the line the list view draws
// where its rows would be (what it asks its window for); a list with names,
// or one never read, says nothing.
TEST_F(Win32Window, AnEmptyListSaysWhy) {
  const auto asked = [&] {
    NMLVEMPTYMARKUP markup{};
    markup.hdr.hwndFrom = window_->ListView;
    markup.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window_->ListView));
    markup.hdr.code = LVN_GETEMPTYMARKUP;
    const LRESULT given = SendMessageW(window_->Handle, WM_NOTIFY, markup.hdr.idFrom,
                                       reinterpret_cast<LPARAM>(&markup));
    return given ? std::wstring(markup.szMarkup) : std::wstring(L"(none)");
  };
  // The pixels of the list's rows, as the screen shows them.
  const auto rowsArea = [&] {
    UpdateWindow(window_->ListView);
    RECT r{};
    GetClientRect(window_->ListView, &r);
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(window_->ListView);
    for (int y = r.bottom / 8; y < r.bottom / 2; y += 2) {
      for (int x = 0; x < r.right; x += 2) pixels.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(window_->ListView, dc);
    return pixels;
  };
  const std::vector<COLORREF> blank = rowsArea();
  Open("");
  EXPECT_EQ(asked(), L"(none)");
  const std::string module = Module("one.dll", {"One"});
  WriteBytes(Path("notes.txt"), std::vector<std::uint8_t>(100, 'x'));
  PeModule ordinals;
  ordinals.addresses = std::vector<std::uint32_t>(12, 0x1000);
  WriteBytes(Path("ordinals.dll"), BuildPe(ordinals).bytes);
  const std::pair<std::string, std::string> cases[] = {
      {Path("notes.txt"), "Not a PE/COFF module"},
      {Path("missing.dll"), "Cannot open: No such file or directory"},
      {Path("ordinals.dll"), "No named exports (12 by ordinal only)"},
  };
  for (const auto& [path, why] : cases) {
    Open(module);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(asked(), L"(none)");
    Open(path);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Utf8(window_->EmptyText()), why);
    EXPECT_NE(rowsArea(), blank) << "the line is not drawn";
    EXPECT_EQ(Utf8(asked()), why);
    Open("");  // the same nothing again, and why
    EXPECT_EQ(Utf8(asked()), why);
  }
  // A module another program holds without sharing: the system's reason.
  HANDLE exclusive = CreateFileW(kestrove::platform::WidePath(module).c_str(), GENERIC_READ, 0,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  Open(module);
  CloseHandle(exclusive);
  EXPECT_EQ(Utf8(asked()), "Cannot open: " + SystemSentence(ERROR_SHARING_VIOLATION));
}

// F2 renames the selected row, as in every list of Windows.
TEST_F(Win32Window, F2RenamesTheSelectedRow) {
  Open(Module("abc.dll", {"Alpha", "Beta", "Gamma"}));
  SetFocus(window_->ListView);
  Select(1);
  // The window is this thread's: its queue is emptied as its loop would.
  const auto handleQueued = [] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  };
  PostMessageW(window_->ListView, WM_KEYDOWN, VK_F2, 0);
  PostMessageW(window_->ListView, WM_KEYUP, VK_F2, 0);
  handleQueued();
  HWND edit = ListView_GetEditControl(window_->ListView);
  ASSERT_NE(edit, nullptr) << "F2 started no renaming";
  EXPECT_EQ(Text(edit), L"Beta");
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Renamed"));
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  handleQueued();
  EXPECT_EQ(Rows(0), (std::vector<std::wstring>{L"Alpha", L"Renamed", L"Gamma"}));
}

// Picks, in the font dialog's style box, the first style that is bold and
// italic as asked, as a person picks it; whether there was one.
bool PickStyle(HWND dialog, bool bold, bool italic) {
  constexpr int kStyle = 0x471;
  HWND styles = GetDlgItem(dialog, kStyle);
  const LRESULT count = SendMessageW(styles, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    SendMessageW(styles, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kStyle, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(styles));
    LOGFONTW font{};
    SendMessageW(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&font));
    if ((font.lfWeight >= FW_BOLD) == bold && (font.lfItalic != 0) == italic) return true;
  }
  return false;
}

// With a face the dialog does not offer (not installed, or Wine's own), it
// opens on the list's style all the same: italic taken away by picking Bold
// is gone, and the settings file says so.
TEST_F(Win32Window, TheFontDialogStartsFromTheStyleTheListShows) {
  for (const wchar_t* face : {L"Tahoma", L"No Such Face Anywhere"}) {
    const std::wstring ini = window_->settingsPath;
    DeleteFileW(ini.c_str());
    WritePrivateProfileStringW(L"Settings", L"Font.Name", face, ini.c_str());
    WritePrivateProfileStringW(L"Settings", L"Font.Style", L",fsItalic", ini.c_str());
    window_->Show(SW_SHOWNORMAL);  // FormShow reads it
    ASSERT_TRUE(window_->ListFont().lfItalic);
    bool picked = false;
    Driver font(L"Font", [&](HWND dialog) {
      picked = PickStyle(dialog, true, false);
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    Click(ID_MENUFONT);
    font.Join();
    EXPECT_TRUE(font.found && !font.stillOpen);
    ASSERT_TRUE(picked) << "the dialog offers no plain bold style";
    EXPECT_EQ(window_->ListFont().lfWeight, FW_BOLD) << Utf8(face);
    EXPECT_FALSE(window_->ListFont().lfItalic) << Utf8(face);
    EXPECT_STREQ(window_->ListFont().lfFaceName, face);
  }
  SendMessageW(window_->Handle, WM_CLOSE, 0, 0);
  EXPECT_EQ(
      ReadWholeFile(Utf8(window_->settingsPath)),
      "[Settings]\r\nFont.Name=No Such Face Anywhere\r\nFont.Style=fsBold\r\nFont.Size=8\r\n");
}

// A settings file that cannot be written keeps the window open once, with
// its message; when the next close fails too, the window closes anyway.
TEST_F(Win32Window, ASecondRefusedWriteClosesTheWindowAnyway) {
  window_->settingsPath = kestrove::platform::WidePath(Path("blocked.ini"));
  CreateDirectoryW(window_->settingsPath.c_str(), nullptr);  // a folder in its place
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::string bare = kestrove::common::SettingsFileName(Utf8(program));
  const std::wstring expected = kestrove::platform::WidePath("Unable to write to " + bare + ".");
  EXPECT_EQ(MessageShownBy(L"Kestrove", [&] { SendMessageW(window_->Handle, WM_CLOSE, 0, 0); }),
            expected);
  EXPECT_TRUE(IsWindow(window_->Handle));
  EXPECT_EQ(MessageShownBy(L"Kestrove", [&] { SendMessageW(window_->Handle, WM_CLOSE, 0, 0); }),
            expected);
  EXPECT_EQ(window_->Handle, nullptr);
  RemoveDirectoryW(kestrove::platform::WidePath(Path("blocked.ini")).c_str());
}
