// The main window on Win32 and the program's process-wide state: the tool
// bar, the report list (a virtual list over the window's own copy of the
// names) and their commands, through the system's own dialogs, clipboard
// and private-profile service.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <map>
#include <string>

#include "core/NameList.h"

// The names of the module read last, in its name-table order.
extern kestrove::TNameList ExportNames;

class TKestrove;
extern TKestrove* Kestrove;

class TKestrove {
 public:
  // Registers the window class and creates the window, hidden.
  TKestrove(HINSTANCE instance);
  ~TKestrove();
  TKestrove(const TKestrove&) = delete;
  TKestrove& operator=(const TKestrove&) = delete;

  // Shows the window, which fires FormShow.
  void Show(int how);

  HWND Handle = nullptr;
  HWND ToolBar = nullptr;
  HWND ListView = nullptr;
  HIMAGELIST ImageList = nullptr;
  HMENU PopupMenu = nullptr;
  HACCEL AccessKeys = nullptr;  // Alt with each visible button's letter

  // Where the list font is remembered; tests point it elsewhere. Empty:
  // the user's application-data folder (see SettingsPaths).
  std::wstring settingsPath;

  void tbOpenClick();
  // What Open does with the file the dialog chose (UTF-8): reads its names
  // and lists them.
  void OpenModule(const std::string& path);
  void tbSaveClick();
  void tbAboutClick();
  void tbSettingsClick();
  void PopupMenuPopup();
  void menuCopyClick();
  void menuFontClick();

  // What a row shows: the edited text, or the name.
  std::wstring Caption(int row) const;
  // Where the list's menu opens from the keyboard, on the screen.
  POINT MenuKeyPoint() const;
  int Rows() const { return static_cast<int>(rows_.Count()); }
  const LOGFONTW& ListFont() const { return listFont_; }
  // The line the empty list shows: why it is empty (empty when it is not,
  // and before any Open).
  const std::wstring& EmptyText() const { return shownEmptyText_; }
  COLORREF ListColour() const { return listColour_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Message(UINT message, WPARAM w, LPARAM l);
  LRESULT Notify(NMHDR* header);
  void CreateComponents();
  void CreateToolBar();
  void CreateListView();
  void CreatePopupMenu();
  // The parts drawn at the screen's scale, made anew when it changes.
  void CreateWindowFont();
  void LoadGlyphs();
  void SizeToolButtons();
  // The window moved to a screen of `dpi` dots per inch: everything at the
  // new scale, in the rectangle Windows suggests.
  void DpiChanged(int dpi, const RECT& suggested);
  void Layout();
  void Fill();  // the rows from ExportNames
  void ShowEmptyText(const std::wstring& text);
  void DrawEmptyText(HDC dc) const;
  void SetListFont(const LOGFONTW& font, COLORREF colour);
  void FormShow();
  void FormClose();
  int Scaled(int designed) const { return MulDiv(designed, dpi_, 96); }
  // Runs a command; what it throws goes to the error box.
  template <class F>
  bool Guarded(F&& handler);

  HINSTANCE instance_;
  int dpi_ = 96;
  HFONT windowFont_ = nullptr;
  HFONT listFontHandle_ = nullptr;
  LOGFONTW listFont_{};
  COLORREF listColour_ = CLR_DEFAULT;
  bool listFontPixels_ = false;        // the size was read in pixels, and is kept so
  kestrove::TNameList rows_;           // the list's own copy of ExportNames
  std::map<int, std::wstring> edits_;  // rows renamed in place
  std::wstring text_;                  // the text handed to the list last
  std::wstring emptyText_;             // why the module read last gave no names
  std::wstring shownEmptyText_;        // what the empty list shows now
  bool markupAsked_ = false;           // the list asked for it, and draws it itself
  bool closeRefused_ = false;          // a close was refused: the next one closes
};
