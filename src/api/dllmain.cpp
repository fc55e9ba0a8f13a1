// Loading the library does no work of its own: everything waits for the
// first table query.
//
// A FreeLibrary (reserved argument null) returns the dictionary's memory, so
// that a client that loads the library for each use and frees it afterwards
// loses nothing. The release only calls the system heap's own functions
// (platform/win32): it waits for nothing, loads nothing, starts no thread and
// takes no lock; the load lock is not taken either, since a thread still
// inside an export while the library is freed is the client's fault.
//
// At the end of the process (reserved argument not null) nothing runs: the
// other threads are gone, perhaps in the middle of a heap call, and the
// system takes the whole address space back anyway.
#include "dictionary/loader.h"

namespace {
constexpr unsigned long kProcessDetach = 0;  // DLL_PROCESS_DETACH
}  // namespace

extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long reason, void* reserved) {
  if (reason == kProcessDetach && reserved == nullptr) kortab::ReleaseDictionary();
  return 1;  // TRUE
}
