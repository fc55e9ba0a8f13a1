// A scripted platform for tests: folders, files, environment and the folder
// service are set by the test, and every allocation and stream operation can
// be made to fail at a chosen call. Paths are kept exactly as the library
// composes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kortab::fake {

// Where the coffre folder is by default: the folder service answers S_OK with
// kCommonAppData.
inline const std::string kCommonAppData = "C:\\ProgramData";
inline const std::string kCoffreFolder = kCommonAppData + "\\velmora\\qem\\coffre";
inline const std::string kCoffreFile = kCoffreFolder + "\\DICO-FR.KOR";

// Back to the defaults: the service answers S_OK with kCommonAppData, version
// 6.1, no folders, no files, "WINDIR" unset, no failures scripted.
void ResetPlatform();

void SetFolderService(platform::FolderService service, int32_t result = 0,
                      const std::string& folder = "");
void SetVersion(uint32_t version);
void SetEnvironment(const std::string& name, std::optional<std::string> value);
// A folder that a probe "<folder>\*" finds.
void AddFolder(const std::string& folder);
void RemoveFolder(const std::string& folder);
void PutFile(const std::string& path, const std::string& bytes);
void RemoveFile(const std::string& path);
// The coffre folder with `bytes` as its dictionary file.
void InstallDictionaryFile(const std::string& bytes);

// Failures. Counts are 1-based, from the call of the setter; 0 turns them off.
void FailAllocation(int nth);
void FailOpen(int nth);
void FailByteReadAt(std::size_t offset);   // in every stream opened from now
void FailBlockRead(int nth);
void FailClose(int nth);
void FailRewind(int nth);
// At the nth open from now, `path` holds `bytes` (or no file) from that open
// on: the file changed on disk between two readings. A file put whole, as a
// rename puts it, with an identity of its own. Scripted changes add up.
void ChangeFileAtOpen(int nth, const std::string& path, std::optional<std::string> bytes);
// The same, written in place within one tick of the clock: the file keeps its
// identity, with the new size.
void RewriteFileAtOpen(int nth, const std::string& path, const std::string& bytes);
// At the nth question from now of what file a stream is on, that file's
// modification time moves on first: it was written while it was read.
// Scripted touches add up.
void TouchFileAtIdentity(int nth);

// What happened.
int AllocationCount();          // allocations asked for since the reset
int OutstandingAllocations();   // taken and not yet released
int OpenStreamCount();          // streams open now
int OpenCount();                // opens asked for
int BlockReadCount();           // block reads asked for
int CloseCount();               // closes asked for
int RewindCount();              // rewinds asked for
std::size_t AllocatedBytes();   // bytes of every allocation granted since the reset
std::vector<std::string> OpenedPaths();
std::vector<std::string> ProbedPatterns();
// The folder service's library, kept as the Windows platform keeps Shell32:
// loaded by a query unless a hold has it loaded, freed by the last user.
int FolderLibraryLoads();
int FolderLibraryFrees();
int OpenFolderServiceHolds();   // holds not yet released, queries included

}  // namespace kortab::fake
