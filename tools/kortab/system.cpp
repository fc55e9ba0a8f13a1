#include "kortab/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kortab_cli::system {

namespace {

#ifdef _WIN32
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
#endif

}  // namespace

#ifdef _WIN32
std::vector<std::string> WideArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(FromWide(argv[i], CP_UTF8));
  return arguments;
}
#else
std::vector<std::string> NarrowArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}
#endif

void PrepareStandardStreams() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
#else
  // A reader that closes the pipe early (head, say) ends the output as it
  // ends every other tool's: by the signal's default action, quietly. A
  // parent that ignored the signal is not followed in that.
  std::signal(SIGPIPE, SIG_DFL);
#endif
}

std::string ErrorText(int error_number) { return std::strerror(error_number); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(ToWide(path, CP_UTF8).c_str(), ToWide(mode, CP_UTF8).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool FolderExists(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(ToWide(path, CP_UTF8).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

bool SameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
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
#else
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
#endif
}

std::string WhyCannotRead(const std::string& path) {
  errno = 0;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return ErrorText(errno != 0 ? errno : ENOENT);
  std::string reason;
  errno = 0;
  if (std::fgetc(file) == EOF && std::ferror(file)) reason = ErrorText(errno != 0 ? errno : EIO);
  std::fclose(file);
  return reason;
}

namespace {

#ifndef _WIN32
std::string WhyNotRegular(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return ErrorText(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return "";
}
#endif

}  // namespace

std::string WhyNotRegularFile(const std::string& path) {
#ifdef _WIN32
  (void)path;  // the open file tells
  return "";
#else
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? WhyNotRegular(status) : "";
#endif
}

std::string WhyNotRegularFile(std::FILE* file) {
#ifdef _WIN32
  // A folder does not open as a stream on Windows; a console, the NUL device
  // or a pipe does, and is no disk file.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return "not a regular file";
  return "";
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 ? WhyNotRegular(status) : ErrorText(errno);
#endif
}

std::string LibraryPathToUtf8(const std::string& path) {
#ifdef _WIN32
  return FromWide(ToWide(path, CP_ACP).c_str(), CP_UTF8);
#else
  // The platform turns the library's backslashes into slashes before it
  // touches the file system; the name is shown as it opens.
  std::string shown = path;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
#endif
}

namespace {

// The temporary file's name beside the target: a fixed suffix and, when that
// name is taken (by a file, a link or anything else), a number. Taken names are
// never opened, so nothing planted there is written through.
constexpr char kTemporarySuffix[] = ".kortab-new";
constexpr int kTemporaryAttempts = 100;

std::string TemporaryName(const std::string& target, int attempt) {
  std::string name = target + kTemporarySuffix;
  if (attempt > 0) name += std::to_string(attempt);
  return name;
}

ReplaceOutcome Say(std::string* message, ReplaceOutcome outcome, std::string text) {
  *message = std::move(text);
  return outcome;
}

}  // namespace

#ifdef _WIN32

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

#else

namespace {

std::string Reason(int error) { return ErrorText(error); }

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message) {
  *replacement = Replacement{};
  replacement->target = path;
  replacement->descriptor = -1;

  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The link stays; the file it leads to is what gets replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot follow the symbolic link " + path + ": " + Reason(errno));
    }
    replacement->target = resolved;
  }

  struct stat status;
  if (stat(replacement->target.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      return Say(message, ReplaceOutcome::kFailed, "cannot look at " + replacement->target + ": " + Reason(errno));
    }
  } else {
    if (!S_ISREG(status.st_mode)) {
      return Say(message, ReplaceOutcome::kFailed, replacement->target + " is not a regular file");
    }
    replacement->target_exists = true;
    replacement->mode = static_cast<unsigned>(status.st_mode & 07777);
    replacement->owner = static_cast<unsigned>(status.st_uid);
    replacement->group = static_cast<unsigned>(status.st_gid);
    replacement->device = static_cast<unsigned long long>(status.st_dev);
    replacement->inode = static_cast<unsigned long long>(status.st_ino);
    // Read-only for everyone, or for the user running kortab.
    replacement->target_read_only = (status.st_mode & 0222) == 0 || access(replacement->target.c_str(), W_OK) != 0;
    if (replacement->target_read_only && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 replacement->target + " is read-only (mode " + Octal(replacement->mode) +
                     "), so it is left as it is; --force replaces it all the same");
    }
    if (status.st_nlink > 1 && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 replacement->target + " has " + std::to_string(status.st_nlink) +
                     " hard links; replacing it would leave the other names with the old text, so it is left "
                     "as it is; --force replaces this name alone");
    }
  }

  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(replacement->target, attempt);
    int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      replacement->temporary = name;
      replacement->descriptor = descriptor;
      return ReplaceOutcome::kDone;
    }
    if (errno != EEXIST) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot create a temporary file in " + Folder(replacement->target) + ": " + Reason(errno));
    }
  }
  return Say(message, ReplaceOutcome::kFailed,
             "cannot create a temporary file beside " + replacement->target + ": every name tried is taken");
}

ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message) {
  while (!bytes.empty()) {
    ssize_t written = write(static_cast<int>(replacement->descriptor), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      return Say(message, ReplaceOutcome::kFailed,
                 "cannot write " + replacement->temporary + ": " + Reason(written < 0 ? errno : EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome FinishReplacement(Replacement* replacement, bool force, std::string* message) {
  const int descriptor = static_cast<int>(replacement->descriptor);
  unsigned mode;
  if (replacement->target_exists) {
    mode = replacement->mode;
    // Owner and group first: changing them may clear the set-ID bits.
    struct stat own;
    if (fstat(descriptor, &own) == 0 &&
        (own.st_uid != replacement->owner || own.st_gid != replacement->group) &&
        fchown(descriptor, replacement->owner, replacement->group) != 0 && !force) {
      return Say(message, ReplaceOutcome::kRefused,
                 "cannot give the new " + replacement->target + " the owner and group of the old one (" +
                     std::to_string(replacement->owner) + ":" + std::to_string(replacement->group) +
                     "): " + Reason(errno) +
                     "; it is left as it is; run kortab as a user who may, or --force replaces it with yours");
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666u & ~static_cast<unsigned>(mask);
  }
  if (fchmod(descriptor, static_cast<mode_t>(mode)) != 0 && !force) {
    return Say(message, ReplaceOutcome::kRefused,
               "cannot give the new " + replacement->target + " the mode " + Octal(mode) + ": " + Reason(errno) +
                   "; it is left as it is");
  }
  if (fsync(descriptor) != 0) {
    return Say(message, ReplaceOutcome::kFailed, "cannot flush " + replacement->temporary + " to disk: " + Reason(errno));
  }
  replacement->descriptor = -1;
  if (close(descriptor) != 0) {
    return Say(message, ReplaceOutcome::kFailed, "cannot write " + replacement->temporary + ": " + Reason(errno));
  }
  return ReplaceOutcome::kDone;
}

ReplaceOutcome CommitReplacement(Replacement* replacement, bool force, std::string* message) {
  // The check of the new file takes a while; what was found at the start must
  // still hold when the rename replaces the file.
  struct stat status;
  const bool exists = stat(replacement->target.c_str(), &status) == 0;
  const bool same = exists == replacement->target_exists &&
                    (!exists || (static_cast<unsigned long long>(status.st_dev) == replacement->device &&
                                 static_cast<unsigned long long>(status.st_ino) == replacement->inode &&
                                 status.st_nlink == 1));
  if (!same && !force) {
    return Say(message, ReplaceOutcome::kRefused,
               replacement->target + " changed while it was being replaced (another file, or another hard "
                                     "link); it is left as it is");
  }
  if (rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
    return Say(message, ReplaceOutcome::kFailed,
               "cannot put " + replacement->temporary + " in place of " + replacement->target + ": " + Reason(errno));
  }
  replacement->temporary.clear();
  // The rename itself reaches the disk with the folder.
  int folder = open(Folder(replacement->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return ReplaceOutcome::kDone;
}

void AbandonReplacement(Replacement* replacement) {
  if (replacement->descriptor >= 0) close(static_cast<int>(replacement->descriptor));
  replacement->descriptor = -1;
  if (!replacement->temporary.empty()) unlink(replacement->temporary.c_str());
  replacement->temporary.clear();
}

#endif

}  // namespace kortab_cli::system
