// The platform on POSIX systems. The library composes Windows-style texts
// ("%s\velmora\qem\coffre", "%s\DICO-FR.KOR"); this layer turns their
// backslashes into slashes before it touches the file system, so a doubled
// separator stays harmless.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is written in C: g++ takes its _Bool, clang++ needs it spelled.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define KORTAB_GLIBC_PROCESSOR_RECORD 1
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/c_runtime.h"
#include "platform/platform.h"

// The C runtime's registration of an exit handler for one image, and this
// image's handle for it.
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* dso_handle);
extern "C" void* __dso_handle;

namespace kortab::platform {

namespace {

constexpr char kCommonAppDataFolder[] = "/var/lib";

pthread_mutex_t g_load_lock = PTHREAD_MUTEX_INITIALIZER;

// Set by the exit handler, or from the start for a library linked at
// start-up (see WatchForProcessEnd).
std::atomic<bool> g_process_ending{false};

void MarkProcessEnding(void* /*unused*/) { g_process_ending.store(true, std::memory_order_relaxed); }

// Copies `text` with slashes for backslashes; false when it does not fit.
bool ToPosixPath(const char* text, char* out, std::size_t size) {
  std::size_t length = std::strlen(text);
  if (length >= size) return false;
  for (std::size_t i = 0; i <= length; ++i) out[i] = text[i] == '\\' ? '/' : text[i];
  return true;
}

}  // namespace

FolderService QueryCommonAppDataFolder(char* folder, int32_t* result) {
  std::memcpy(folder, kCommonAppDataFolder, sizeof kCommonAppDataFolder);
  *result = 0;  // S_OK
  return FolderService::kAnswered;
}

// The folder is a fixed text: there is no library to hold.
void HoldFolderService() {}

void ReleaseFolderService() {}

uint32_t QueryVersion() {
  struct utsname name;
  if (uname(&name) != 0) return 0;
  return static_cast<uint32_t>(std::strtoul(name.release, nullptr, 10)) & 0xFF;
}

bool ProbeFolder(const char* pattern) {
  char path[kMaxPath];
  if (!ToPosixPath(pattern, path, sizeof path)) return false;
  // The pattern names the folder's content ("folder/*"); list the folder itself.
  char* last_separator = std::strrchr(path, '/');
  if (last_separator == nullptr || std::strcmp(last_separator + 1, "*") != 0) return false;
  *last_separator = '\0';
  DIR* directory = opendir(path[0] != '\0' ? path : "/");
  if (directory == nullptr) return false;
  closedir(directory);
  return true;
}

const char* ReadEnvironment(const char* name) { return std::getenv(name); }

bool IsAbsoluteFolder(const char* text) { return text[0] == '/' || text[0] == '\\'; }

namespace {

Stream* OpenRegularFile(const char* path, const char* mode, bool* not_regular) {
  if (not_regular != nullptr) *not_regular = false;
  char posix_path[4096];
  if (!ToPosixPath(path, posix_path, sizeof posix_path)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // The library only reads its file.
  if (mode[0] != 'r' || std::strchr(mode, '+') != nullptr) return nullptr;
  // Opened without waiting: a pipe with no writer, or a terminal, would hold
  // the first query for ever. Only a regular file is a file that can be
  // opened; a folder, a pipe or a device is none, whatever fopen would make
  // of it. For a regular file the flag changes nothing, so it stays.
  int descriptor = open(posix_path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  // The one look at the file that an open takes: its kind, and its length,
  // which sizes the stream's buffer as well.
  struct stat status;
  const bool examined = fstat(descriptor, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    const int error = errno;
    close(descriptor);
    errno = error;
    if (not_regular != nullptr) *not_regular = examined;
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return nullptr;
  }
  return AdoptStream(file, static_cast<std::size_t>(status.st_size));
}

}  // namespace

Stream* OpenStream(const char* path, const char* mode) { return OpenRegularFile(path, mode, nullptr); }

Stream* OpenNamedStream(const char* utf8_path, const char* mode, bool* not_regular) {
  return OpenRegularFile(utf8_path, mode, not_regular);
}

bool IdentifyStream(Stream* stream, FileIdentity* identity) {
  *identity = FileIdentity{};
  struct stat status;
  if (fstat(fileno(StreamFile(stream)), &status) != 0) return false;
  identity->volume = static_cast<uint64_t>(status.st_dev);
  identity->index = static_cast<uint64_t>(status.st_ino);
  identity->size = static_cast<uint64_t>(status.st_size);
  identity->modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  identity->changed = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  return true;
}

void* AllocateMemory(std::size_t size) { return std::malloc(size); }

void ReleaseMemory(void* area) { std::free(area); }

namespace {

// Whether `exported_name`, looked up as the program looks up its own
// symbols, is this image's: true only for a library linked at start-up. A
// library being opened with dlopen joins the program's scope, if it does at
// all, only after its constructors have run.
bool LinkedAtStartUp(const char* exported_name) {
  void* program = dlopen(nullptr, RTLD_NOW);
  if (program == nullptr) return false;
  void* found = dlsym(program, exported_name);
  Dl_info found_in{};
  Dl_info this_image{};
  const bool ours = found != nullptr && dladdr(found, &found_in) != 0 &&
                    dladdr(reinterpret_cast<void*>(&LinkedAtStartUp), &this_image) != 0 &&
                    found_in.dli_fbase == this_image.dli_fbase;
  dlclose(program);
  return ours;
}

}  // namespace

// An ELF library's destructors run at its dlclose and again at the exit of
// the process, where other threads may still be reading the dictionary.
//
// A library opened with dlopen tells the two apart by an exit handler that
// its constructor registers, before any thread can start a load: at exit,
// the handlers registered after the dynamic linker's own run before any
// library's destructors; at dlclose, the handler of this image runs only
// after its destructors (from the C runtime's own finalizer, which comes
// last). It is registered with __cxa_atexit and this image's DSO handle, so
// that dlclose removes it, even where a sanitizer's runtime stands in for the
// C library's registration: a handler left behind would be called at exit in
// an image no longer mapped.
//
// A library linked at start-up runs its constructor before the C library
// registers the dynamic linker's finalizer, so such a handler would run only
// after the destructors. That library is never unloaded, though: its
// destructors run at the exit alone.
void WatchForProcessEnd(const char* exported_name) {
  if (LinkedAtStartUp(exported_name)) {
    g_process_ending.store(true, std::memory_order_relaxed);
    return;
  }
  // Without the handler an exit cannot be told from a dlclose: a dlclose then
  // leaves the memory behind, rather than an exit releasing it under a thread.
  if (__cxa_atexit(MarkProcessEnding, nullptr, &__dso_handle) != 0) {
    g_process_ending.store(true, std::memory_order_relaxed);
  }
}

bool ProcessEnding() { return g_process_ending.load(std::memory_order_relaxed); }

// The C library asked the processor when the process started, and keeps the
// answer where every library can read it.
ProcessorAnswer KnownShaExtensions() {
#if defined(KORTAB_GLIBC_PROCESSOR_RECORD)
  return CPU_FEATURE_ACTIVE(SHA) ? ProcessorAnswer::kPresent : ProcessorAnswer::kAbsent;
#else
  return ProcessorAnswer::kUnknown;
#endif
}

// x86-64 has SSE2 and its registers always. A 32-bit system keeps them
// wherever the processor has them, as every processor with the SHA
// extensions does.
bool SseRegistersUsable() { return true; }

void LockLoad() { pthread_mutex_lock(&g_load_lock); }

bool TryLockLoad() { return pthread_mutex_trylock(&g_load_lock) == 0; }

void UnlockLoad() { pthread_mutex_unlock(&g_load_lock); }

}  // namespace kortab::platform
