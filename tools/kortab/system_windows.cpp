// The client's view of Windows (system.h): who may read or write a file
// comes from its DACL.
#include "kortab/system.h"
#include "kortab/windows_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace kortab_cli::system {

namespace windows {

std::string FromWide(const wchar_t* text, UINT code_page) {
  int size = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

std::wstring ToWide(const std::string& text, UINT code_page) {
  int size = MultiByteToWideChar(code_page, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return L"";
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}

}  // namespace windows

using windows::FromWide;
using windows::LastReason;
using windows::ToWide;

std::vector<std::string> WideArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(FromWide(argv[i], CP_UTF8));
  return arguments;
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path, CP_UTF8).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* information) {
    HANDLE file = CreateFileW(ToWide(path, CP_UTF8).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, information) != 0;
    CloseHandle(file);
    return known;
  };
  return identify(a, &first) && identify(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string SpecialFileKind(const std::string& path) {
  const std::wstring wide = ToWide(path, CP_UTF8);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "a folder";
  // Asking for its attributes alone opens a pipe or a device without waiting.
  HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  switch (type) {
    case FILE_TYPE_DISK: return "";
    case FILE_TYPE_PIPE: return "a named pipe";
    case FILE_TYPE_CHAR: return "a character device";
    default: return "not a disk file";
  }
}

std::string WhyNotRegularFile(const std::string&) {
  // A folder does not open as a stream on Windows; a console, the NUL device
  // or a pipe does, and is no disk file.
  return "it is not a regular file";
}

std::string LibraryPathToUtf8(const std::string& path) { return FromWide(ToWide(path, CP_ACP).c_str(), CP_UTF8); }

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // "C:\" keeps its separator.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// Administrators and SYSTEM, and the installer service that owns the
// system's own folders.
bool IsAdministrator(PSID sid) {
  if (IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid)) return true;
  LPWSTR text = nullptr;
  bool installer = false;
  if (ConvertSidToStringSidW(sid, &text)) {
    installer = std::wcscmp(text, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464") == 0;
    LocalFree(text);
  }
  return installer;
}

// Whether `sid` is the account running kortab, when that account is an
// administrator: a folder it created belongs to an administrator.
bool IsAdministratorRunningThis(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  unsigned char buffer[512];
  DWORD size = 0;
  bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
  CloseHandle(token);
  return same && RunsAsAdministrator();
}

bool IsEveryUser(PSID sid) {
  return IsWellKnown(sid, WinWorldSid) || IsWellKnown(sid, WinBuiltinUsersSid) ||
         IsWellKnown(sid, WinAuthenticatedUserSid);
}

std::string SidName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    return FromWide(name, CP_UTF8);
  }
  LPWSTR text = nullptr;
  std::string shown = "an unknown account";
  if (ConvertSidToStringSidW(sid, &text)) {
    shown = FromWide(text, CP_UTF8);
    LocalFree(text);
  }
  return shown;
}

void AddOnce(std::vector<std::string>* list, const std::string& text) {
  if (std::find(list->begin(), list->end(), text) == list->end()) list->push_back(text);
}

constexpr DWORD kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

}  // namespace

Access AccessOf(const std::string& path, bool* known) {
  Access access{};
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = ToWide(path, CP_UTF8);
  *known = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 &owner, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
  if (!*known) return access;
  access.owner = owner != nullptr ? SidName(owner) : "no owner";
  access.owner_is_administrator = owner != nullptr && (IsAdministrator(owner) || IsAdministratorRunningThis(owner));
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (dacl == nullptr) {
    // No DACL at all lets everyone do everything.
    access.writers.push_back("Everyone");
  } else {
    bool readable = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      auto* header = static_cast<ACE_HEADER*>(ace);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      PSID sid = &allowed->SidStart;
      if ((allowed->Mask & kReadRights) && IsEveryUser(sid)) readable = true;
      if ((allowed->Mask & kWriteRights) && !IsAdministrator(sid) && !(owner != nullptr && EqualSid(sid, owner))) {
        AddOnce(&access.writers, SidName(sid));
      }
    }
    // Passing through a folder needs no right of its own on Windows.
    if (!readable && !folder) access.denied.push_back("Users");
  }
  LocalFree(descriptor);
  return access;
}

const char kAdministratorName[] = "an administrator";

bool RunsAsAdministrator() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  BOOL member = FALSE;
  if (AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &administrators)) {
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
  }
  return member != FALSE;
}



namespace windows {

// The system's own words for an error code, without the final full stop.
std::string Reason(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? FromWide(std::wstring(text, length).c_str(), CP_UTF8) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string LastReason() { return Reason(GetLastError()); }

}  // namespace windows

const char kSharedFolderDescription[] = "with the access that it inherits from its parent";
const char kNewFileDescription[] = "with the access that it inherits from its folder";

bool CreateSharedFolder(const std::string& path, std::string* why) {
  // No security descriptor of its own: it inherits its parent's.
  if (CreateDirectoryW(ToWide(path, CP_UTF8).c_str(), nullptr)) return true;
  *why = "cannot create the folder " + path + ": " + LastReason();
  return false;
}

bool WidenSharedFolder(const std::string& path, std::string* why) {
  *why = "the folder " + path + " is closed to Users; an administrator gives Users read and execute on it";
  return false;
}

bool CanWidenSharedFolder(const std::string&) { return false; }

bool RemoveEmptyFolder(const std::string& path, std::string* why) {
  if (RemoveDirectoryW(ToWide(path, CP_UTF8).c_str())) return true;
  *why = "cannot remove the folder " + path + ": " + LastReason();
  return false;
}

const char kClientsName[] = "Users";

bool ClientsMay(const std::string& path, ClientNeed need) {
  // Passing through a folder needs no right of its own on Windows.
  if (need == ClientNeed::kPass) return GetFileAttributesW(ToWide(path, CP_UTF8).c_str()) != INVALID_FILE_ATTRIBUTES;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(ToWide(path, CP_UTF8).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return GetFileAttributesW(ToWide(path, CP_UTF8).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Reading a file and listing a folder are the same right, FILE_READ_DATA.
  bool may = dacl == nullptr;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount && !may; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    may = (allowed->Mask & kReadRights) && IsEveryUser(&allowed->SidStart);
  }
  LocalFree(descriptor);
  return may;
}

}  // namespace kortab_cli::system
