// The client's one view of the operating system: its arguments, its standard
// streams, the system's reasons for a failure, file names, who may read or
// write a file, and replacing a file safely. One implementation per system,
// system_posix.cpp or system_windows.cpp, of which the build takes one, and
// what they say alike in system.cpp; nothing else in the client includes a
// system header.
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

// Whether `path` (UTF-8) names an existing folder.
bool FolderExists(const std::string& path);

// What `path` names when it is not a regular file ("a folder", "a named pipe
// (FIFO)", "a character device", ...), looked at without opening it, so that
// a pipe never makes the client wait. Empty for a regular file, or when
// nothing is there (the open then says why).
std::string SpecialFileKind(const std::string& path);

// Why `path` is no regular file, once the opening has found none there (the
// name may have changed hands since the look above): "it is KIND, not a
// regular file" where the system tells the kind, "it is not a regular file"
// otherwise.
std::string WhyNotRegularFile(const std::string& path);

// Whether two paths name one existing file (through links, or as two names
// of one file), so that a command never writes over the file it reads.
bool SameFile(const std::string& a, const std::string& b);

// A file name as the library forms it (the ANSI code page on Windows) in
// UTF-8, as the system opens it (with slashes on POSIX systems).
std::string LibraryPathToUtf8(const std::string& path);

// Who may read and write a file, and the folders above it, as far as the
// system tells. Each text is a sentence's subject: "group staff (rw-)",
// "user daemon", "every user", "Users".
struct Access {
  std::string owner;                 // the file's owner, by name where the system has one
  bool owner_is_administrator;       // root; on Windows Administrators or SYSTEM
  std::vector<std::string> writers;  // who besides the owner (and the administrators) may write
  std::vector<std::string> denied;   // who may not read it (or reach it through its folders)
};

// Where a path stands on the way to the dictionary file. On Windows what
// counts as writing a folder depends on it: adding a file to the file's own
// folder plants one, adding a file to a folder above replaces nothing.
enum class PathRole { kFolderAbove, kFileFolder, kFile };

// Who may write `path` besides its owner. For a folder with the sticky bit
// (such as /tmp) every user counts as a writer. Empty when it cannot be told;
// `known` says whether it could.
Access AccessOf(const std::string& path, PathRole role, bool* known);

// Whether the user running kortab is root (on Windows: an administrator),
// and what that user is called.
bool RunsAsAdministrator();
extern const char kAdministratorName[];

// The folders on the way to `path`, root first ("/", "/var", ...; on
// Windows "C:\", "C:\ProgramData", ...), `path` itself excluded.
std::vector<std::string> FoldersAbove(const std::string& path);

// The folder holding `path`, and its last name.
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);

// Creates the folder `path` (its parent exists) for the dictionary: mode 0755
// and owned by root on POSIX systems, whatever the umask; on Windows with a
// DACL of its own that inherits nothing: SYSTEM and Administrators full
// control, Users read and execute. False with the reason in `why`.
bool CreateSharedFolder(const std::string& path, std::string* why);

// What such a folder, and a new file given mode 0644, are: "mode 0755, owned by root".
extern const char kSharedFolderDescription[];
extern const char kNewFileDescription[];

// A temporary file that an interrupted replacement left beside `target`
// ("TARGET.kortab-new" and "TARGET.kortab-new1"...): its name, and whether a
// running kortab is still writing it.
struct Leftover {
  std::string path;
  bool in_use;
};
std::vector<Leftover> FindLeftovers(const std::string& target);

// How a file is being replaced: the new bytes go to a temporary file beside
// the file (on Linux an unnamed one, which nothing outlives), flushed to
// disk, given the old file's permissions, then renamed over it, so that a
// reader sees the old file or the new one and never a mixture.
struct Replacement {
  std::string target;     // the file replaced: the path given, or the file its symbolic links lead to
  // A name by which the temporary file opens: its name beside the target or,
  // while it is unnamed, a name of the open file (/proc/self/fd/N).
  std::string temporary;
  bool named;             // whether the temporary file has a name in the target's folder
  bool target_exists;
  bool target_read_only;
  // The mode of a new file; negative: what the umask allows. On Windows a
  // new file given a mode is one for every client, and gets the DACL of the
  // folders that CreateSharedFolder makes; negative: what it inherits.
  int new_mode = -1;
  // The open temporary file: a descriptor (POSIX) or a handle (Windows).
  long long descriptor;
  void* handle;
  long long target_descriptor;  // the old file, open for reading its permissions (POSIX)
  // What the target had, to carry over (POSIX).
  unsigned mode;
  unsigned owner;
  unsigned group;
  // Which file it was, to find it unchanged at the rename (POSIX).
  unsigned long long device;
  unsigned long long inode;
  // What was found beside the target and done about it, to be said.
  std::vector<std::string> notes;
};

enum class ReplaceOutcome {
  kDone,
  kRefused,  // the file is read-only, has other names, or would lose a permission or attribute
  kFailed,   // the system failed; the message says how
};

// Finds the file that `path` names, refuses a read-only file or one with more
// than one hard link (unless `force`), removes the temporary files that
// interrupted replacements left (and notes them), and creates the temporary
// file. `message` says why on anything but kDone; nothing is left behind then.
ReplaceOutcome BeginReplacement(const std::string& path, bool force, Replacement* replacement,
                                std::string* message);

// Appends `bytes` to the temporary file.
ReplaceOutcome WriteReplacement(Replacement* replacement, std::string_view bytes, std::string* message);

// Gives the temporary file everything the target has: owner, group, mode,
// POSIX ACL and extended attributes (the SELinux label among them); a new
// file gets `new_mode`, or the mode that the umask allows. Then flushes it to
// disk. kRefused when anything cannot be carried over, saying what would be
// lost, unless `force` (which keeps what can be kept, and never leaves the
// file more open than it was). The temporary file then holds exactly what the
// target will.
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
