// The client's view of Windows (system.h). A replaced file keeps its
// security descriptor and attributes through ReplaceFileW; who may read or
// write a file comes from its DACL.
#include "kortab/system.h"
#include "kortab/windows_access.h"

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

using detail::kTemporaryAttempts;
using detail::kTemporarySuffix;
using detail::Say;
using detail::TemporaryName;

namespace {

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

}  // namespace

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

namespace {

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

// The file at the end of a path's links, as the system names it.
bool FinalPath(const std::string& path, std::string* final_path) {
  HANDLE file = CreateFileW(ToWide(path, CP_UTF8).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t buffer[32768];
  DWORD length = GetFinalPathNameByHandleW(file, buffer, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(file);
  if (length == 0 || length >= 32768) return false;
  std::wstring wide(buffer, length);
  // "\\?\C:\..." back to "C:\...".
  if (wide.rfind(L"\\\\?\\", 0) == 0 && wide.size() > 6 && wide[5] == L':') wide.erase(0, 4);
  *final_path = FromWide(wide.c_str(), CP_UTF8);
  return true;
}

DWORD LinkCount(const std::string& path) {
  HANDLE file = CreateFileW(ToWide(path, CP_UTF8).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION information;
  DWORD links = GetFileInformationByHandle(file, &information) ? information.nNumberOfLinks : 1;
  CloseHandle(file);
  return links;
}

// Whether `name` is one that a replacement of `base` gives its temporary
// file; names compare without case, as the file system does.
bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::string prefix = base + kTemporarySuffix;
  if (name.size() < prefix.size() || _stricmp(name.substr(0, prefix.size()).c_str(), prefix.c_str()) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `path` is a file of its own rather than a link to another: a link
// leads elsewhere, whether or not the system marks it as one (Wine shows a
// POSIX symbolic link as a plain file). A link is never removed, since that
// could remove what it leads to.
bool IsOwnFile(const std::string& path) {
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(ToWide(path, CP_UTF8).c_str(), 32768, full, nullptr);
  std::string final_path;
  if (length == 0 || length >= 32768 || !FinalPath(path, &final_path)) return false;
  return _wcsicmp(full, ToWide(final_path, CP_UTF8).c_str()) == 0;
}

// Every file with a temporary name of `target` in its folder.
std::vector<std::string> TemporaryFiles(const std::string& target) {
  std::vector<std::string> found;
  const std::string folder = FolderOf(target);
  const std::string base = BaseName(target);
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(ToWide(target + kTemporarySuffix + "*", CP_UTF8).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string name = FromWide(entry.cFileName, CP_UTF8);
    if (!IsTemporaryName(name, base) ||
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    // Named as the target is: beside a bare name, a bare name.
    const std::string path = target.find_first_of("\\/") == std::string::npos
                                 ? name
                                 : folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + name;
    if (IsOwnFile(path)) found.push_back(path);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(found.begin(), found.end());
  return found;
}

// A writer keeps its temporary file open without sharing its deletion: a
// file that cannot be opened for deleting is in use.
bool InUse(const std::string& path) {
  HANDLE file = CreateFileW(ToWide(path, CP_UTF8).c_str(), DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

void RemoveLeftovers(Replacement* replacement) {
  for (const std::string& path : TemporaryFiles(replacement->target)) {
    if (DeleteFileW(ToWide(path, CP_UTF8).c_str())) {
      replacement->notes.push_back("removed " + path + ", left over from an interrupted replacement");
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      replacement->notes.push_back(path + " is being written by another kortab; it is left as it is");
    } else {
      replacement->notes.push_back(path + " is left over from an interrupted replacement and cannot be removed (" +
                                   LastReason() + ")");
    }
  }
}

}  // namespace

std::vector<Leftover> FindLeftovers(const std::string& target) {
  std::vector<Leftover> leftovers;
  for (const std::string& path : TemporaryFiles(target)) leftovers.push_back(Leftover{path, InUse(path)});
  return leftovers;
}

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

ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message) {
  const int new_mode = replacement->new_mode;
  *replacement = Replacement{};
  replacement->new_mode = new_mode;
  replacement->handle = INVALID_HANDLE_VALUE;
  // The full path: ReplaceFileW and the temporary name both want one.
  wchar_t full[32768];
  DWORD length = GetFullPathNameW(ToWide(path, CP_UTF8).c_str(), 32768, full, nullptr);
  replacement->target = length > 0 && length < 32768 ? FromWide(full, CP_UTF8) : path;
  DWORD attributes = GetFileAttributesW(ToWide(replacement->target, CP_UTF8).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return Say(message, ReplaceOutcome::kFailed, "cannot look at " + path + ": " + Reason(error));
    }
  } else {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return Say(message, ReplaceOutcome::kFailed, path + " is a folder, not a file");
    }
    // The file at the end of any link, whether or not the system marks the
    // path as one (Wine shows a POSIX symbolic link as a plain file).
    if (!FinalPath(replacement->target, &replacement->target)) {
      return Say(message, ReplaceOutcome::kFailed, "cannot follow " + path + " to its file: " + LastReason());
    }
    replacement->target_exists = true;
    replacement->target_read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (replacement->target_read_only && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 replacement->target + " is read-only, so it is left as it is; --force replaces it all the same");
    }
    DWORD links = LinkCount(replacement->target);
    if (links > 1 && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 replacement->target + " has " + std::to_string(links) +
                     " hard links; replacing it would leave the other names with the old text, so it is left "
                     "as it is; --force replaces this name alone");
    }
  }

  RemoveLeftovers(replacement);
  // A new file for every client gets its own DACL (system.h); a replaced
  // file keeps the old one through ReplaceFileW.
  windows_access::Descriptor shared;
  if (!replacement->target_exists && new_mode >= 0) {
    shared = windows_access::DescriptorFromSddl(windows_access::kSharedFileSddl);
    if (shared == nullptr) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot make the security descriptor of " + replacement->target + ": " + LastReason());
    }
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), shared.get(), FALSE};
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(replacement->target, attempt);
    // CREATE_NEW fails on any name that exists; others may read it, as the
    // check of the finished file does.
    HANDLE file = CreateFileW(ToWide(name, CP_UTF8).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              shared != nullptr ? &security : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      replacement->temporary = name;
      replacement->named = true;
      replacement->handle = file;
      return ReplaceOutcome::kDone;
    }
    DWORD error = GetLastError();
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                       (error == ERROR_ACCESS_DENIED && GetFileAttributesW(ToWide(name, CP_UTF8).c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!taken) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot create the temporary file " + name + ": " + Reason(error));
    }
  }
  return Say(message, ReplaceOutcome::kFailed,
             "cannot create a temporary file beside " + replacement->target + ": every name tried is taken");
}

ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(replacement->handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return Say(message, ReplaceOutcome::kFailed, "cannot write " + replacement->temporary + ": " + LastReason());
    }
    bytes.remove_prefix(written);
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome FinishReplacement(Replacement* replacement, bool, std::string* message) {
  // The target's security and attributes go over when it is replaced (ReplaceFileW).
  const bool flushed = FlushFileBuffers(replacement->handle) != 0;
  const std::string reason = flushed ? "" : LastReason();
  CloseHandle(replacement->handle);
  replacement->handle = INVALID_HANDLE_VALUE;
  if (!flushed) {
    return Say(message, ReplaceOutcome::kFailed, "cannot flush " + replacement->temporary + " to disk: " + reason);
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome CommitReplacement(Replacement* replacement, bool force, std::string* message) {
  const std::wstring target = ToWide(replacement->target, CP_UTF8);
  const std::wstring temporary = ToWide(replacement->temporary, CP_UTF8);
  if (!replacement->target_exists) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return ReplaceOutcome::kDone;
    return Say(message, ReplaceOutcome::kFailed,
               "cannot put " + replacement->temporary + " in place of " + replacement->target + ": " + LastReason());
  }
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (replacement->target_read_only && attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  // ReplaceFileW keeps the replaced file's security descriptor and attributes.
  bool replaced = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                               nullptr, nullptr) != 0;
  std::string reason = replaced ? "" : LastReason();
  if (!replaced && force) {
    replaced = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) reason = LastReason();
  }
  if (replacement->target_read_only && attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(target.c_str(), attributes);
  }
  if (replaced) return ReplaceOutcome::kDone;
  return Say(message, force ? ReplaceOutcome::kFailed : ReplaceOutcome::kRefused,
             "cannot replace " + replacement->target + " keeping its permissions and attributes: " + reason +
                 (force ? "" : "; it is left as it is, and --force replaces it without them"));
}

void AbandonReplacement(Replacement* replacement) {
  if (replacement->handle != INVALID_HANDLE_VALUE && replacement->handle != nullptr) {
    CloseHandle(replacement->handle);
  }
  replacement->handle = INVALID_HANDLE_VALUE;
  if (!replacement->temporary.empty()) DeleteFileW(ToWide(replacement->temporary, CP_UTF8).c_str());
  replacement->temporary.clear();
}

}  // namespace kortab_cli::system
