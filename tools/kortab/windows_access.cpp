// Windows' access check, replayed over a DACL for the tokens that matter to
// the dictionary file: whoever could replace what a client reads, and an
// ordinary user who reads it (windows_access.h).
#include "kortab/windows_access.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <sddl.h>

#include <algorithm>
#include <cwchar>

namespace kortab_cli::windows_access {

const wchar_t kSharedFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const wchar_t kSharedFileSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";

void LocalMemoryFree::operator()(void* memory) const { LocalFree(memory); }

Descriptor DescriptorFromSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return Descriptor(descriptor);
}

namespace {

// The callback (conditional) entries, which older headers may not name.
constexpr BYTE kAllowedCallbackAce = 9;
constexpr BYTE kDeniedCallbackAce = 10;

// A SID of a fixed size, made from its well-known type.
class WellKnownSid {
 public:
  explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = sizeof buffer_;
    made_ = CreateWellKnownSid(type, nullptr, buffer_, &size) != 0;
  }
  PSID get() const { return made_ ? const_cast<BYTE*>(buffer_) : nullptr; }

 private:
  BYTE buffer_[SECURITY_MAX_SID_SIZE] = {};
  bool made_ = false;
};

std::string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "";
  std::string narrow;
  // A SID's string form is ASCII.
  for (const wchar_t* c = text; *c != L'\0'; ++c) narrow += static_cast<char>(*c);
  LocalFree(text);
  return narrow;
}

bool IsSid(PSID sid, const char* text) { return SidText(sid) == text; }

constexpr char kInstallerService[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr char kOwnerRights[] = "S-1-3-4";

// Administrators and SYSTEM, and the installer service that owns the
// system's own folders.
bool IsAdministrator(PSID sid) {
  return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsSid(sid, kInstallerService);
}

// CREATOR OWNER and CREATOR GROUP are no one's: on an entry that applies,
// they match no token. OWNER RIGHTS is the owner's, judged as the owner.
bool StandsForNoOneElse(PSID sid) {
  return IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorGroupSid) ||
         IsSid(sid, kOwnerRights);
}

DWORD MappedToFileRights(DWORD mask) {
  if (mask & GENERIC_READ) mask |= FILE_GENERIC_READ;
  if (mask & GENERIC_WRITE) mask |= FILE_GENERIC_WRITE;
  if (mask & GENERIC_EXECUTE) mask |= FILE_GENERIC_EXECUTE;
  if (mask & GENERIC_ALL) mask |= FILE_ALL_ACCESS;
  return mask & ~static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// One entry that applies to the object itself.
struct Entry {
  bool allows;
  bool conditional;
  DWORD mask;  // in file rights
  PSID sid;
};

// The DACL's entries that apply to the object itself, in order. A DACL that is
// absent, or null, grants everyone everything: `open` says so.
bool ReadEntries(const void* descriptor, std::vector<Entry>* entries, bool* open, PSID* owner) {
  auto* sd = const_cast<void*>(descriptor);
  if (sd == nullptr || !IsValidSecurityDescriptor(sd)) return false;
  BOOL defaulted = FALSE;
  *owner = nullptr;
  if (!GetSecurityDescriptorOwner(sd, owner, &defaulted)) return false;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)) return false;
  *open = !present || dacl == nullptr;
  if (*open) return true;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    const BYTE type = header->AceType;
    // Object entries belong to directory objects and never apply to a file.
    if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE && type != kAllowedCallbackAce &&
        type != kDeniedCallbackAce) {
      continue;
    }
    // The four share the layout of an allowed entry: header, mask, SID.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    entries->push_back(Entry{type == ACCESS_ALLOWED_ACE_TYPE || type == kAllowedCallbackAce,
                             type == kAllowedCallbackAce || type == kDeniedCallbackAce,
                             MappedToFileRights(allowed->Mask), &allowed->SidStart});
  }
  return true;
}

