// For programs that run the library on the real platform rather than the fake
// (the benchmarks, fuzz_load_file): a fresh first query, and folders for the
// library's last resort, the folder that WINDIR names. They are used only
// while /var/lib/velmora/qem/coffre, where the library looks first on Linux,
// does not exist.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "dictionary/loader.h"
#include "kortab.h"

namespace kortab::test_support {

// Back to before the first query: the next one loads again.
inline void Unload() {
  ResetStore(&g_store);
  g_load_state.store(kNotLoaded);
  g_source_status.store(TAB_OK);
}

// Where the library looks first on Linux; a program of this kind refuses to
// run while it exists, since the library would read that file instead.
inline bool CoffreFolderExists() { return std::filesystem::exists("/var/lib/velmora/qem/coffre"); }

// Two folders under the temporary folder `name`, made this process's own by
// its number so that two programs at once never share or remove each other's:
// `with_file`, holding DICO-FR.KOR (`file`) with `bytes`, and `empty`.
struct WindowsFolders {
  std::filesystem::path root;
  std::filesystem::path with_file;
  std::filesystem::path file;
  std::filesystem::path empty;
};

inline WindowsFolders MakeWindowsFolders(const std::string& name, const std::string& bytes) {
  WindowsFolders made;
  made.root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  made.with_file = made.root / "with-file";
  made.file = made.with_file / "DICO-FR.KOR";
  made.empty = made.root / "empty";
  std::filesystem::create_directories(made.with_file);
  std::filesystem::create_directories(made.empty);
  std::FILE* file = std::fopen(made.file.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return made;
}

// The folder that the library's last resort names.
inline void UseWindowsFolder(const std::filesystem::path& folder) { setenv("WINDIR", folder.c_str(), 1); }

}  // namespace kortab::test_support
