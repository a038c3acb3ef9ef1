/*
 * Puts text on the clipboard in two formats. Each string is copied, with its terminator, into
 * movable global memory, and SetClipboardData hands that memory to the clipboard.
 */
#include "app/win32/Clipboard.h"

#include <cstring>
#include <stdexcept>

namespace {

HGLOBAL GlobalCopy(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

void PutOnClipboard(HWND owner, const std::string& bytes, const std::wstring& text) {
  if (!OpenClipboard(owner)) throw std::runtime_error("Cannot open clipboard");
  EmptyClipboard();
  // The +1 carries the NUL terminator along, which CF_TEXT text must end with.
  SetClipboardData(CF_TEXT, GlobalCopy(bytes.c_str(), bytes.size() + 1));
  SetClipboardData(CF_UNICODETEXT, GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
  CloseClipboard();
}
