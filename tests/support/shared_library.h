// The shipped library loaded at run time, as a client program loads it:
// kortab.dll from this program's own folder on Windows, libkortab.so through
// the loader's search path elsewhere. For the tests that link none of its code.
#pragma once

#include <cstring>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace test_support {

#ifdef _WIN32
inline void* OpenLibrary() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return nullptr;
  char* folder_end = std::strrchr(path, '\\');
  if (folder_end == nullptr) return nullptr;
  std::strcpy(folder_end + 1, "kortab.dll");
  return reinterpret_cast<void*>(LoadLibraryA(path));
}

inline std::string LoadError() { return "system error " + std::to_string(GetLastError()); }

inline void* ByName(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

inline bool CloseLibrary(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) != 0; }
#else
inline void* OpenLibrary() { return dlopen("libkortab.so", RTLD_NOW | RTLD_LOCAL); }

inline std::string LoadError() {
  const char* error = dlerror();
  return error != nullptr ? error : "";
}

inline void* ByName(void* library, const char* name) { return dlsym(library, name); }

inline bool CloseLibrary(void* library) { return dlclose(library) == 0; }
#endif

}  // namespace test_support
