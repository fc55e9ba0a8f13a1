// The shared library's counterpart of DllMain's release on FreeLibrary: a
// dlclose returns the dictionary's memory, so that a client that loads the
// library for each use and frees it afterwards loses nothing.
//
// At the exit of the process nothing is released: other threads may still be
// reading the dictionary then, and the system takes the memory back anyway.
// ELF destructors run at both; the platform tells them apart.
#include "dictionary/loader.h"
#include "platform/platform.h"

namespace {

__attribute__((destructor)) void ReleaseOnUnload() {
  if (!kortab::platform::ProcessEnding()) kortab::ReleaseDictionary();
}

}  // namespace
