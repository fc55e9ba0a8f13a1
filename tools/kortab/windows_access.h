// Who can change what a Windows client reads, judged from security
// descriptors alone, as Windows' own access check would decide, and the
// descriptor that install gives what it creates. Windows only; the rest of
// the client asks through system.h (AccessOf, CreateSharedFolder).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kortab/system.h"

namespace kortab_cli::windows_access {

// What Windows says of one security descriptor.
struct Verdict {
  bool valid = false;                   // the descriptor holds an owner and a DACL that can be read
  std::string owner;                    // its owner's SID ("S-1-5-32-544"); empty when it has none
  bool owner_is_administrator = false;  // Administrators, SYSTEM or the installer service
  // The SIDs, besides the owner and the administrators, that may change what a
  // client reads through this object, in the order their entries come.
  std::vector<std::string> writers;
  // Whether an ordinary user (a token of Everyone, Authenticated Users and
  // Users) is granted FILE_READ_DATA.
  bool users_can_read = false;
};

// Judges `descriptor` as the object at `role` on the way to the dictionary
// file; `parent` is its folder's descriptor, or null for a root (or a file,
// whose folder is judged as kFileFolder on its own). A writer is:
//  - of any folder: whoever may delete, rename or re-own it or change its
//    DACL (DELETE, WRITE_DAC, WRITE_OWNER on it, FILE_DELETE_CHILD on its
//    parent); adding a file or a subfolder replaces nothing that exists;
//  - of the file's own folder, also whoever may add or remove a file there
//    (FILE_ADD_FILE, FILE_DELETE_CHILD);
//  - of the file, whoever may write, append, delete, re-own it or change its DACL.
// Generic rights are mapped to file rights first. Inherit-only entries are
// skipped, and the first entry that names a right decides it, allowed or
// denied, as in Windows. A deny entry counts against a writer only when it
// names that SID or Everyone, which every token holds: a group that the
// writer's members may not all belong to could leave some of them the right.
// A conditional entry counts as granting, and never as denying, a writer;
// for reading, the other way round.
Verdict Judge(const void* descriptor, const void* parent, system::PathRole role);

// A security descriptor in memory that LocalFree releases.
struct LocalMemoryFree {
  void operator()(void* memory) const;
};
using Descriptor = std::unique_ptr<void, LocalMemoryFree>;

// The descriptor of `sddl` (a security descriptor's string form); null when
// it does not parse.
Descriptor DescriptorFromSddl(const wchar_t* sddl);

// What install gives the folders it creates and the file it creates: SYSTEM
// and Administrators full control, Users read and execute, and a protected
// DACL, so that nothing is inherited from the folder above (a stock
// ProgramData lets every user add files to its subfolders, and own them).
// The folder's entries are inherited by what it holds.
extern const wchar_t kSharedFolderSddl[];
extern const wchar_t kSharedFileSddl[];

}  // namespace kortab_cli::windows_access
