#include "app/win32/uMain.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/common/DesignedLayout.h"
#include "app/common/EmptyList.h"
#include "app/common/FileFilters.h"
#include "app/common/FileNames.h"
#include "app/common/ListFont.h"
#include "app/common/NameColumns.h"
#include "app/common/NameListFile.h"
#include "app/common/NameText.h"
#include "app/common/Texts.h"
#include "app/common/WindowPlacement.h"
#include "app/win32/Clipboard.h"
#include "app/win32/Dialogs.h"
#include "app/win32/Dpi.h"
#include "app/win32/ErrorBox.h"
#include "app/win32/Placement.h"
#include "app/win32/SettingsFile.h"
#include "app/win32/resource.h"
#include "app/win32/uSettings.h"
#include "platform/Profile.h"
#include "platform/WinText.h"

using kestrove::platform::Utf8;
using kestrove::platform::WidePath;
namespace common = kestrove::common;

kestrove::TNameList ExportNames;
TKestrove* Kestrove = nullptr;

namespace {

const wchar_t kClassName[] = L"TKestrove";

std::wstring Wide(std::string_view utf8) { return WidePath(utf8); }

}  // namespace

template <class F>
bool TKestrove::Guarded(F&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    ShowError(Handle, common::ErrorText(e));
  }
  return false;
}

TKestrove::TKestrove(HINSTANCE instance) : instance_(instance) {
  Kestrove = this;
  // The scale of the screen the window opens on: where it would stand at
  // the system's scale.
  dpi_ = SystemDpi();
  const POINT corner{Scaled(common::kMainWindowRect.left), Scaled(common::kMainWindowRect.top)};
  dpi_ = MonitorDpi(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_KESTROVE), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_KESTROVE), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);

  // As designed, scaled; kept on the screen it would show on, which at a
  // large scale it can pass.
  const common::Rect& main = common::kMainWindowRect;
  const common::Rect placed = PlacedOnScreen(
      {Scaled(main.left), Scaled(main.top), Scaled(main.width), Scaled(main.height)});
  CreateWindowExW(0, kClassName, L"Kestrove", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, placed.left,
                  placed.top, placed.width, placed.height, nullptr, nullptr, instance, this);
}

TKestrove::~TKestrove() {
  if (Handle != nullptr) DestroyWindow(Handle);
  if (ImageList != nullptr) ImageList_Destroy(ImageList);
  if (PopupMenu != nullptr) DestroyMenu(PopupMenu);
  if (AccessKeys != nullptr) DestroyAcceleratorTable(AccessKeys);
  if (windowFont_ != nullptr) DeleteObject(windowFont_);
  if (listFontHandle_ != nullptr) DeleteObject(listFontHandle_);
  if (Kestrove == this) Kestrove = nullptr;
}

void TKestrove::Show(int how) {
  ShowWindow(Handle, how);
  UpdateWindow(Handle);
  Guarded([this] { FormShow(); });
}

void TKestrove::CreateComponents() {
  CreateToolBar();
  CreateListView();
  CreatePopupMenu();
  Layout();
  SetFocus(ListView);
}

