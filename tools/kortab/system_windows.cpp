// The client's view of Windows (system.h): who may read or write a file
// comes from its DACL.
#include "kortab/system.h"
#include "kortab/windows_access.h"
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

// The first call, given no buffer, only measures; the length -1 means NUL-terminated text, so the
// size counts the NUL. L"é" in CP_UTF8 measures 3 bytes and ends up as 2. A failed conversion
// yields "", which a caller cannot tell from an empty text.
std::string FromWide(const wchar_t* text, UINT code_page) {
  int size = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

// The reverse of FromWide, with the same measure-then-fill calls. It reads c_str() up to the first
// NUL, so anything after an embedded NUL is dropped. Without MB_ERR_INVALID_CHARS in the flags,
// malformed bytes do not make the conversion fail.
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

// Skips argv[0], the program's name, so element 0 is the first real argument and an argc of 1
// gives an empty list.
std::vector<std::string> WideArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(FromWide(argv[i], CP_UTF8));
  return arguments;
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path, CP_UTF8).c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so it must be
  // ruled out first or a missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Compares identities rather than spellings: the volume's serial number and the two halves of the
// file index. Hard links to one file therefore count as the same, as do paths that differ only in
// case. If either path cannot be opened, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* information) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and full sharing keeps
    // this brief look from blocking others' reads, writes or deletes.
    HANDLE file = CreateFileW(ToWide(path, CP_UTF8).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, information) != 0;
    CloseHandle(file);
    return known;
  };
  // The order matters: each structure is filled only when its identify() succeeds, and && stops
  // before an unfilled one is compared.
  return identify(a, &first) && identify(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// The device that a reserved name such as CON, NUL or COM1 names in any
// folder, as Windows resolves it; empty for any other name. Such a device
// may not open for its attributes alone, so it is told by its name.
std::string ReservedDeviceName(const std::string& path) {
  std::string name = path;
  if (!name.empty() && name.back() == ':') name.pop_back();  // "CON:" names the device as well
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 2 && name[1] == ':') name = name.substr(2);  // "C:CON"
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string upper;
  for (char c : name) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (upper == device) return upper;
  }
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '1' &&
      upper[3] <= '9') {
    return upper;
  }
  return "";
}

}  // namespace

std::string SpecialFileKind(const std::string& path) {
  const std::string device = ReservedDeviceName(path);
  if (!device.empty()) return "the device " + device;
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

// Goes through UTF-16, since there is no direct conversion between two code pages. Where the ANSI
// code page is 1252, the byte E9 becomes U+00E9 and then the bytes C3 A9.
std::string LibraryPathToUtf8(const std::string& path) { return FromWide(ToWide(path, CP_ACP).c_str(), CP_UTF8); }

// Both separators count. "a\b.txt" gives "a", "C:\x" gives "C:\", "\x" gives "\" and a bare "x"
// gives ".".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // "C:\" keeps its separator.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  // A slash at position 0 would otherwise yield an empty string instead of the root.
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// Splits at the same separator as FolderOf: "C:\a\b.txt" gives "b.txt", and a path that ends in a
// separator gives "".
std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Whether `sid` is the account running kortab, when that account is an
// administrator: a folder it created belongs to an administrator.
bool IsAdministratorRunningThis(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // TokenUser returns a TOKEN_USER followed by the SID it points to, so the buffer must hold both
  // and outlive the EqualSid call. A SID takes at most 68 bytes, which leaves ample room.
  unsigned char buffer[512];
  DWORD size = 0;
  bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
  CloseHandle(token);
  return same && RunsAsAdministrator();
}

// Falls back in steps: the account's name, then the SID as text when the lookup finds no account
// (a deleted one, for instance), then fixed words.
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

std::string SidName(const std::string& text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(ToWide(text, CP_UTF8).c_str(), &sid)) return text;
  std::string name = SidName(sid);
  LocalFree(sid);
  return name;
}

