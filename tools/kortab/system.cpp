// What the client's view of the operating system says the same way on every
// system; the rest is in system_posix.cpp and system_windows.cpp, one of
// which the build takes.
#include "kortab/system.h"

#include <algorithm>
#include <cstring>

namespace kortab_cli::system {

std::string ErrorText(int error_number) { return std::strerror(error_number); }

// Up through FolderOf, this system's own, until it gives back the folder it
// was given (the root) or the current folder.
std::vector<std::string> FoldersAbove(const std::string& path) {
  std::vector<std::string> folders;
  std::string folder = FolderOf(path);
  while (true) {
    folders.push_back(folder);
    const std::string up = FolderOf(folder);
    if (up == folder || folder == ".") break;
    folder = up;
  }
  std::reverse(folders.begin(), folders.end());
  return folders;
}

}  // namespace kortab_cli::system
