/*
 * Keeps files, folders, environment, memory counts and scripted faults in one global state, so
 * that the library's platform calls run against an in-memory system. The functions in kortab::fake
 * fill that state, script faults and read the counters; those in kortab::platform answer the
 * library from it. Counted platform calls first raise their counter and then compare it with the
 * scripted call number, so scripts refer to calls still to come. One mutex guards the state,
 * except for the offset of the failing byte, which is atomic, and the fields of a stream, which
 * byte reads touch without locking. Resetting the platform clears both scripts and counters.
 */
#include "fakes/fake_platform.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace kortab::platform {

// An open file with its own copy of the bytes, taken at opening. A later rewrite, replacement or
// removal in the state does not reach what the stream reads; only IdentifyStream looks at the file
// as it is now.
struct Stream {
  std::string bytes;
  FileIdentity identity;  // the file's when the stream was opened
  std::string path;
  std::size_t position = 0;
  bool at_end = false;
  bool error = false;
};

}  // namespace kortab::platform

namespace kortab::fake {

namespace {

// The member defaults are the state after a reset, since ResetPlatform assigns a fresh State. A
// new field needs a default here, or it carries no defined meaning at the start of a test.
struct State {
  platform::FolderService service = platform::FolderService::kAnswered;
  int32_t service_result = 0;
  std::string service_folder = kCommonAppData;
  uint32_t version = 0x1DB10106;  // 6.1
  std::map<std::string, std::string> environment;
  std::set<std::string> folders;
  std::map<std::string, std::string> files;
  // Each file put whole is a new file, with an index of its own; a rewrite in
  // place keeps it, its size and its times.
  std::map<std::string, platform::FileIdentity> identities;
  // Only grows between resets, so a file put again under the same name, even with the same bytes,
  // gets a different index.
  uint64_t next_index = 1;

  // The fail_ fields hold absolute call numbers, with 0 for no failure. Counters rise before the
  // comparison, so the first call is number 1 and 0 can never match; a number matches once,
  // because the counter then moves past it.
  int fail_allocation = 0;
  int fail_open = 0;
  int fail_block_read = 0;
  int fail_close = 0;
  int fail_rewind = 0;
  // Absolute numbers of identity queries. They stay in the list after use, which is harmless
  // because the query counter does not return to them before a reset.
  std::vector<int> touches_at_identity;
  int identity_queries = 0;
  // One scripted change, applied when the opening numbered at_open begins. Absent bytes mean
  // removal; an empty string means a file of no bytes.
  struct Change {
    int at_open;
    std::string path;
    std::optional<std::string> bytes;
    bool in_place;
  };
  std::vector<Change> changes;

  int allocations = 0;
  int outstanding = 0;
  // A running total of successful allocations. Releases lower outstanding but not this.
  std::size_t allocated_bytes = 0;
  int open_streams = 0;
  int opens = 0;
  int block_reads = 0;
  int closes = 0;
  int rewinds = 0;
  std::vector<std::string> opened_paths;
  std::vector<std::string> probed_patterns;

  // The folder service's library, as the Windows platform keeps it.
  int folder_service_users = 0;  // open holds and running queries
  bool folder_library_loaded = false;
  int folder_library_loads = 0;
  int folder_library_frees = 0;
};

std::mutex g_mutex;
State g_state;
// Separate from g_mutex because it stays held after LockLoad returns. With one shared mutex, a
// platform call that locks the state during a load would deadlock, as std::mutex is not recursive.
std::mutex g_load_lock;
// Apart from the state and without the mutex: byte reads are the loader's
// hottest call, and a stream is only ever read by the thread that opened it.
constexpr std::size_t kNoByteFailure = static_cast<std::size_t>(-1);
std::atomic<std::size_t> g_fail_byte_at{kNoByteFailure};

// Whether this call, the `count`-th, is the one scripted to fail.
bool Hits(int* scripted, int count) { return *scripted != 0 && count == *scripted; }

}  // namespace

// Close streams and release areas before this: the counters go back to 0, so a stream closed or an
// area released afterwards would take its count below zero.
void ResetPlatform() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = State{};
  g_fail_byte_at.store(kNoByteFailure);
}

void SetFolderService(platform::FolderService service, int32_t result, const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.service = service;
  g_state.service_result = result;
  g_state.service_folder = folder;
}

