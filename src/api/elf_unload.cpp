// The shared library's counterpart of DllMain's release on FreeLibrary: a
// dlclose returns the dictionary's memory, so that a client that loads the
// library for each use and frees it afterwards loses nothing.
//
// At the exit of the process nothing is released: other threads may still be
// reading the dictionary then, and the system takes the memory back anyway.
// ELF destructors run at both; the platform tells them apart, with a watch
// that starts as soon as the library is loaded, before any query.
//
// Nor is anything released while a load is under way, whatever the watch
// says: the thread that holds the load lock may be writing to the store.
#include "dictionary/loader.h"
#include "platform/platform.h"

namespace {

__attribute__((constructor)) void WatchFromLoad() {
  kortab::platform::WatchForProcessEnd("KORTAB_VersionTables");
}

__attribute__((destructor)) void ReleaseOnUnload() {
  if (kortab::platform::ProcessEnding()) return;
  if (!kortab::platform::TryLockLoad()) return;
  kortab::ReleaseDictionary();
  kortab::platform::UnlockLoad();
}

}  // namespace