// ToolButton1, tbOpen, ToolButton3, tbSave, ToolButton5, tbAbout, and
// tbSettings, which is not shown; their access keys.
void TKestrove::CreateToolBar() {
  ToolBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                            WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_TOP | CCS_NODIVIDER |
                                CCS_NORESIZE | TBSTYLE_TOOLTIPS,
                            0, 0, 0, Scaled(49), Handle,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TOOLBAR)), instance_,
                            nullptr);
  SendMessageW(ToolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // The "&" of each caption underlines its access key.
  SendMessageW(ToolBar, TB_SETDRAWTEXTFLAGS, DT_NOPREFIX | DT_HIDEPREFIX, 0);
  CreateWindowFont();
  LoadGlyphs();

  static const wchar_t* const kCaptions[] = {L"&Open", L"&Save", L"&About", L"&Settings"};
  auto separator = [&] {
    TBBUTTON b{};
    b.iBitmap = Scaled(8);
    b.fsStyle = BTNS_SEP;
    return b;
  };
  auto button = [&](int image, int id, BYTE state, BYTE style) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = id;
    b.fsState = state;
    b.fsStyle = style;
    b.iString = reinterpret_cast<INT_PTR>(kCaptions[image]);
    return b;
  };
  // ToolButton1, tbOpen, ToolButton3, tbSave, ToolButton5, tbAbout, tbSettings.
  TBBUTTON buttons[] = {
      separator(),
      button(0, ID_TBOPEN, TBSTATE_ENABLED, BTNS_BUTTON | BTNS_AUTOSIZE),
      separator(),
      button(1, ID_TBSAVE, TBSTATE_ENABLED, BTNS_BUTTON),
      separator(),
      button(2, ID_TBABOUT, TBSTATE_ENABLED, BTNS_BUTTON),
      button(3, ID_TBSETTINGS, TBSTATE_ENABLED | TBSTATE_HIDDEN, BTNS_BUTTON),
  };
  SendMessageW(ToolBar, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  SizeToolButtons();
  ACCEL keys[] = {{FALT | FVIRTKEY, 'O', ID_TBOPEN},
                  {FALT | FVIRTKEY, 'S', ID_TBSAVE},
                  {FALT | FVIRTKEY, 'A', ID_TBABOUT}};
  AccessKeys = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

// The list of names in report style, its rows given on demand.
void TKestrove::CreateListView() {
  ListView = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                 LVS_EDITLABELS | LVS_OWNERDATA | LVS_NOSORTHEADER,
                             0, 0, 0, 0, Handle,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LISTVIEW)), instance_,
                             nullptr);
  // Every other setting at the platform's default (no full-row selection,
  // no label tips); double buffering changes only how it is drawn.
  ListView_SetExtendedListViewStyle(ListView, LVS_EX_DOUBLEBUFFER);
  SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), FALSE);
  int index = 0;
  for (const common::Column& c : common::kNameColumns) {
    std::wstring caption = Wide(c.caption);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = c.alignment == common::Alignment::Center ? LVCFMT_CENTER : LVCFMT_LEFT;
    column.cx = Scaled(c.width);
    column.pszText = caption.data();
    ListView_InsertColumn(ListView, index++, &column);
  }
}

// The list's menu: Copy, N1, Font...
void TKestrove::CreatePopupMenu() {
  PopupMenu = ::CreatePopupMenu();
  AppendMenuW(PopupMenu, MF_STRING, ID_MENUCOPY, L"Copy");
  AppendMenuW(PopupMenu, MF_SEPARATOR, 0, nullptr);  // N1
  AppendMenuW(PopupMenu, MF_STRING, ID_MENUFONT, L"Font...");
}

// "Tahoma", 10 pixels high at 96 pixels per inch, for the window and its
// tool bar.
void TKestrove::CreateWindowFont() {
  LOGFONTW font{};
  font.lfHeight = -Scaled(10);
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(font.lfFaceName, L"Tahoma");
  HFONT made = CreateFontIndirectW(&font);
  SendMessageW(ToolBar, WM_SETFONT, reinterpret_cast<WPARAM>(made), FALSE);
  if (windowFont_ != nullptr) DeleteObject(windowFont_);
  windowFont_ = made;
}

// 0 Open, 1 Save, 2 About, 3 Settings: 16 x 16 with masks, at this scale.
void TKestrove::LoadGlyphs() {
  const int glyph = Scaled(16);
  HIMAGELIST made = ImageList_Create(glyph, glyph, ILC_COLOR32 | ILC_MASK, 4, 0);
  for (const int id : {IDI_GLYPH_OPEN, IDI_GLYPH_SAVE, IDI_GLYPH_ABOUT, IDI_GLYPH_SETTINGS}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(id), IMAGE_ICON, glyph, glyph, 0));
    ImageList_AddIcon(made, icon);
    DestroyIcon(icon);
  }
  SendMessageW(ToolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(made));
  if (ImageList != nullptr) ImageList_Destroy(ImageList);
  ImageList = made;
}

