// The client's one view of the operating system: its arguments, its standard
// streams, the system's reasons for a failure, file names, and replacing a
// file safely. One implementation per system, system_posix.cpp or
// system_windows.cpp, of which the build takes one, and what they say alike in
// system.cpp; nothing else in the client includes a system header.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kortab_cli::system {

// The program's arguments, program name excluded, in UTF-8, from the one
// entry point of each system: main on POSIX systems (NarrowArguments), and on
// Windows the wide-character wmain (WideArguments), so that names outside the
// ANSI code page arrive whole. Each is defined only on its own system.
std::vector<std::string> NarrowArguments(int argc, char** argv);
std::vector<std::string> WideArguments(int argc, wchar_t** argv);

// Standard output and error as the client writes them: binary (LF line ends
// everywhere), UTF-8 on a Windows console, and on POSIX systems SIGPIPE at its
// default action, so that a reader closing the pipe early ends the program
// quietly, as it ends any other tool; other failed writes are reported.
void PrepareStandardStreams();

// The system's text for a C runtime error number (strerror).
std::string ErrorText(int error_number);

// Opens a file named in UTF-8, through the wide file APIs on Windows.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The system's reason why `path` cannot be read as a file: it cannot be
// opened, or it is a folder. Empty when it reads.
std::string WhyCannotRead(const std::string& path);

// Whether `path` (UTF-8) names an existing folder.
bool FolderExists(const std::string& path);

// Why a file cannot be read whole as a file: "Is a directory", or "not a
// regular file" for a device, a pipe or anything else that may never end.
// Empty for a regular file, or when it cannot be told. The path is looked at
// before opening it, since opening a pipe waits for its writer; the open file
// after, since the name may have changed hands meanwhile.
std::string WhyNotRegularFile(const std::string& path);
std::string WhyNotRegularFile(std::FILE* file);

// Whether two paths name one existing file (through links, or as two names
// of one file), so that a command never writes over the file it reads.
bool SameFile(const std::string& a, const std::string& b);

// A file name as the library forms it (the ANSI code page on Windows) in
// UTF-8, as the system opens it (with slashes on POSIX systems).
std::string LibraryPathToUtf8(const std::string& path);

// How a file is being replaced: the new bytes go to a temporary file created
// exclusively beside the file, flushed to disk, then renamed over it, so that
// a reader sees the old file or the new one and never a mixture.
struct Replacement {
  std::string target;     // the file replaced: the path given, or the file its symbolic links lead to
  std::string temporary;  // beside the target, on the same file system
  bool target_exists;
  bool target_read_only;
  // The open temporary file: a descriptor (POSIX) or a handle (Windows).
  long long descriptor;
  void* handle;
  // What the target had, to carry over (POSIX).
  unsigned mode;
  unsigned owner;
  unsigned group;
  // Which file it was, to find it unchanged at the rename (POSIX).
  unsigned long long device;
  unsigned long long inode;
};

enum class ReplaceOutcome {
  kDone,
  kRefused,  // the file is read-only, has other names, or would lose its owner, group or mode
  kFailed,   // the system failed; the message says how
};

// Finds the file that `path` names, refuses a read-only file or one with more
// than one hard link (unless `force`), and creates the temporary file.
// `message` says why on anything but kDone; nothing is left behind then.
ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message);

// Appends `bytes` to the temporary file.
ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message);

// Gives the temporary file the target's mode, owner and group (or, for a new
// file, the mode that the umask allows), flushes it to disk and closes it.
// kRefused when the owner, group or mode cannot be kept, unless `force`. The
// temporary file then holds exactly what the target will.
ReplaceOutcome FinishReplacement(Replacement* replacement, bool force, std::string* message);

// Puts the finished temporary file in the target's place in one rename.
// kRefused when the target is no longer the file examined at the start (it
// was replaced, created, or given another hard link meanwhile) unless `force`.
ReplaceOutcome CommitReplacement(Replacement* replacement, bool force, std::string* message);

// Removes the temporary file; the target stays as it was.
void AbandonReplacement(Replacement* replacement);

// What the two systems' replacements share.
namespace detail {

// The temporary file's name beside the target: a fixed suffix and, when that
// name is taken (by a file, a link or anything else), a number. Taken names are
// never opened, so nothing planted there is written through.
inline constexpr char kTemporarySuffix[] = ".kortab-new";
inline constexpr int kTemporaryAttempts = 100;
std::string TemporaryName(const std::string& target, int attempt);

// Sets `*message` to `text` and returns `outcome`.
ReplaceOutcome Say(std::string* message, ReplaceOutcome outcome, std::string text);

}  // namespace detail

}  // namespace kortab_cli::system
