// The platform on Windows: the shell's folder service reached at run time from
// the system folder only, the version query, directory searches, the C
// runtime's streams and a slim reader/writer lock that needs no constructor.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/c_runtime.h"
#include "platform/platform.h"

namespace kortab::platform {

namespace {

constexpr int kCsidlCommonAppData = 0x0023;  // CSIDL_COMMON_APPDATA
constexpr char kShellLibrary[] = "Shell32.dll";
constexpr char kFolderFunction[] = "SHGetFolderPathA";

using FolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

SRWLOCK g_load_lock = SRWLOCK_INIT;

// The shell library from the system folder, never through the search order
// that a bare name would take (which starts at the program's own folder).
HMODULE LoadShellLibrary() {
  HMODULE module = LoadLibraryExA(kShellLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // Systems without the search flags refuse it as an invalid parameter: name
  // the system folder in full instead.
  char path[MAX_PATH];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length + 1 + sizeof kShellLibrary > MAX_PATH) return nullptr;
  path[length] = '\\';
  std::memcpy(path + length + 1, kShellLibrary, sizeof kShellLibrary);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The shell library and what is using it: the holds of the loads under way
// and the queries running now. It is loaded by the first query that finds it
// missing and freed when its last user is done, so that the searches of one
// load share one load of it and nothing of it outlives the load. Only loads
// (under the load lock) and the maintainer's single-threaded tools search,
// so the lock is never contended; it keeps the count sound all the same.
SRWLOCK g_shell_lock = SRWLOCK_INIT;
HMODULE g_shell_module = nullptr;
unsigned g_shell_users = 0;

// One more user; the library, loaded now when it is not (or could not be
// before), or null when it cannot be loaded.
HMODULE UseShellLibrary() {
  AcquireSRWLockExclusive(&g_shell_lock);
  ++g_shell_users;
  if (g_shell_module == nullptr) g_shell_module = LoadShellLibrary();
  HMODULE module = g_shell_module;
  ReleaseSRWLockExclusive(&g_shell_lock);
  return module;
}

// One user fewer; the last one frees the library.
void StopUsingShellLibrary() {
  AcquireSRWLockExclusive(&g_shell_lock);
  if (--g_shell_users == 0 && g_shell_module != nullptr) {
    FreeLibrary(g_shell_module);
    g_shell_module = nullptr;
  }
  ReleaseSRWLockExclusive(&g_shell_lock);
}

}  // namespace

void HoldFolderService() {
  AcquireSRWLockExclusive(&g_shell_lock);
  ++g_shell_users;
  ReleaseSRWLockExclusive(&g_shell_lock);
}

void ReleaseFolderService() { StopUsingShellLibrary(); }

FolderService QueryCommonAppDataFolder(char* folder, int32_t* result) {
  folder[0] = '\0';
  HMODULE module = UseShellLibrary();
  FolderService service = FolderService::kNoLibrary;
  if (module != nullptr) {
    // Resolved at every query, as the service itself is asked afresh.
    auto function = reinterpret_cast<FolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, kFolderFunction)));
    service = FolderService::kNoFunction;
    if (function != nullptr) {
      *result = function(nullptr, kCsidlCommonAppData, nullptr, 0, folder);
      service = FolderService::kAnswered;
    }
  }
  StopUsingShellLibrary();
  return service;
}

uint32_t QueryVersion() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersion();
#pragma GCC diagnostic pop
}

bool ProbeFolder(const char* pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

const char* ReadEnvironment(const char* name) { return std::getenv(name); }

bool IsAbsoluteFolder(const char* text) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  bool drive = ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
               text[1] == ':' && separator(text[2]);
  bool unc = separator(text[0]) && separator(text[1]);
  return drive || unc;
}

namespace {

// Only a disk file is a file that can be opened: a pipe, the console or a
// device opens as a stream too, and may never end.
std::FILE* DiskFileOnly(std::FILE* file, bool* not_regular = nullptr) {
  if (file == nullptr) return nullptr;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(file);
    if (not_regular != nullptr) *not_regular = true;
    return nullptr;
  }
  return file;
}

}  // namespace

