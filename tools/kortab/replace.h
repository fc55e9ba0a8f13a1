// Replacing a file safely: the new bytes in a temporary file beside it, which
// takes over the old file's permissions and attributes and then its place in
// one rename, and what interrupted replacements leave behind. One
// implementation per system, replace_posix.cpp or replace_windows.cpp, of
// which the build takes one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kortab_cli::system {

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

// The folders, root side first, that an install created for the file it
// writes: an interruption (SIGINT, SIGTERM, SIGHUP) removes those that are
// still empty, deepest first, so that an empty coffre folder is never left
// to end the library's search. An empty list forgets them. On Windows the
// console's Ctrl+C is not caught: the command's own failure paths remove them.
void RemoveFoldersIfInterrupted(const std::vector<std::string>& folders);

// What the two systems' replacements share.
namespace detail {

// The temporary file's name beside the target: a fixed suffix and, when that
// name is taken (by a file, a link or anything else), a number. Taken names are
// never opened, so nothing planted there is written through.
inline constexpr char kTemporarySuffix[] = ".kortab-new";
inline constexpr int kTemporaryAttempts = 100;
inline std::string TemporaryName(const std::string& target, int attempt) {
  std::string name = target + kTemporarySuffix;
  if (attempt > 0) name += std::to_string(attempt);
  return name;
}

// Ends a replacement with `outcome`, telling why in `*message`.
inline ReplaceOutcome EndWithMessage(std::string* message, ReplaceOutcome outcome, std::string text) {
  *message = std::move(text);
  return outcome;
}

}  // namespace detail

}  // namespace kortab_cli::system
