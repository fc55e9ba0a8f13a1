// The client's one view of the operating system: its arguments, its standard
// streams, the system's reasons for a failure, file names, and who may read or
// write a file. One implementation per system, system_posix.cpp or
// system_windows.cpp, of which the build takes one, and what they say alike in
// system.cpp; replacing a file safely is replace.h's. Nothing else in the
// client includes a system header.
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

// Standard input, output and error as the client uses them: binary (LF line ends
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

// What an ordinary user's client (any user but the file's owner and group
// on POSIX systems; Users on Windows) may do with `path`: read a file, list a
// folder, or pass through a folder to what it holds. False when nothing is
// there; true when the system cannot tell.
enum class ClientNeed { kRead, kList, kPass };
bool ClientsMay(const std::string& path, ClientNeed need);

// Such a user, as a sentence names them: "every other user", "Users".
extern const char kClientsName[];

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
// and owned by root on POSIX systems, whatever the umask, and never narrower
// at any moment, so that no client finds it closed; on Windows with a DACL
// of its own that inherits nothing: SYSTEM and Administrators full control,
// Users read and execute. False with the reason in `why`.
bool CreateSharedFolder(const std::string& path, std::string* why);

// Gives a folder of the dictionary's that an earlier install left closed to
// clients the mode CreateSharedFolder gives, when it is root's (POSIX
// systems). False with the reason in `why`, and always on Windows, where its
// access is the administrator's to set.
bool WidenSharedFolder(const std::string& path, std::string* why);
bool CanWidenSharedFolder(const std::string& path);

// Removes the empty folder `path`. False with the reason in `why`.
bool RemoveEmptyFolder(const std::string& path, std::string* why);

// What such a folder, and a new file given mode 0644, are: "mode 0755, owned by root".
extern const char kSharedFolderDescription[];
extern const char kNewFileDescription[];

}  // namespace kortab_cli::system
