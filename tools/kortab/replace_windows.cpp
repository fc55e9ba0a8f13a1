// Replacing a file on Windows (replace.h). A replaced file keeps its
// security descriptor and attributes through ReplaceFileW.
#include "kortab/replace.h"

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

using detail::kTemporaryAttempts;
using detail::kTemporarySuffix;
using detail::EndWithMessage;
using detail::TemporaryName;
using windows::FromWide;
using windows::LastReason;
using windows::Reason;
using windows::ToWide;

namespace {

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
      return EndWithMessage(message, ReplaceOutcome::kFailed, "cannot look at " + path + ": " + Reason(error));
    }
  } else {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return EndWithMessage(message, ReplaceOutcome::kFailed, path + " is a folder, not a file");
    }
    // The file at the end of any link, whether or not the system marks the
    // path as one (Wine shows a POSIX symbolic link as a plain file).
    if (!FinalPath(replacement->target, &replacement->target)) {
      return EndWithMessage(message, ReplaceOutcome::kFailed, "cannot follow " + path + " to its file: " + LastReason());
    }
    replacement->target_exists = true;
    replacement->target_read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (replacement->target_read_only && !force) {
      return EndWithMessage(message, ReplaceOutcome::kRefused,
                 replacement->target + " is read-only, so it is left as it is; --force replaces it all the same");
    }
    DWORD links = LinkCount(replacement->target);
    if (links > 1 && !force) {
      return EndWithMessage(message, ReplaceOutcome::kRefused,
                 replacement->target + " has " + std::to_string(links) +
                     " hard links; replacing it would leave the other names with the old text, so it is left "
                     "as it is; --force replaces this name alone");
    }
  }

  RemoveLeftovers(replacement);
  // A new file for every client gets its own DACL (replace.h); a replaced
  // file keeps the old one through ReplaceFileW.
  windows_access::Descriptor shared;
  if (!replacement->target_exists && new_mode >= 0) {
    shared = windows_access::DescriptorFromSddl(windows_access::kSharedFileSddl);
    if (shared == nullptr) {
      return EndWithMessage(message, ReplaceOutcome::kFailed,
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
      return EndWithMessage(message, ReplaceOutcome::kFailed,
                 "cannot create the temporary file " + name + ": " + Reason(error));
    }
  }
  return EndWithMessage(message, ReplaceOutcome::kFailed,
             "cannot create a temporary file beside " + replacement->target + ": every name tried is taken");
}

ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(replacement->handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return EndWithMessage(message, ReplaceOutcome::kFailed, "cannot write " + replacement->temporary + ": " + LastReason());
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
    return EndWithMessage(message, ReplaceOutcome::kFailed, "cannot flush " + replacement->temporary + " to disk: " + reason);
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome CommitReplacement(Replacement* replacement, bool force, std::string* message) {
  const std::wstring target = ToWide(replacement->target, CP_UTF8);
  const std::wstring temporary = ToWide(replacement->temporary, CP_UTF8);
  if (!replacement->target_exists) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return ReplaceOutcome::kDone;
    return EndWithMessage(message, ReplaceOutcome::kFailed,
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
  return EndWithMessage(message, force ? ReplaceOutcome::kFailed : ReplaceOutcome::kRefused,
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

void RemoveFoldersIfInterrupted(const std::vector<std::string>&) {}

}  // namespace kortab_cli::system