void SetVersion(uint32_t version) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.version = version;
}

// Without a value the variable is unset and reads as null, which differs from a variable set to an
// empty string.
void SetEnvironment(const std::string& name, std::optional<std::string> value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (value) {
    g_state.environment[name] = *value;
  } else {
    g_state.environment.erase(name);
  }
}

void AddFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.folders.insert(folder);
}

void RemoveFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.folders.erase(folder);
}

namespace {

// Under the mutex.
void Put(const std::string& path, const std::string& bytes) {
  // Both maps change together: OpenStream finds the file in one and takes its identity from the
  // other.
  g_state.files[path] = bytes;
  g_state.identities[path] = platform::FileIdentity{1, g_state.next_index++, bytes.size(), 1, 1};
}

// Streams already open keep their bytes, and IdentifyStream then falls back to the identity they
// took at opening.
void Remove(const std::string& path) {
  g_state.files.erase(path);
  g_state.identities.erase(path);
}

}  // namespace

void PutFile(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Put(path, bytes);
}

void RemoveFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Remove(path);
}

// Takes no lock itself, because both calls lock the mutex and it cannot be locked twice by one
// thread.
void InstallDictionaryFile(const std::string& bytes) {
  AddFolder(kCoffreFolder);
  PutFile(kCoffreFile, bytes);
}

// Counts from the calls already made: after 3 allocations, a value of 2 stores 5, and the second
// allocation from now fails. Passing 0 cancels a pending failure. The other setters that take nth
// for a failure work alike.
void FailAllocation(int nth) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.fail_allocation = nth == 0 ? 0 : g_state.allocations + nth;
}

void FailOpen(int nth) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.fail_open = nth == 0 ? 0 : g_state.opens + nth;
}

// Unlike the call counts, this is a position in the file. It applies to each stream read by bytes,
// repeatedly, until changed or reset; ReadStreamBlock ignores it.
void FailByteReadAt(std::size_t offset) { g_fail_byte_at.store(offset); }

void FailBlockRead(int nth) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.fail_block_read = nth == 0 ? 0 : g_state.block_reads + nth;
}

void FailClose(int nth) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.fail_close = nth == 0 ? 0 : g_state.closes + nth;
}

void FailRewind(int nth) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.fail_rewind = nth == 0 ? 0 : g_state.rewinds + nth;
}

int RewindCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.rewinds;
}

// The opening is counted over all paths, failed openings included. Changes accumulate, and several
// for the same opening run in the order they were scripted.
void ChangeFileAtOpen(int nth, const std::string& path, std::optional<std::string> bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.changes.push_back({g_state.opens + nth, path, std::move(bytes), false});
}

void TouchFileAtIdentity(int nth) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.touches_at_identity.push_back(g_state.identity_queries + nth);
}

// Index and times stay as they were, so a rewrite of the same length leaves the identity equal and
// only the bytes differ.
void RewriteFileAtOpen(int nth, const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.changes.push_back({g_state.opens + nth, path, bytes, true});
}

int AllocationCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.allocations;
}

int OutstandingAllocations() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.outstanding;
}

int OpenStreamCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.open_streams;
}

int OpenCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.opens;
}

int BlockReadCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.block_reads;
}

int CloseCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.closes;
}

std::size_t AllocatedBytes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.allocated_bytes;
}

std::vector<std::string> OpenedPaths() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.opened_paths;
}

int FolderLibraryLoads() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.folder_library_loads;
}

int FolderLibraryFrees() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.folder_library_frees;
}

int OpenFolderServiceHolds() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.folder_service_users;
}

std::vector<std::string> ProbedPatterns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.probed_patterns;
}

}  // namespace kortab::fake

namespace kortab::platform {

using fake::g_mutex;
using fake::g_state;

namespace {

// One user of the folder service's library fewer; the last one frees it.
void StopUsingFolderLibrary() {
  // A hold that saw no query reaches zero with nothing loaded, and then no free is counted.
  if (--g_state.folder_service_users == 0 && g_state.folder_library_loaded) {
    g_state.folder_library_loaded = false;
    ++g_state.folder_library_frees;
  }
}

}  // namespace

// Only registers a user; the first query does the loading. Two queries inside one hold give one
// load and one free, while two without a hold give two of each.
void HoldFolderService() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.folder_service_users;
}