// Separators 8 wide; Save, About and Settings 49; every button 35 high, set
// last, since adding buttons or sizing one sizes them from their glyph and
// caption.
void TKestrove::SizeToolButtons() {
  const auto count = static_cast<int>(SendMessageW(ToolBar, TB_BUTTONCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    TBBUTTON b{};
    SendMessageW(ToolBar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
    if (b.idCommand == ID_TBOPEN) continue;  // sized to its caption
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE | TBIF_BYINDEX;
    info.cx = static_cast<WORD>(Scaled((b.fsStyle & BTNS_SEP) != 0 ? 8 : 49));
    SendMessageW(ToolBar, TB_SETBUTTONINFOW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&info));
  }
  SendMessageW(ToolBar, TB_SETBUTTONSIZE, 0, MAKELPARAM(Scaled(49), Scaled(35)));
}

void TKestrove::DpiChanged(int dpi, const RECT& suggested) {
  const int was = dpi_;
  if (dpi > 0 && dpi != was) {
    dpi_ = dpi;
    CreateWindowFont();
    LoadGlyphs();
    SizeToolButtons();
    for (int column = 0; column < static_cast<int>(common::kNameColumns.size()); ++column) {
      ListView_SetColumnWidth(ListView, column,
                              MulDiv(ListView_GetColumnWidth(ListView, column), dpi, was));
    }
    // The list's font keeps its size in points.
    if (listFontHandle_ != nullptr) {
      LOGFONTW font = listFont_;
      font.lfHeight = MulDiv(font.lfHeight, dpi, was);
      SetListFont(font, listColour_);
    } else {
      SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), TRUE);
    }
  }
  SetWindowPos(Handle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void TKestrove::Layout() {
  RECT client;
  GetClientRect(Handle, &client);
  const int bar = Scaled(49);
  MoveWindow(ToolBar, 0, 0, client.right, bar, TRUE);
  MoveWindow(ListView, 0, bar, client.right, client.bottom > bar ? client.bottom - bar : 0, TRUE);
}

LRESULT CALLBACK TKestrove::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  TKestrove* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<TKestrove*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->Handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<TKestrove*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  return self->Message(message, w, l);
}

LRESULT TKestrove::Message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE:
      CreateComponents();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DPICHANGED:
      DpiChanged(HIWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_SETFOCUS:
      SetFocus(ListView);
      return 0;
    case WM_COMMAND: {
      // Each command's handler, run by the default error handler.
      static constexpr std::pair<int, void (TKestrove::*)()> kCommands[] = {
          {ID_TBOPEN, &TKestrove::tbOpenClick},     {ID_TBSAVE, &TKestrove::tbSaveClick},
          {ID_TBABOUT, &TKestrove::tbAboutClick},   {ID_TBSETTINGS, &TKestrove::tbSettingsClick},
          {ID_MENUCOPY, &TKestrove::menuCopyClick}, {ID_MENUFONT, &TKestrove::menuFontClick}};
      for (const auto& [id, handler] : kCommands) {
        if (LOWORD(w) == id) {
          Guarded([this, handler = handler] { (this->*handler)(); });
          return 0;
        }
      }
      break;
    }
    case WM_NOTIFY:
      return Notify(reinterpret_cast<NMHDR*>(l));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(w) == ListView) {
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (l == -1) at = MenuKeyPoint();  // the Menu key or Shift+F10
        TrackPopupMenu(PopupMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle, nullptr);
        return 0;
      }
      break;
    case WM_INITMENUPOPUP:
      if (reinterpret_cast<HMENU>(w) == PopupMenu) {
        Guarded([this] { PopupMenuPopup(); });
        return 0;
      }
      break;
    case WM_CLOSE:
      // A settings file that cannot be written keeps the window open once,
      // with its message, so that the user can mend it and close again;
      // when the next close fails too, the window closes anyway: only the
      // font goes unremembered.
      if (Guarded([this] { FormClose(); }) || closeRefused_) {
        DestroyWindow(Handle);
      } else {
        closeRefused_ = true;
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      Handle = nullptr;
      break;
  }
  return DefWindowProcW(Handle, message, w, l);
}