Stream* OpenStream(const char* path, const char* mode) {
  std::FILE* file = DiskFileOnly(std::fopen(path, mode));
  if (file == nullptr) return nullptr;
  // The file's length sizes the stream's buffer; unknown, the C runtime's own.
  const long long size = _filelengthi64(_fileno(file));
  return AdoptStream(file, size > 0 ? static_cast<std::size_t>(size) : 0);
}

Stream* OpenNamedStream(const char* utf8_path, const char* mode, bool* not_regular) {
  if (not_regular != nullptr) *not_regular = false;
  wchar_t wide_path[32768];
  wchar_t wide_mode[8];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_path, -1, wide_path, 32768) == 0 ||
      MultiByteToWideChar(CP_UTF8, 0, mode, -1, wide_mode, 8) == 0) {
    errno = ENOENT;  // no file has that name
    return nullptr;
  }
  std::FILE* file = DiskFileOnly(_wfopen(wide_path, wide_mode), not_regular);
  return file != nullptr ? AdoptStream(file, 0) : nullptr;
}

namespace {

int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

namespace {

// The system's own query of an open file, which gives its file index alone.
// It is looked up in ntdll, which every process has loaded, so that the
// library imports nothing more.
constexpr ULONG kFileInternalInformation = 6;
struct IoStatus {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
using QueryInformationFile = LONG(NTAPI*)(HANDLE, IoStatus*, void*, ULONG, ULONG);

bool ReadFileIndex(HANDLE handle, uint64_t* index) {
  HMODULE system = GetModuleHandleA("ntdll.dll");
  FARPROC found = system != nullptr ? GetProcAddress(system, "NtQueryInformationFile") : nullptr;
  if (found == nullptr) return false;
  auto query = reinterpret_cast<QueryInformationFile>(reinterpret_cast<void*>(found));
  IoStatus status{};
  LARGE_INTEGER value;
  if (query(handle, &status, &value, sizeof value, kFileInternalInformation) < 0) return false;
  *index = static_cast<uint64_t>(value.QuadPart);
  return true;
}

}  // namespace

// The file index, its size and its times, each through a query of its own.
// GetFileInformationByHandle would give them at once, with the volume's
// serial number, but that number comes through the volume's device: under
// Wine that costs a millisecond a call, more than the rest of a load. A file
// is told by its index alone, and two files of two volumes that share an
// index are told apart by their bytes, which the loader compares anyway.
bool IdentifyStream(Stream* stream, FileIdentity* identity) {
  *identity = FileIdentity{};
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(StreamFile(stream))));
  if (handle == INVALID_HANDLE_VALUE) return false;
  uint64_t index = 0;
  LARGE_INTEGER size;
  FILETIME created, written;
  if (!ReadFileIndex(handle, &index) || !GetFileSizeEx(handle, &size) ||
      !GetFileTime(handle, &created, nullptr, &written)) {
    return false;
  }
  identity->index = index;
  identity->size = static_cast<uint64_t>(size.QuadPart);
  identity->modified = FileTimeValue(written);
  identity->changed = FileTimeValue(created);
  return true;
}

// The process heap, through the system's own functions: the release at an
// unload runs inside DllMain, where the C runtime's heap functions are among
// what may not be called, and the system's are among what may. The process
// heap's lock is never held by a thread that waits on the loader.
void* AllocateMemory(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void ReleaseMemory(void* area) { HeapFree(GetProcessHeap(), 0, area); }

// The system's processor features name no SHA extensions on x86.
ProcessorAnswer KnownShaExtensions() { return ProcessorAnswer::kUnknown; }

// The system names SSE2 among the processor's features only when it also
// keeps the registers (it reads its own record, no cpuid).
bool SseRegistersUsable() {
#if defined(__i386__) || defined(_M_IX86)
  return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0;
#else
  return true;
#endif
}

void LockLoad() { AcquireSRWLockExclusive(&g_load_lock); }

void UnlockLoad() { ReleaseSRWLockExclusive(&g_load_lock); }

}  // namespace kortab::platform