void ReleaseFolderService() {
  std::lock_guard<std::mutex> lock(g_mutex);
  StopUsingFolderLibrary();
}

FolderService QueryCommonAppDataFolder(char* folder, int32_t* result) {
  std::lock_guard<std::mutex> lock(g_mutex);
  folder[0] = '\0';
  // The library is loaded for the query, unless a hold has it loaded already,
  // and freed again unless a hold keeps it.
  ++g_state.folder_service_users;
  if (!g_state.folder_library_loaded) {
    g_state.folder_library_loaded = true;
    ++g_state.folder_library_loads;
  }
  // Comes before the check of the scripted answer, so a query that goes unanswered still counts
  // its load and free. In that case the folder is left empty and the result is not written.
  StopUsingFolderLibrary();
  if (g_state.service != FolderService::kAnswered) return g_state.service;
  // Cuts a long folder to leave room for the terminator, so the caller's buffer must hold kMaxPath
  // bytes.
  std::size_t length = std::min(g_state.service_folder.size(), kMaxPath - 1);
  std::memcpy(folder, g_state.service_folder.data(), length);
  folder[length] = '\0';
  *result = g_state.service_result;
  return FolderService::kAnswered;
}

uint32_t QueryVersion() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.version;
}

bool ProbeFolder(const char* pattern) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string text = pattern;
  // Recorded before the pattern is checked, so refused patterns are listed too. A pattern such as
  // C:\Data\* looks up C:\Data, by exact and case-sensitive match.
  g_state.probed_patterns.push_back(text);
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\\*") != 0) return false;
  return g_state.folders.count(text.substr(0, text.size() - 2)) != 0;
}

// The pointer leads into the state, so it lasts only until that variable is changed or erased or
// the platform is reset.
const char* ReadEnvironment(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto found = g_state.environment.find(name);
  return found == g_state.environment.end() ? nullptr : found->second.c_str();
}

bool IsAbsoluteFolder(const char* text) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  // Tests run left to right and stop at the first mismatch, so a short text is not read past its
  // terminator. C:\x and \\server\x pass; C:x and \x do not.
  bool drive = ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
               text[1] == ':' && separator(text[2]);
  return drive || (separator(text[0]) && separator(text[1]));
}

Stream* OpenStream(const char* path, const char* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.opens;
  g_state.opened_paths.push_back(path);
  if (std::strcmp(mode, "rb") != 0) return nullptr;
  // Changes come before the scripted failure and the lookup, so this very opening sees the new
  // file, and a change takes place even if the opening then fails.
  for (const fake::State::Change& change : g_state.changes) {
    if (change.at_open != g_state.opens) continue;
    if (!change.bytes) {
      fake::Remove(change.path);
    } else if (change.in_place && g_state.files.count(change.path) != 0) {
      // Reached only if the file exists; an in-place rewrite of an absent path goes to Put and
      // makes a new file.
      g_state.files[change.path] = *change.bytes;
      g_state.identities[change.path].size = change.bytes->size();
    } else {
      fake::Put(change.path, *change.bytes);
    }
  }
  if (fake::Hits(&g_state.fail_open, g_state.opens)) return nullptr;
  auto found = g_state.files.find(path);
  if (found == g_state.files.end()) return nullptr;
  ++g_state.open_streams;
  // The caller owns the stream and must hand it to CloseStream, which deletes it.
  return new Stream{found->second, g_state.identities[path], path};
}

Stream* OpenNamedStream(const char* utf8_path, const char* mode, bool* not_regular) {
  if (not_regular != nullptr) *not_regular = false;  // every file of the fake is a regular one
  return OpenStream(utf8_path, mode);
}

int ReadStreamByte(Stream* stream) {
  // Checked before the end, so a failing offset equal to the file's size gives an error and not an
  // end. The position stays put, so the next read fails again.
  if (stream->position == fake::g_fail_byte_at.load(std::memory_order_relaxed)) {
    stream->error = true;
    return -1;
  }
  if (stream->position >= stream->bytes.size()) {
    stream->at_end = true;
    return -1;
  }
  return static_cast<unsigned char>(stream->bytes[stream->position++]);
}

