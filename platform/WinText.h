// Windows only: the program's 8-bit strings and the system's UTF-16 ones.
// Paths are UTF-8 when they are valid UTF-8, else in the ANSI code page,
// so that both the window (UTF-8) and a command line (ANSI) reach every file.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace kestrove::platform {

std::wstring WidePath(std::string_view path);
// The `\\?\` form of a path ("\\?\C:\...", "\\?\UNC\server\share\..."),
// absolute, which Windows opens and walks past MAX_PATH (260 characters);
// one in that form, or a device's ("\\.\"), as it is.
std::wstring LongPath(const std::wstring& path);
std::string Utf8(std::wstring_view text);
// A name's bytes as the system's ANSI code page reads them, and text back
// into that code page: false when a character has no bytes there.
std::wstring AnsiText(std::string_view bytes);
bool AnsiBytes(std::wstring_view text, std::string& bytes);
// The system's description of a Windows error code, in UTF-8.
std::string SystemMessage(unsigned long code);

}  // namespace kestrove::platform

#endif