// Which way an entry whose condition cannot be told is taken: the way that
// grants more when looking for writers, less when looking for readers.
enum class Leaning { kTowardsGranting, kTowardsDenying };

bool Holds(const std::vector<PSID>& token, PSID sid) {
  return std::any_of(token.begin(), token.end(), [sid](PSID held) { return held != nullptr && EqualSid(held, sid); });
}

// The rights that a token holding `token` gets: the first entry that names a
// right, for a SID the token holds, grants or denies it.
DWORD Granted(const std::vector<Entry>& entries, bool open, const std::vector<PSID>& token, Leaning leaning) {
  if (open) return FILE_ALL_ACCESS;
  DWORD decided = 0, granted = 0;
  for (const Entry& entry : entries) {
    if (!Holds(token, entry.sid)) continue;
    if (entry.conditional && entry.allows != (leaning == Leaning::kTowardsGranting)) continue;
    const DWORD fresh = entry.mask & ~decided;
    if (entry.allows) granted |= fresh;
    decided |= fresh;
  }
  return granted;
}

void AddOnce(std::vector<std::string>* list, const std::string& text) {
  if (!text.empty() && std::find(list->begin(), list->end(), text) == list->end()) list->push_back(text);
}

// Every SID besides `owner` and the administrators that gets one of `rights`,
// judged with a token of that SID and Everyone.
void AddWriters(const std::vector<Entry>& entries, bool open, PSID owner, DWORD rights,
                std::vector<std::string>* writers) {
  const WellKnownSid everyone(WinWorldSid);
  if (open) {
    AddOnce(writers, SidText(everyone.get()));
    return;
  }
  for (const Entry& entry : entries) {
    if (!entry.allows || IsAdministrator(entry.sid) || StandsForNoOneElse(entry.sid) ||
        (owner != nullptr && EqualSid(owner, entry.sid))) {
      continue;
    }
    if (Granted(entries, open, {entry.sid, everyone.get()}, Leaning::kTowardsGranting) & rights) {
      AddOnce(writers, SidText(entry.sid));
    }
  }
}

DWORD RightsThatChange(system::PathRole role) {
  constexpr DWORD kReplaceFolder = DELETE | WRITE_DAC | WRITE_OWNER;
  switch (role) {
    case system::PathRole::kFolderAbove: return kReplaceFolder;
    case system::PathRole::kFileFolder: return kReplaceFolder | FILE_ADD_FILE | FILE_DELETE_CHILD;
    case system::PathRole::kFile: break;
  }
  return FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;
}

}  // namespace

Verdict Judge(const void* descriptor, const void* parent, system::PathRole role) {
  Verdict verdict;
  std::vector<Entry> entries;
  bool open = false;
  PSID owner = nullptr;
  if (!ReadEntries(descriptor, &entries, &open, &owner)) return verdict;
  verdict.valid = true;
  if (owner != nullptr) {
    verdict.owner = SidText(owner);
    verdict.owner_is_administrator = IsAdministrator(owner);
  }
  AddWriters(entries, open, owner, RightsThatChange(role), &verdict.writers);

  // Whoever may delete children of the parent may delete or rename this folder.
  std::vector<Entry> parent_entries;
  bool parent_open = false;
  PSID parent_owner = nullptr;
  if (role != system::PathRole::kFile && parent != nullptr &&
      ReadEntries(parent, &parent_entries, &parent_open, &parent_owner)) {
    AddWriters(parent_entries, parent_open, parent_owner, FILE_DELETE_CHILD, &verdict.writers);
  }

  const WellKnownSid everyone(WinWorldSid), authenticated(WinAuthenticatedUserSid), users(WinBuiltinUsersSid);
  verdict.users_can_read = (Granted(entries, open, {everyone.get(), authenticated.get(), users.get()},
                                    Leaning::kTowardsDenying) &
                            FILE_READ_DATA) != 0;
  return verdict;
}

}  // namespace kortab_cli::windows_access