LRESULT TKestrove::Notify(NMHDR* header) {
  if (header->hwndFrom != ListView) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
      if ((item.mask & LVIF_TEXT) == 0 || item.cchTextMax <= 0) return 0;
      if (item.iSubItem < 0 ||
          static_cast<std::size_t>(item.iSubItem) >= common::kNameColumns.size())
        return 0;
      switch (common::kNameColumns[static_cast<std::size_t>(item.iSubItem)].shows) {
        case common::Shows::Name:
          text_ = Caption(item.iItem);
          break;
        case common::Shows::RowNumber:
          text_ = std::to_wstring(item.iItem + 1);
          break;
      }
      const std::size_t n =
          std::min<std::size_t>(text_.size(), static_cast<std::size_t>(item.cchTextMax - 1));
      text_.copy(item.pszText, n);
      item.pszText[n] = L'\0';
      return 0;
    }
    case LVN_ODFINDITEMW: {
      // Type-ahead: the names' own search, from the row the list gives.
      const auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
      if ((find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || find->lvfi.psz == nullptr) {
        return -1;
      }
      const std::wstring prefix = find->lvfi.psz;
      // The names are looked for by their bytes, as the code page spells the
      // prefix; a prefix it cannot spell matches only renamed rows.
      std::string bytes;
      const bool spelt = kestrove::platform::AnsiBytes(prefix, bytes);
      if (!spelt && edits_.empty()) return -1;
      std::vector<std::size_t> edited;  // in ascending order, as the map keeps them
      for (const auto& entry : edits_) edited.push_back(static_cast<std::size_t>(entry.first));
      return common::FindNamePrefix(
          rows_, spelt ? bytes : std::string("\0", 1),
          find->iStart < 0 ? 0 : static_cast<std::size_t>(find->iStart), edited,
          [&](std::size_t row) {
            const std::wstring& renamed = edits_.at(static_cast<int>(row));
            return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, renamed.c_str(),
                                  static_cast<int>(std::min(prefix.size(), renamed.size())),
                                  prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
          });
    }
    case LVN_GETEMPTYMARKUP: {
      // What the empty list draws where its rows would be: why it is empty.
      if (shownEmptyText_.empty()) return FALSE;
      if (!markupAsked_) {
        markupAsked_ = true;  // the list draws it from now on, not the window
        InvalidateRect(ListView, nullptr, TRUE);
      }
      auto* markup = reinterpret_cast<NMLVEMPTYMARKUP*>(header);
      markup->dwFlags = EMF_CENTERED;
      const std::size_t n = std::min<std::size_t>(shownEmptyText_.size(), L_MAX_URL_LENGTH - 1);
      shownEmptyText_.copy(markup->szMarkup, n);
      markup->szMarkup[n] = L'\0';
      return TRUE;
    }
    case NM_CUSTOMDRAW: {
      // A list view that never asks for its empty text (common controls
      // before 6, or Wine's) has it drawn by the window, after the list.
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      const bool drawn = Rows() == 0 && !shownEmptyText_.empty() && !markupAsked_;
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        return drawn ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
      }
      if (draw->nmcd.dwDrawStage == CDDS_POSTPAINT && drawn) DrawEmptyText(draw->nmcd.hdc);
      return CDRF_DODEFAULT;
    }
    case LVN_BEGINLABELEDITW:
      return FALSE;  // every name can be typed over
    case LVN_ENDLABELEDITW: {
      const LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
      if (item.pszText == nullptr) return FALSE;
      edits_[item.iItem] = item.pszText;
      return TRUE;
    }
    case LVN_KEYDOWN: {
      const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
      if (key->wVKey == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        Guarded([this] { menuCopyClick(); });  // what Copy copies
      }
      // F2 renames the selected row, as in every list of Windows.
      if (key->wVKey == VK_F2) {
        const int row = ListView_GetNextItem(ListView, -1, LVNI_SELECTED);
        if (row >= 0) ListView_EditLabel(ListView, row);
      }
      return 0;
    }
  }
  return 0;
}

