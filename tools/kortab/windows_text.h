// The texts that the client's Windows files share: names between UTF-8 (or
// the ANSI code page) and the wide characters of the system's calls, and the
// system's own words for an error. Windows only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace kortab_cli::system::windows {

std::string FromWide(const wchar_t* text, UINT code_page);
std::wstring ToWide(const std::string& text, UINT code_page);

// The system's own words for an error code, without the final full stop;
// LastReason for GetLastError().
std::string Reason(DWORD code);
std::string LastReason();

}  // namespace kortab_cli::system::windows
