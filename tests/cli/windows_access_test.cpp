// Who may change what a Windows client reads, from security descriptors
// written as SDDL: the stock folders of a Windows machine, the grants that
// would let a user plant or replace the dictionary, deny entries as Windows
// orders them, and the descriptor that install gives what it creates.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "kortab/windows_access.h"

namespace {

using kortab_cli::system::PathRole;
using kortab_cli::windows_access::Descriptor;
using kortab_cli::windows_access::DescriptorFromSddl;
using kortab_cli::windows_access::Judge;
using kortab_cli::windows_access::Verdict;
using Sids = std::vector<std::string>;

constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kAuthenticatedUsers[] = "S-1-5-11";
constexpr char kEveryone[] = "S-1-1-0";
constexpr char kSomeUser[] = "S-1-5-21-1-2-3-1001";

// icacls' letters in masks: RX 0x1200a9; M 0x1301bf; WD,AD,WEA,WA 0x116; AD 0x4;
// DC (delete child) 0x40; F is FA.
// C:\ as installed: owned by the installer service; Authenticated Users may
// add subfolders, and get Modify on what they create (inherit-only).
constexpr wchar_t kStockDrive[] =
    L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
    L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;0x4;;;AU)";
// C:\ProgramData as installed: every user may add files and subfolders.
constexpr wchar_t kStockProgramData[] =
    L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)";
// A folder that only administrators change.
constexpr wchar_t kClosedFolder[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

Descriptor Parse(const wchar_t* sddl) {
  Descriptor descriptor = DescriptorFromSddl(sddl);
  EXPECT_NE(descriptor, nullptr) << "SDDL does not parse";
  return descriptor;
}

Verdict JudgeSddl(const wchar_t* sddl, const wchar_t* parent, PathRole role) {
  const Descriptor object = Parse(sddl);
  const Descriptor above = parent != nullptr ? Parse(parent) : nullptr;
  return Judge(object.get(), above.get(), role);
}

struct Case {
  const char* name;
  const wchar_t* sddl;
  const wchar_t* parent;  // null: none
  PathRole role;
  Sids writers;
};

const Case kCases[] = {
    {"stock drive root", kStockDrive, nullptr, PathRole::kFolderAbove, {}},
    {"stock ProgramData above the coffre", kStockProgramData, kStockDrive, PathRole::kFolderAbove, {}},
    {"Users add files to the coffre", L"O:BAD:P(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)", kClosedFolder,
     PathRole::kFileFolder, {kUsers}},
    {"stock ProgramData as the coffre itself", kStockProgramData, kStockDrive, PathRole::kFileFolder, {kUsers}},
    {"Users Modify above", L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)", kClosedFolder, PathRole::kFolderAbove, {kUsers}},
    {"Users Modify on the coffre", L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)", kClosedFolder, PathRole::kFileFolder,
     {kUsers}},
    {"Users Modify on the drive root", L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)", nullptr, PathRole::kFolderAbove,
     {kUsers}},
    // Rights are decided by the first entry that names them.
    {"deny delete before Modify, above", L"O:BAD:(D;;SD;;;BU)(A;;0x1301bf;;;BU)", kClosedFolder,
     PathRole::kFolderAbove, {}},
    {"deny delete before Modify, coffre (still adds files)", L"O:BAD:(D;;SD;;;BU)(A;;0x1301bf;;;BU)", kClosedFolder,
     PathRole::kFileFolder, {kUsers}},
    {"deny delete after Modify", L"O:BAD:(A;;0x1301bf;;;BU)(D;;SD;;;BU)", kClosedFolder, PathRole::kFolderAbove,
     {kUsers}},
    {"deny Everyone before Users' allow", L"O:BAD:(D;;SDWDWO;;;WD)(A;;FA;;;BU)", kClosedFolder,
     PathRole::kFolderAbove, {}},
    // A user in Users need not be in this group, so the deny does not bind every member.
    {"deny another group before Users' allow", L"O:BAD:(D;;SD;;;S-1-5-32-551)(A;;0x1301bf;;;BU)", kClosedFolder,
     PathRole::kFolderAbove, {kUsers}},
    {"a deny of one right leaves the others", L"O:BAD:(D;;SD;;;BU)(A;;SDWD;;;BU)", kClosedFolder,
     PathRole::kFolderAbove, {kUsers}},
    {"inherit-only Full control", L"O:BAD:(A;OICIIO;FA;;;BU)", kClosedFolder, PathRole::kFileFolder, {}},
    {"generic all", L"O:BAD:(A;;GA;;;BU)", kClosedFolder, PathRole::kFolderAbove, {kUsers}},
    {"generic write above adds only", L"O:BAD:(A;;GW;;;AU)", kClosedFolder, PathRole::kFolderAbove, {}},
    {"generic write on the coffre", L"O:BAD:(A;;GW;;;AU)", kClosedFolder, PathRole::kFileFolder,
     {kAuthenticatedUsers}},
    {"re-own or change the DACL", L"O:BAD:(A;;WO;;;BU)(A;;WD;;;S-1-5-21-1-2-3-1001)", kClosedFolder,
     PathRole::kFolderAbove, {kUsers, kSomeUser}},
    {"delete child on the parent", kClosedFolder, L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;BU)", PathRole::kFolderAbove,
     {kUsers}},
    {"delete child on the coffre", L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;AU)", kClosedFolder, PathRole::kFileFolder,
     {kAuthenticatedUsers}},
    // The owner is judged as the owner; CREATOR OWNER matches no one on an entry that applies.
    {"the owner's own entry", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FA;;;CO)", kClosedFolder,
     PathRole::kFolderAbove, {}},
    {"the file read by Users", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)", nullptr, PathRole::kFile, {}},
    {"the file appended to", L"O:BAD:(A;;FA;;;BA)(A;;0x4;;;BU)", nullptr, PathRole::kFile, {kUsers}},
    {"the file written", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;WD)", nullptr, PathRole::kFile, {kEveryone}},
    {"the file deleted", L"O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", nullptr, PathRole::kFile, {kUsers}},
    {"the file re-owned", L"O:BAD:(A;;FA;;;BA)(A;;WO;;;BU)", nullptr, PathRole::kFile, {kUsers}},
    {"the file's attributes and extended attributes", L"O:BAD:(A;;FA;;;BA)(A;;0x1201b9;;;BU)", nullptr,
     PathRole::kFile, {}},
};

