// What a load of the dictionary does to Shell32.dll, which the folder service
// lives in: the DLL's searches of one load (the first reading's and the
// verification's) share one load of it, and the load frees it again, whether
// the file is found, missing or refused. A client that holds Shell32 itself
// still holds it afterwards. The system's loader tells every load and unload
// of a module to a callback registered with ntdll, which counts Shell32's.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "kortab.h"
#include "support/shared_library.h"

namespace {

// ntdll's module notifications, as the system declares them.
struct NtUnicodeString {
  USHORT length;
  USHORT maximum_length;
  PWSTR buffer;
};
struct ModuleNotification {
  ULONG flags;
  const NtUnicodeString* full_name;
  const NtUnicodeString* base_name;
  void* base;
  ULONG size;
};
constexpr ULONG kModuleLoaded = 1;
constexpr ULONG kModuleUnloaded = 2;
using NotificationFunction = void(NTAPI*)(ULONG reason, const ModuleNotification* data, void* context);
using RegisterFunction = LONG(NTAPI*)(ULONG flags, NotificationFunction function, void* context, void** cookie);
using UnregisterFunction = LONG(NTAPI*)(void* cookie);

struct ShellCounts {
  int loads = 0;
  int unloads = 0;
};
ShellCounts g_counts;

bool IsShell32(const NtUnicodeString* name) {
  const std::wstring wanted = L"shell32.dll";
  if (name == nullptr || name->length / sizeof(wchar_t) != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (towlower(name->buffer[i]) != wanted[i]) return false;
  }
  return true;
}

void NTAPI CountShell32(ULONG reason, const ModuleNotification* data, void*) {
  if (!IsShell32(data->base_name)) return;
  if (reason == kModuleLoaded) ++g_counts.loads;
  if (reason == kModuleUnloaded) ++g_counts.unloads;
}

bool Shell32Loaded() { return GetModuleHandleW(L"shell32.dll") != nullptr; }

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of the test's own that WINDIR names, the library's last resort
// while the common application-data folder has no coffre folder.
class ShellLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto register_function =
        reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
    ASSERT_NE(register_function, nullptr);
    ASSERT_EQ(register_function(0, CountShell32, nullptr, &cookie_), 0);
  }
  static void TearDownTestSuite() {
    auto unregister_function = reinterpret_cast<UnregisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrUnregisterDllNotification")));
    if (unregister_function != nullptr && cookie_ != nullptr) unregister_function(cookie_);
  }

  void SetUp() override {
    ASSERT_FALSE(Shell32Loaded()) << "nothing in this program may hold Shell32.dll, or the counts prove nothing";
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    folder_ = std::string(temp) + "kortab-shell-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    file_ = folder_ + "\\DICO-FR.KOR";
    // The library's C runtime is this program's msvcrt, whose environment _putenv changes.
    ASSERT_EQ(_putenv(("WINDIR=" + folder_).c_str()), 0);
  }
  void TearDown() override {
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  void PutFile(const std::string& bytes) {
    std::ofstream(file_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Loads the DLL, makes its first query, frees it: the source status, with
  // Shell32's loads and unloads counted over the cycle.
  uint16_t Cycle(ShellCounts* counts) {
    g_counts = ShellCounts{};
    void* library = test_support::OpenLibrary();
    EXPECT_NE(library, nullptr) << test_support::LoadError();
    if (library == nullptr) return 0xFFFF;
    auto version_tables =
        reinterpret_cast<decltype(&KORTAB_VersionTables)>(test_support::ByName(library, "KORTAB_VersionTables"));
    uint16_t status = 0xFFFF, tables = 0;
    char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
    EXPECT_EQ(version_tables(&status, version, checksum, &tables), TAB_OK);
    EXPECT_TRUE(test_support::CloseLibrary(library));
    *counts = g_counts;
    return status;
  }

  static void* cookie_;
  std::string folder_;
  std::string file_;
};

void* ShellLibrary::cookie_ = nullptr;

TEST_F(ShellLibrary, EachLoadTakesShell32OnceAndFreesItWhateverItFinds) {
  const std::string dictionary = ReadWhole(KORTAB_DICTIONARY_SOURCE);
  ASSERT_FALSE(dictionary.empty());
  std::string refused = dictionary;
  const std::size_t digest = refused.find("SHA-1 : ");
  ASSERT_NE(digest, std::string::npos);
  refused[digest + 8] = refused[digest + 8] == '0' ? '1' : '0';

  const struct {
    const char* name;
    const std::string* file;  // none: the file is missing
    uint16_t status;
  } cases[] = {
      {"found", &dictionary, TAB_OK},
      {"missing", nullptr, TAB_ERR_FILE_OPEN},
      {"refused", &refused, TAB_ERR_CHECKSUM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(file_.c_str());
    if (c.file != nullptr) PutFile(*c.file);
    ShellCounts counts;
    EXPECT_EQ(Cycle(&counts), c.status);
    EXPECT_EQ(counts.loads, 1);
    EXPECT_EQ(counts.unloads, 1);
    EXPECT_FALSE(Shell32Loaded()) << "nothing of the load outlives it";
  }
}

TEST_F(ShellLibrary, AClientThatHoldsShell32StillHoldsItAfterALoad) {
  PutFile(ReadWhole(KORTAB_DICTIONARY_SOURCE));
  HMODULE shell = LoadLibraryExA("shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(shell, nullptr);
  ShellCounts counts;
  EXPECT_EQ(Cycle(&counts), TAB_OK);
  EXPECT_EQ(counts.loads, 0);
  EXPECT_EQ(counts.unloads, 0);
  EXPECT_TRUE(Shell32Loaded());
  // The client's own reference is the last one: the library took back all it added.
  g_counts = ShellCounts{};
  ASSERT_TRUE(FreeLibrary(shell));
  EXPECT_EQ(g_counts.unloads, 1);
  EXPECT_FALSE(Shell32Loaded());
}

}  // namespace
