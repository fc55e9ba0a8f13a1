// A client that loads the library for each use and frees it afterwards, as
// plug-in hosts and programs that call LoadLibrary on demand do: load, first
// query, unload, hundreds of times over, from the dictionary file and from
// the built-in dictionary. Each unload must return what its load took, so the
// process's memory after a warm-up stays where it was, within less than one
// store. Under AddressSanitizer the memory figures say nothing (freed memory
// waits in its quarantine); there the leak check at exit is the test, since a
// store left behind by an unload is reachable from nowhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kortab.h"
#include "support/shared_library.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KORTAB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORTAB_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using test_support::ByName;
using test_support::CloseLibrary;
using test_support::OpenLibrary;

constexpr int kWarmUpCycles = 50;
constexpr int kCycles = 500;
// A built-in store takes a 30,720-byte pool block, its rows and its index,
// about 62 KB of heap in all; a file's store is the same size. Less than one
// store over 500 cycles is less than 64 bytes a cycle.
constexpr std::size_t kOneStore = 32 * 1024;

#ifdef _WIN32
// The process's committed private memory: every heap and every other private
// allocation, whoever made it.
std::size_t ProcessMemory() {
  std::size_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
  }
  return total;
}

// The DLL's C runtime is this program's msvcrt, whose environment _putenv changes.
void SetWindowsFolder(const std::filesystem::path& folder) {
  ASSERT_EQ(_putenv(("WINDIR=" + folder.string()).c_str()), 0);
}
#else
// The process's resident set.
std::size_t ProcessMemory() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void SetWindowsFolder(const std::filesystem::path& folder) {
  ASSERT_EQ(setenv("WINDIR", folder.c_str(), 1), 0);
}
#endif

// One cycle: load the library, make its first query, free it. The source
// status of that query, or a text that says what went wrong.
std::string Cycle(uint16_t* status) {
  void* library = OpenLibrary();
  if (library == nullptr) return "the library does not load";
  auto version_tables = reinterpret_cast<decltype(&KORTAB_VersionTables)>(ByName(library, "KORTAB_VersionTables"));
  std::string failure;
  uint16_t tables = 0;
  char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
  if (version_tables == nullptr) {
    failure = "no KORTAB_VersionTables";
  } else if (version_tables(status, version, checksum, &tables) != TAB_OK || tables == 0) {
    failure = "the first query failed";
  }
  if (!CloseLibrary(library) && failure.empty()) failure = "the library does not unload";
  return failure;
}

struct Source {
  const char* name;
  bool with_file;
  uint16_t status;  // the first query's source status
};

class UnloadCycles : public testing::TestWithParam<Source> {
 protected:
  static void SetUpTestSuite() {
    root_ = std::filesystem::temp_directory_path() / ("kortab-unload-" + std::to_string(
#ifdef _WIN32
                                                          GetCurrentProcessId()
#else
                                                          getpid()
#endif
                                                              ));
    std::filesystem::create_directories(root_ / "with-file");
    std::filesystem::create_directories(root_ / "empty");
    std::ifstream in(KORTAB_DICTIONARY_SOURCE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(root_ / "with-file" / "DICO-FR.KOR", std::ios::binary) << bytes;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  static std::filesystem::path root_;
};

std::filesystem::path UnloadCycles::root_;

TEST_P(UnloadCycles, LeaveNothingBehind) {
  const Source& source = GetParam();
  SetWindowsFolder(root_ / (source.with_file ? "with-file" : "empty"));

  // The measure itself takes memory the first time (a stream and its buffer).
  ProcessMemory();
  for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
    uint16_t status = 0xFFFF;
    const std::string failure = Cycle(&status);
    ASSERT_EQ(failure, "") << "cycle " << cycle;
    ASSERT_EQ(status, source.status) << "cycle " << cycle;
  }
  const std::size_t before = ProcessMemory();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    uint16_t status = 0xFFFF;
    const std::string failure = Cycle(&status);
    ASSERT_EQ(failure, "") << "cycle " << kWarmUpCycles + cycle;
    ASSERT_EQ(status, source.status) << "cycle " << kWarmUpCycles + cycle;
  }
  const std::size_t after = ProcessMemory();
#ifndef KORTAB_ADDRESS_SANITIZER
  ASSERT_GT(before, 0u) << "the process's memory cannot be read";
  EXPECT_LT(after, before + kOneStore) << kCycles << " cycles took " << (after - before) / 1024
                                       << " KiB more than the warm-up left";
#else
  (void)before;
  (void)after;
#endif
}

INSTANTIATE_TEST_SUITE_P(FromEachSource, UnloadCycles,
                         testing::Values(Source{"File", true, TAB_OK}, Source{"BuiltIn", false, TAB_ERR_FILE_OPEN}),
                         [](const testing::TestParamInfo<Source>& param) { return std::string(param.param.name); });

}  // namespace
