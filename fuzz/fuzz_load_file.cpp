// The whole load from arbitrary file bytes, through real files: each input is
// written as DICO-FR.KOR in a folder of its own that WINDIR names, and the
// library reads it with the platform it ships (C runtime streams, the real
// file search) by a first query; then the round of queries of load_checks.h.
// Byte 0 steers the run as for fuzz_load, but no fault can be scripted here;
// what a load must leave behind is checked as the system shows it: as many
// file descriptors open as before.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dictionary/loader.h"
#include "dictionary/store.h"
#include "kortab.h"
#include "support/real_platform.h"

#include "load_checks.h"

using namespace kortab;
using namespace load_checks;

namespace {

using test_support::Unload;
using test_support::UseWindowsFolder;

const test_support::WindowsFolders& TheFolders() {
  static const test_support::WindowsFolders folders = [] {
    if (test_support::CoffreFolderExists()) {
      std::fprintf(stderr, "fuzz_load_file: /var/lib/velmora/qem/coffre exists, so the library would "
                           "read its file instead of the fuzzer's; move it away first\n");
      std::abort();
    }
    test_support::WindowsFolders made =
        test_support::MakeWindowsFolders("kortab-fuzz-" + std::to_string(getpid()), "");
    // Kept apart from the folders, which are destroyed before exit handlers run.
    static const std::filesystem::path* const kRoot = new std::filesystem::path(made.root);
    std::atexit([] { std::filesystem::remove_all(*kRoot); });
    return made;
  }();
  return folders;
}

const Snapshot& BuiltIn() {
  static const Snapshot snapshot = [] {
    UseWindowsFolder(TheFolders().empty);
    Unload();
    Snapshot answers = BuiltInAnswers();
    Unload();
    UseWindowsFolder(TheFolders().with_file);
    return answers;
  }();
  return snapshot;
}

int OpenDescriptors() {
  DIR* directory = opendir("/proc/self/fd");
  CHECK(directory != nullptr);
  int count = 0;
  while (readdir(directory) != nullptr) ++count;
  closedir(directory);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Snapshot& built_in = BuiltIn();
  if (size == 0) return 0;
  const FuzzInput input = ReadInput(data, size);

  std::FILE* file = std::fopen(TheFolders().file.c_str(), "wb");
  CHECK(file != nullptr);
  CHECK(std::fwrite(input.file.data(), 1, input.file.size(), file) == input.file.size());
  CHECK(std::fclose(file) == 0);

  Unload();
  const int descriptors = OpenDescriptors();
  uint16_t status = 0, table_count = 0xFFFF;
  Output version, checksum;
  uint16_t result = FirstQuery(&status, &version, &checksum, &table_count);
  CHECK(OpenDescriptors() == descriptors);

  CheckLoad(result, status, version, checksum, table_count, built_in);
  Unload();
  return 0;
}
