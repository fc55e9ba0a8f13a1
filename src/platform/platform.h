// The operating system as the library sees it: the folder service, the version
// query, the folder probe, the environment, byte streams, the heap and the load
// lock. One implementation per system lives beside this file (win32/, posix/);
// tests link a fake in their place. Nothing else in the library includes a
// system header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kortab::platform {

// Room for a folder text, NUL included (the system's MAX_PATH).
constexpr std::size_t kMaxPath = 260;

// The folder service's answer that the common application-data folder does not exist.
constexpr int32_t kFolderResultFalse = 1;  // S_FALSE

enum class FolderService {
  kNoLibrary,   // the shell library could not be loaded
  kNoFunction,  // the library has no folder service function
  kAnswered,    // the service was called; *result holds its answer
};

// Asks for the common application-data folder. `folder` (kMaxPath bytes) is
// emptied first and receives the folder when the service writes one. Every
// call asks the service afresh.
FolderService QueryCommonAppDataFolder(char* folder, int32_t* result);

// The searches of one load. Where the folder service lives in a library of
// its own (Shell32 on Windows), each QueryCommonAppDataFolder loads that
// library and frees it again, unless a hold is open: then the first query
// loads it, the ones after it use it as it is, and the release of the last
// hold frees it. Every hold is released; holds nest, and nothing of them
// lasts past the last release. Where there is no such library, both do
// nothing.
void HoldFolderService();
void ReleaseFolderService();

// The system's version value; its lowest byte is the major version.
uint32_t QueryVersion();

// Whether a directory search on `pattern` (a folder text ending in "\*") can start.
bool ProbeFolder(const char* pattern);

// The value of an environment variable, or null when it is not set.
const char* ReadEnvironment(const char* name);

// Whether `text` names a folder from a fixed root (not the current folder or drive).
bool IsAbsoluteFolder(const char* text);

// A byte stream on a file, with the C runtime's buffering and semantics.
struct Stream;

Stream* OpenStream(const char* path, const char* mode);   // null when it cannot be opened
// The same for a file named in UTF-8, as the maintainer's tools name files:
// on Windows through the wide file API, so that names outside the ANSI code
// page open; elsewhere OpenStream itself. The one opener of a name in UTF-8,
// for the maintainer's features of the core and the client alike; the
// library's own search never uses it. When given, `not_regular` says whether
// a null came from finding no regular file there (a folder, say) rather than
// from the system, whose errno then tells why.
Stream* OpenNamedStream(const char* utf8_path, const char* mode, bool* not_regular = nullptr);
int ReadStreamByte(Stream* stream);                       // 0..255, or negative at end or on error
// Up to `count` bytes into `buffer`, as ReadStreamByte would give them one by
// one; the number read. Fewer only at the end of the stream or on an error,
// which the indicators tell, and then after every byte that came before it.
std::size_t ReadStreamBytes(Stream* stream, void* buffer, std::size_t count);
bool StreamAtEnd(Stream* stream);                         // the end-of-file indicator
std::size_t ReadStreamBlock(Stream* stream, void* buffer, std::size_t count);
bool StreamHasError(Stream* stream);                      // the error indicator
// Back to the stream's first byte, both indicators cleared; false when the
// stream cannot be set back.
bool RewindStream(Stream* stream);
int CloseStream(Stream* stream);                          // 0 on success

// What the system says of the file under an open stream, so that a load can
// tell a file replaced or rewritten while it read it: the file's place
// (device and inode; on Windows the file index alone) with its size and
// times. An in-place write within one tick of the system's clock may leave
// every field as it was, and two files of two Windows volumes may share an
// index: the loader compares the bytes as well.
struct FileIdentity {
  uint64_t volume;   // the device; 0 on Windows
  uint64_t index;
  uint64_t size;
  int64_t modified;  // the last write, in the system's own units
  int64_t changed;   // the last change of its status; on Windows, whose handle
                     // information has none, its creation
};
// False, with `identity` zeroed, when the system cannot say.
bool IdentifyStream(Stream* stream, FileIdentity* identity);
// The same file, whatever its state since.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}
// The same file, in the same state: what a second opening must find.
inline bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return SameFile(a, b) && a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}
// The same file, not written since: what the end of a reading must find. The
// change time is left out: it moves when a rename gives the file's name to
// another file, which leaves every byte of this one as it was (and the next
// opening finds the other file); a write moves the modification time too.
inline bool UnwrittenSince(const FileIdentity& then, const FileIdentity& now) {
  return SameFile(then, now) && then.size == now.size && then.modified == now.modified;
}

// The heap. On Windows the system's process heap rather than the C runtime's:
// an unload of the library returns its memory from DllMain, where only the
// system's own heap functions may be called.
void* AllocateMemory(std::size_t size);                   // null when none can be had
void ReleaseMemory(void* area);

// The end of the process, as the unload of an ELF library must tell it from
// a dlclose (POSIX only; on Windows, DllMain's reserved argument says it).
// WatchForProcessEnd runs from the library's constructor and is given the
// name of one of its exports; from then on ProcessEnding says whether the
// destructors that run now run at the end of the process.
void WatchForProcessEnd(const char* exported_name);
bool ProcessEnding();

// What the system already knows of the processor's SHA extensions, so that a
// library loaded afresh need not ask the processor again (each cpuid traps in
// a virtual machine, at a cost of microseconds): kUnknown where the system
// keeps no such record that a program can read, and the caller asks itself.
enum class ProcessorAnswer { kUnknown, kAbsent, kPresent };
ProcessorAnswer KnownShaExtensions();

// Whether the processor has SSE2 and the system keeps its SSE registers for
// each thread, which the SHA extensions work in: always on x86-64; a 32-bit
// system says so itself, with no cpuid.
bool SseRegistersUsable();

// One process-wide lock around the dictionary load; needs no constructor.
void LockLoad();
// Takes the lock only when it is free at once; true when taken. For the
// release at an ELF library's unload (POSIX only).
bool TryLockLoad();
void UnlockLoad();

}  // namespace kortab::platform