// The owner and DACL of `path`; null when they cannot be read.
windows_access::Descriptor SecurityOf(const std::string& path, PSID* owner) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(ToWide(path, CP_UTF8).c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  return windows_access::Descriptor(descriptor);
}

}  // namespace

Access AccessOf(const std::string& path, PathRole role, bool* known) {
  Access access{};
  PSID owner = nullptr, parent_owner = nullptr;
  const windows_access::Descriptor descriptor = SecurityOf(path, &owner);
  // A root is its own folder, and has no parent.
  const std::string parent_path = FolderOf(path);
  windows_access::Descriptor parent;
  if (role != PathRole::kFile && parent_path != path) parent = SecurityOf(parent_path, &parent_owner);
  const windows_access::Verdict verdict = windows_access::Judge(descriptor.get(), parent.get(), role);
  *known = verdict.valid;
  if (!*known) return access;
  access.owner = owner != nullptr ? SidName(owner) : "no owner";
  access.owner_is_administrator =
      owner != nullptr && (verdict.owner_is_administrator || IsAdministratorRunningThis(owner));
  for (const std::string& writer : verdict.writers) access.writers.push_back(SidName(writer));
  // Passing through a folder needs no right of its own on Windows.
  if (role == PathRole::kFile && !verdict.users_can_read) access.denied.push_back("Users");
  return access;
}

const char kAdministratorName[] = "an administrator";

// Builds the SID of the Administrators group, S-1-5-32-544, and asks whether it is enabled in the
// current token. Under UAC an administrator's unelevated process therefore gets false, as does any
// failure here.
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
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to its own buffer in `text`,
  // hence the cast and the LocalFree. FORMAT_MESSAGE_IGNORE_INSERTS leaves marks like %1 alone, as
  // no arguments are supplied for them.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? FromWide(std::wstring(text, length).c_str(), CP_UTF8) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages usually end in ".\r\n", so "Access is denied.\r\n" becomes "Access is denied"
  // and callers can go on with ")" or ";".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

// Call it straight after the failing call, since a later system call may overwrite the thread's
// last error.
std::string LastReason() { return Reason(GetLastError()); }

}  // namespace windows

const char kSharedFolderDescription[] =
    "SYSTEM and Administrators full control, Users read and execute, nothing inherited";
const char kNewFileDescription[] = "SYSTEM and Administrators full control, Users read and execute, nothing inherited";

bool CreateSharedFolder(const std::string& path, std::string* why) {
  const windows_access::Descriptor descriptor = windows_access::DescriptorFromSddl(windows_access::kSharedFolderSddl);
  if (descriptor == nullptr) {
    *why = "cannot create the folder " + path + ": its security descriptor cannot be made (" + LastReason() + ")";
    return false;
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  if (CreateDirectoryW(ToWide(path, CP_UTF8).c_str(), &security)) return true;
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

namespace {

// Under Wine every program runs as the one POSIX user who runs Wine, and the
// descriptors that Wine shows are made up from the POSIX mode (Users appear
// in none): a client there reads whatever kortab reads.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool ClientsMay(const std::string& path, ClientNeed need) {
  const bool exists = GetFileAttributesW(ToWide(path, CP_UTF8).c_str()) != INVALID_FILE_ATTRIBUTES;
  // Passing through a folder needs no right of its own on Windows.
  if (need == ClientNeed::kPass || !exists || UnderWine()) return exists;
  // Reading a file and listing a folder are the same right, FILE_READ_DATA.
  PSID owner = nullptr;
  const windows_access::Descriptor descriptor = SecurityOf(path, &owner);
  const windows_access::Verdict verdict = windows_access::Judge(
      descriptor.get(), nullptr, need == ClientNeed::kRead ? PathRole::kFile : PathRole::kFileFolder);
  return !verdict.valid || verdict.users_can_read;
}

}  // namespace kortab_cli::system
