// What a load takes from the heap, counted through the fake platform, and the
// size of the Windows DLL, each against its target. Exit status 1 when a
// target is missed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dictionary/loader.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/library_state.h"

using namespace kortab;

namespace {

constexpr std::size_t kHeapTarget = 64 * 1024;
constexpr std::uintmax_t kDllTarget = 256 * 1024;

bool Report(const char* what, std::uintmax_t value, std::uintmax_t target, const char* detail) {
  bool ok = value < target;
  std::printf("%-34s %8ju bytes  target < %ju%s  %s\n", what, value, target, ok ? "" : "  MISSED", detail);
  return ok;
}

// The first query from the built-in text: its allocations are the store's.
bool BuiltInLoad() {
  test_support::StartFresh();
  if (EnsureLoaded() != TAB_OK) return false;
  char detail[96];
  std::snprintf(detail, sizeof detail, "(%d allocations, %zu blocks; the directory is static, %zu bytes)",
                fake::AllocationCount(), static_cast<std::size_t>(g_store.block_count), sizeof g_store);
  bool ok = Report("heap of a built-in load", fake::AllocatedBytes(), kHeapTarget, detail);
  test_support::StartFresh();
  return ok;
}

// The DLL of a Windows build, when there is one to measure.
bool DllSize() {
  std::string candidates[] = {std::getenv("KORTAB_DLL") ? std::getenv("KORTAB_DLL") : "",
                              KORTAB_SOURCE_DIR "/build/windows/kortab.dll",
                              KORTAB_SOURCE_DIR "/build-mingw/kortab.dll"};
  for (const std::string& path : candidates) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) continue;
    return Report("kortab.dll", std::filesystem::file_size(path), kDllTarget, path.c_str());
  }
  std::printf("%-34s skipped: no Windows build (set KORTAB_DLL)\n", "kortab.dll");
  return true;
}

}  // namespace

int main() {
  bool ok = BuiltInLoad();
  ok = DllSize() && ok;
  return ok ? 0 : 1;
}
