// The client's view of Windows: wide-character arguments and file names in
// UTF-8, the console in UTF-8, and the safe replacement of a file through
// ReplaceFileW.
#include "kortab/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kortab_cli::system {

using detail::kTemporaryAttempts;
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

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(ToWide(path, CP_UTF8).c_str(), ToWide(mode, CP_UTF8).c_str());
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

std::string WhyNotRegularFile(const std::string& path) {
  (void)path;  // the open file tells
  return "";
}

std::string WhyNotRegularFile(std::FILE* file) {
  // A folder does not open as a stream on Windows; a console, the NUL device
  // or a pipe does, and is no disk file.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return "not a regular file";
  return "";
}

std::string LibraryPathToUtf8(const std::string& path) {
  return FromWide(ToWide(path, CP_ACP).c_str(), CP_UTF8);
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

}  // namespace

ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message) {
  *replacement = Replacement{};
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

  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(replacement->target, attempt);
    // CREATE_NEW fails on any name that exists; others may read it, as the
    // check of the finished file does.
    HANDLE file = CreateFileW(ToWide(name, CP_UTF8).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      replacement->temporary = name;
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