// As ReadStreamByte would, one byte at a time, but in one copy: the read
// stops after `count` bytes, or at the scripted failing byte or the end, the
// failing byte first when both are there.
std::size_t ReadStreamBytes(Stream* stream, void* buffer, std::size_t count) {
  const std::size_t start = stream->position;
  const std::size_t to_end = stream->bytes.size() - std::min(start, stream->bytes.size());
  const std::size_t fail_at = fake::g_fail_byte_at.load(std::memory_order_relaxed);
  // A failing byte already behind the position no longer counts. From position 100 with the
  // failure at 150, a request for 200 bytes of a long file returns 50 and sets the error.
  const std::size_t to_failure = fail_at >= start ? fail_at - start : fake::kNoByteFailure;
  const std::size_t read = std::min({count, to_end, to_failure});
  // A request that ends exactly at the last byte sets no flag: 8192 bytes asked of an 8192-byte
  // file come back full, and only the next read finds the end.
  if (read < count) {
    if (read == to_failure) {
      stream->error = true;
    } else {
      stream->at_end = true;
    }
  }
  std::memcpy(buffer, stream->bytes.data() + start, read);
  stream->position = start + read;
  return read;
}

bool StreamAtEnd(Stream* stream) { return stream->at_end; }

std::size_t ReadStreamBlock(Stream* stream, void* buffer, std::size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.block_reads;
  // Fails by call number, not by offset, and leaves the position where it was.
  if (fake::Hits(&g_state.fail_block_read, g_state.block_reads)) {
    stream->error = true;
    return 0;
  }
  std::size_t available = stream->bytes.size() - std::min(stream->position, stream->bytes.size());
  std::size_t taken = std::min(count, available);
  std::memcpy(buffer, stream->bytes.data() + stream->position, taken);
  stream->position += taken;
  if (taken < count) stream->at_end = true;
  return taken;
}

bool StreamHasError(Stream* stream) { return stream->error; }

bool RewindStream(Stream* stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.rewinds;
  // A failed rewind is still counted and leaves the position and both flags unchanged.
  if (fake::Hits(&g_state.fail_rewind, g_state.rewinds)) return false;
  stream->position = 0;
  stream->at_end = false;
  stream->error = false;
  return true;
}

// As fstat on the stream's descriptor: the file it opened, as it is now,
// even once another file has taken its name.
bool IdentifyStream(Stream* stream, FileIdentity* identity) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.identity_queries;
  auto now = g_state.identities.find(stream->path);
  // The index decides, not the name: a file put anew under the same path has another index, and
  // the stream then reports what it had at opening.
  const bool same_file = now != g_state.identities.end() && now->second.index == stream->identity.index;
  const std::vector<int>& touches = g_state.touches_at_identity;
  // The time moves before the identity is copied out, so this query already returns the new value
  // and later ones keep it. If the name now belongs to another file, the scripted touch has no
  // effect.
  if (same_file && std::find(touches.begin(), touches.end(), g_state.identity_queries) != touches.end()) {
    ++now->second.modified;
  }
  *identity = same_file ? now->second : stream->identity;
  return true;
}

int CloseStream(Stream* stream) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.closes;
  --g_state.open_streams;
  // The stream is gone even when the close reports failure, so the caller must not use or close it
  // again.
  delete stream;
  return fake::Hits(&g_state.fail_close, g_state.closes) ? -1 : 0;
}

void* AllocateMemory(std::size_t size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_state.allocations;
  // A scripted failure counts as an allocation but adds nothing to the outstanding areas or the
  // byte total.
  if (fake::Hits(&g_state.fail_allocation, g_state.allocations)) return nullptr;
  void* area = std::malloc(size);
  if (area != nullptr) {
    ++g_state.outstanding;
    g_state.allocated_bytes += size;
  }
  return area;
}

void ReleaseMemory(void* area) {
  if (area == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  --g_state.outstanding;
  std::free(area);
}

// The tests ask the processor themselves, as the library does where the
// system keeps no record.
ProcessorAnswer KnownShaExtensions() { return ProcessorAnswer::kUnknown; }

bool SseRegistersUsable() { return true; }

// Must be paired with UnlockLoad on the same thread and not nested, as the lock is a plain
// std::mutex.
void LockLoad() { fake::g_load_lock.lock(); }

void UnlockLoad() { fake::g_load_lock.unlock(); }

}  // namespace kortab::platform