POINT TKestrove::MenuKeyPoint() const {
  std::optional<common::Rect> row;
  const int selected = ListView_GetNextItem(ListView, -1, LVNI_SELECTED);
  if (RECT r{}; selected >= 0 && ListView_GetItemRect(ListView, selected, &r, LVIR_LABEL)) {
    row = common::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  RECT header{};
  GetWindowRect(ListView_GetHeader(ListView), &header);
  const common::Point point = common::MenuKeyPoint(row, header.bottom - header.top);
  POINT at{point.x, point.y};
  ClientToScreen(ListView, &at);
  return at;
}

std::wstring TKestrove::Caption(int row) const {
  if (row < 0 || row >= Rows()) return {};
  if (const auto it = edits_.find(row); it != edits_.end()) return it->second;
  // The bytes are in the system's ANSI code page, as the system reads them.
  return kestrove::platform::AnsiText(rows_[static_cast<std::size_t>(row)]);
}

void TKestrove::Fill() {
  rows_ = ExportNames;
  edits_.clear();
  ListView_SetItemCountEx(ListView, Rows(), 0);
  ShowEmptyText(Rows() == 0 ? emptyText_ : std::wstring());
  InvalidateRect(ListView, nullptr, TRUE);
}

// ---------------------------------------------------------------------------
// Commands

void TKestrove::tbOpenClick() {
  rows_.Clear();
  edits_.clear();
  ListView_SetItemCountEx(ListView, 0, 0);
  ShowEmptyText({});
  TFileDialog dialog(Handle, common::kOpenFilters);
  if (dialog.Open()) return OpenModule(dialog.Name());
  Fill();  // cancelled: the names read last are listed again, or why there are none
  CheckDialogShown("Open");
}

void TKestrove::OpenModule(const std::string& path) {
  std::string why;
  try {
    common::ReadForList(path, ExportNames, CompleteReading, why);
  } catch (...) {
    emptyText_ = Wide(why);  // the list stays empty, and says why
    ShowEmptyText(emptyText_);
    throw;
  }
  emptyText_ = Wide(why);
  Fill();
}

void TKestrove::DrawEmptyText(HDC dc) const {
  RECT area{};
  GetClientRect(ListView, &area);
  RECT header{};
  GetWindowRect(ListView_GetHeader(ListView), &header);
  const int line = Scaled(13);
  area.top += (header.bottom - header.top) + line;
  area.left += line;
  area.right -= line;
  const HGDIOBJ before =
      SelectObject(dc, listFontHandle_ != nullptr ? listFontHandle_ : windowFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, listColour_ == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : listColour_);
  DrawTextW(dc, shownEmptyText_.c_str(), static_cast<int>(shownEmptyText_.size()), &area,
            DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, before);
}

void TKestrove::ShowEmptyText(const std::wstring& text) {
  if (text == shownEmptyText_) return;
  shownEmptyText_ = text;
  markupAsked_ = false;
  // The list asks for its empty text once and keeps it, unless told to ask
  // again (a message of common controls 6 that their header does not name).
  constexpr UINT kResetEmptyText = LVM_FIRST + 84;
  SendMessageW(ListView, kResetEmptyText, 0, 0);
  InvalidateRect(ListView, nullptr, TRUE);
}

void TKestrove::tbSaveClick() {
  TFileDialog dialog(Handle, common::kSaveFilters);
  if (!dialog.Save()) return CheckDialogShown("Save");
  const auto fullName = [](const std::string& name) {
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(WidePath(name).c_str(), static_cast<DWORD>(full.size()),
                                     full.data(), nullptr);
    full.resize(n);
    return Utf8(full);
  };
  common::SaveNameList(common::SavedFileName(dialog.Name(), dialog.FilterIndex()), ExportNames,
                       {fullName, [](const std::string& reason) { return reason; }});
}

void TKestrove::tbAboutClick() {
  MessageBoxW(Handle, Wide(common::AboutText()).c_str(), Wide(common::kInformationTitle).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

void TKestrove::tbSettingsClick() {
  if (Settings != nullptr) Settings->ShowModal(Handle);
}

void TKestrove::PopupMenuPopup() {
  const bool selected = ListView_GetNextItem(ListView, -1, LVNI_SELECTED) >= 0;
  EnableMenuItem(PopupMenu, ID_MENUCOPY,
                 static_cast<UINT>(MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED)));
  EnableMenuItem(PopupMenu, ID_MENUFONT, MF_BYCOMMAND | MF_ENABLED);
}

void TKestrove::menuCopyClick() {
  const int row = ListView_GetNextItem(ListView, -1, LVNI_SELECTED);
  if (row < 0) return;
  const std::wstring caption = Caption(row);
  // CF_TEXT holds the name's own bytes, and CF_UNICODETEXT what the row
  // shows: the same text, since the row shows the bytes as the ANSI code
  // page reads them. A name typed over goes into the code page for CF_TEXT.
  std::string bytes;
  if (edits_.count(row) == 0) {
    bytes = std::string(rows_[static_cast<std::size_t>(row)]);
  } else {
    const int n = WideCharToMultiByte(CP_ACP, 0, caption.c_str(), -1, nullptr, 0, nullptr, nullptr);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    WideCharToMultiByte(CP_ACP, 0, caption.c_str(), -1, bytes.data(), n, nullptr, nullptr);
  }
  PutOnClipboard(Handle, bytes, caption);
}

namespace {

common::FontChoice Choice(const LOGFONTW& font, int dpi) {
  return {Utf8(font.lfFaceName),
          static_cast<double>(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight) * 72.0 / dpi,
          font.lfWeight >= FW_BOLD,
          font.lfItalic != 0,
          font.lfUnderline != 0,
          font.lfStrikeOut != 0,
          font.lfCharSet};
}

}  // namespace

void TKestrove::menuFontClick() {
  // Started from the face the list actually shows, which is another than
  // the one asked for when that one is not installed.
  LOGFONTW font = listFont_;
  if (HDC dc = GetDC(ListView)) {
    const HGDIOBJ before = SelectObject(dc, listFontHandle_);
    wchar_t face[LF_FACESIZE] = {};
    if (GetTextFaceW(dc, LF_FACESIZE, face) > 0) wcsncpy_s(font.lfFaceName, face, _TRUNCATE);
    SelectObject(dc, before);
    ReleaseDC(ListView, dc);
  }
  COLORREF colour = listColour_ == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : listColour_;
  LOGFONTW offered{};
  if (!ChooseListFont(Handle, font, colour, offered)) return CheckDialogShown("Font");
  // Only what the user changed counts.
  const common::FontChanges changed =
      common::WhatChanged(Choice(offered, dpi_), Choice(font, dpi_));
  LOGFONTW result = listFont_;
  if (changed.face) {
    wcsncpy_s(result.lfFaceName, font.lfFaceName, _TRUNCATE);
    result.lfCharSet = font.lfCharSet;
    result.lfPitchAndFamily = font.lfPitchAndFamily;
  }
  if (changed.points) {
    result.lfHeight = font.lfHeight;
    listFontPixels_ = false;  // chosen in points
  }
  if (changed.bold) result.lfWeight = font.lfWeight;
  if (changed.italic) result.lfItalic = font.lfItalic;
  if (changed.underline) result.lfUnderline = font.lfUnderline;
  if (changed.strikeOut) result.lfStrikeOut = font.lfStrikeOut;
  if (changed.charSet) result.lfCharSet = font.lfCharSet;
  SetListFont(result, colour);
}

void TKestrove::SetListFont(const LOGFONTW& font, COLORREF colour) {
  HFONT handle = CreateFontIndirectW(&font);
  if (handle == nullptr) throw std::runtime_error("Cannot create the font");
  listFont_ = font;
  listColour_ = colour;
  SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
  if (listFontHandle_ != nullptr) DeleteObject(listFontHandle_);
  listFontHandle_ = handle;
  ListView_SetTextColor(ListView, colour);
  InvalidateRect(ListView, nullptr, TRUE);
}

// ---------------------------------------------------------------------------
// The remembered list font

void TKestrove::FormShow() {
  const std::wstring bare = Wide(common::SettingsFileName(Utf8(ModuleFileName())));
  const std::wstring path = settingsPath.empty() ? SettingsLocation(bare).read : settingsPath;
  const std::wstring section = Wide(common::kSettingsSection);
  const common::ListFont stored =
      common::ReadListFont([&](std::string_view key, std::string_view fallback) {
        std::vector<wchar_t> value(4096, L'\0');
        GetPrivateProfileStringW(section.c_str(), Wide(key).c_str(), Wide(fallback).c_str(),
                                 value.data(), static_cast<DWORD>(value.size()), path.c_str());
        return Utf8(value.data());
      });
  LOGFONTW font{};
  font.lfCharSet = DEFAULT_CHARSET;
  wcsncpy_s(font.lfFaceName, Wide(stored.face).c_str(), _TRUNCATE);
  font.lfHeight =
      stored.size.pixels ? -Scaled(stored.size.value) : -MulDiv(stored.size.value, dpi_, 72);
  listFontPixels_ = stored.size.pixels;
  font.lfWeight = stored.bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = stored.italic ? TRUE : FALSE;
  SetListFont(font, CLR_DEFAULT);
}

void TKestrove::FormClose() {
  const std::string bare = common::SettingsFileName(Utf8(ModuleFileName()));
  std::wstring path = settingsPath;
  if (path.empty()) {
    path = SettingsLocation(Wide(bare)).write;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  const int height = listFont_.lfHeight < 0 ? -listFont_.lfHeight : listFont_.lfHeight;
  common::ListFont stored;
  stored.face = Utf8(listFont_.lfFaceName);
  // A size read in pixels is written in pixels, at 96 pixels per inch.
  stored.size = {listFontPixels_, MulDiv(height, listFontPixels_ ? 96 : 72, dpi_)};
  stored.bold = listFont_.lfWeight >= FW_BOLD;
  stored.italic = listFont_.lfItalic != 0;
  const std::wstring section = Wide(common::kSettingsSection);
  common::WriteListFont(stored, [&](std::string_view key, const std::string& value) {
    if (!WritePrivateProfileStringW(section.c_str(), Wide(key).c_str(), Wide(value).c_str(),
                                    path.c_str())) {
      throw std::runtime_error("Unable to write to " + bare);
    }
  });
}