TEST(WindowsAccess, WritersAreWhoeverCanReplaceWhatAClientReads) {
  for (const Case& c : kCases) {
    const Verdict verdict = JudgeSddl(c.sddl, c.parent, c.role);
    EXPECT_TRUE(verdict.valid) << c.name;
    EXPECT_EQ(verdict.writers, c.writers) << c.name;
  }
}

TEST(WindowsAccess, TheOwnerIsToldAndAdministratorsAreKnown) {
  const Verdict drive = JudgeSddl(kStockDrive, nullptr, PathRole::kFolderAbove);
  EXPECT_EQ(drive.owner, "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
  EXPECT_TRUE(drive.owner_is_administrator);
  EXPECT_TRUE(JudgeSddl(kStockProgramData, nullptr, PathRole::kFolderAbove).owner_is_administrator);
  const Verdict someone = JudgeSddl(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", nullptr, PathRole::kFolderAbove);
  EXPECT_EQ(someone.owner, kSomeUser);
  EXPECT_FALSE(someone.owner_is_administrator);
  EXPECT_TRUE(someone.writers.empty());
}

TEST(WindowsAccess, AnOrdinaryUserReadsWhatWindowsGrantsThem) {
  struct Reading {
    const wchar_t* sddl;
    bool readable;
  } cases[] = {
      {L"O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;BU)", true},
      {L"O:BAD:(A;;FA;;;BA)(A;;GR;;;AU)", true},
      {L"O:BAD:(A;;FA;;;BA)(A;;FR;;;WD)", true},
      {L"O:BAD:(A;;FA;;;BA)", false},
      {L"O:BAD:(A;IO;FR;;;BU)", false},
      // Every ordinary user holds Authenticated Users: its deny comes first.
      {L"O:BAD:(D;;FR;;;AU)(A;;FR;;;BU)", false},
      {L"O:BAD:(A;;FR;;;BU)(D;;FR;;;AU)", true},
      {L"O:BAD:", false},
  };
  for (const Reading& c : cases) {
    const Verdict verdict = JudgeSddl(c.sddl, nullptr, PathRole::kFile);
    EXPECT_TRUE(verdict.valid);
    EXPECT_EQ(verdict.users_can_read, c.readable) << std::string(c.sddl, c.sddl + wcslen(c.sddl));
  }
}

// A null DACL grants everyone everything. Built by hand: Wine reads
// "D:NO_ACCESS_CONTROL" as an empty DACL.
TEST(WindowsAccess, ANullDaclLetsEveryoneWrite) {
  SECURITY_DESCRIPTOR open;
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  const Verdict file = Judge(&open, nullptr, PathRole::kFile);
  EXPECT_EQ(file.writers, Sids{kEveryone});
  EXPECT_TRUE(file.users_can_read);
  const Descriptor closed = Parse(kClosedFolder);
  EXPECT_EQ(Judge(closed.get(), &open, PathRole::kFolderAbove).writers, Sids{kEveryone});
}

TEST(WindowsAccess, NoDescriptorIsNoVerdict) {
  EXPECT_FALSE(Judge(nullptr, nullptr, PathRole::kFile).valid);
  EXPECT_EQ(DescriptorFromSddl(L"D:(A;;nonsense;;;BU)"), nullptr);
}

// What install gives CreateDirectoryW and the new file, as a value: Wine keeps
// no descriptor that a program sets on a folder.
TEST(WindowsAccess, WhatInstallCreatesIsClosedToUsersAndInheritsNothing) {
  using kortab_cli::windows_access::kSharedFileSddl;
  using kortab_cli::windows_access::kSharedFolderSddl;
  for (PathRole role : {PathRole::kFolderAbove, PathRole::kFileFolder}) {
    const Verdict folder = JudgeSddl(kSharedFolderSddl, kStockProgramData, role);
    EXPECT_TRUE(folder.valid);
    EXPECT_TRUE(folder.writers.empty());
  }
  // Its own folder, as install creates it, is the file's parent.
  const Verdict file = JudgeSddl(kSharedFileSddl, kSharedFolderSddl, PathRole::kFile);
  EXPECT_TRUE(file.writers.empty());
  EXPECT_TRUE(file.users_can_read);

  for (const wchar_t* sddl : {kSharedFolderSddl, kSharedFileSddl}) {
    const Descriptor descriptor = Parse(sddl);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "a DACL that inherits from the folder above";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    EXPECT_EQ(dacl->AceCount, 3u);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      ASSERT_TRUE(GetAce(dacl, i, &ace));
      const auto* header = static_cast<ACE_HEADER*>(ace);
      EXPECT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
      EXPECT_FALSE(header->AceFlags & (INHERITED_ACE | INHERIT_ONLY_ACE));
      // The folder's entries go on to what it holds.
      const BYTE passed_on = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
      EXPECT_EQ(header->AceFlags & passed_on, sddl == kSharedFolderSddl ? passed_on : 0);
    }
  }
}

}  // namespace
