// Loads the dictionary through a query, then renames and deletes the
// dictionary file while the program still runs: Windows allows that only when
// the load left no handle on the file. A control first holds the file open
// with the C runtime, as the library does, to show that such a handle does
// stop the deletion.
//   kortab_no_handle_probe FILE   FILE: the dictionary file the library loads
#include <windows.h>

#include <cstdio>
#include <string>

#include "kortab.h"

namespace {

bool Query(const char* when) {
  uint16_t status = 0;
  uint16_t table_count = 0;
  char version[KORTAB_TEXT_SIZE] = {};
  char checksum[KORTAB_TEXT_SIZE] = {};
  uint16_t result = KORTAB_VersionTables(&status, version, checksum, &table_count);
  std::printf("%s: result %u status %u version %s\n", when, static_cast<unsigned>(result),
              static_cast<unsigned>(status), version);
  return result == TAB_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kortab_no_handle_probe FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string moved = path + ".old";

  std::FILE* held = std::fopen(path.c_str(), "rb");
  if (held == nullptr) {
    std::printf("control: %s cannot be opened\n", path.c_str());
    return 1;
  }
  BOOL deleted_while_held = DeleteFileA(path.c_str());
  std::fclose(held);
  if (deleted_while_held) {
    std::printf("control: the file was deleted while held open; this check proves nothing here\n");
    return 1;
  }

  if (!Query("first query")) return 1;
  if (!MoveFileA(path.c_str(), moved.c_str())) {
    std::printf("rename after the load failed: error %lu\n", GetLastError());
    return 1;
  }
  if (!DeleteFileA(moved.c_str())) {
    std::printf("delete after the load failed: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("deleted after the load\n");
  // The tables stay in memory for the life of the process.
  return Query("after the deletion") ? 0 : 1;
}
