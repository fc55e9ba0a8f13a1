// The Windows figures, run under Wine (or on Windows) by hand, never as a
// test: the DLL's first query from a verified file, beside the floor of the
// same work, fopen, fread and fclose of the file and the library's own SHA-1
// compression over its bytes (no fast SHA-1 library is at hand there).
//
// A first query happens once per loaded DLL, so each round loads kortab.dll
// afresh, queries and frees it; rounds that load and free it without a query
// say what the loading itself costs, and the difference is the query's. The
// file is the built-in text written out unchanged, in a temporary folder
// that WINDIR names: the library's last resort, used while the coffre folder
// of the common application-data folder does not exist.
//
//   kortab_bench_windows [ROUNDS]     (default 200; medians are printed)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/builtin_dictionary.h"
#include "integrity/sha1_transform.h"
#include "kortab.h"

namespace {

using VersionTables = uint16_t(KORTAB_CALL*)(uint16_t*, char*, char*, uint16_t*);

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return static_cast<double>(value.QuadPart);
  }();
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return static_cast<double>(value.QuadPart) / frequency;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One round: load the DLL, make its first query if asked, free it. The
// seconds it took, or a negative value when the query did not load the file.
double Round(bool query) {
  double start = Now();
  HMODULE dll = LoadLibraryA("kortab.dll");
  if (dll == nullptr) return -1;
  bool ok = true;
  if (query) {
    auto version_tables = reinterpret_cast<VersionTables>(
        reinterpret_cast<void*>(GetProcAddress(dll, "KORTAB_VersionTables")));
    uint16_t status = 0xFFFF, tables = 0;
    char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
    ok = version_tables != nullptr && version_tables(&status, version, checksum, &tables) == TAB_OK &&
         status == TAB_OK;
  }
  FreeLibrary(dll);
  double seconds = Now() - start;
  return ok ? seconds : -1;
}

// The SHA-1 of `size` bytes with the library's compression function and the
// textbook padding.
void Sha1OfBytes(const unsigned char* bytes, std::size_t size, uint32_t state[5]) {
  const uint32_t initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::memcpy(state, initial, sizeof initial);
  auto words_of = [](const unsigned char* block, uint32_t words[16]) {
    for (int k = 0; k < 16; ++k) {
      words[k] = uint32_t{block[4 * k]} << 24 | uint32_t{block[4 * k + 1]} << 16 |
                 uint32_t{block[4 * k + 2]} << 8 | block[4 * k + 3];
    }
  };
  uint32_t words[16];
  std::size_t whole = size - size % 64;
  for (std::size_t at = 0; at < whole; at += 64) {
    words_of(bytes + at, words);
    kortab::Sha1Compress(state, words);
  }
  unsigned char tail[128] = {};
  std::size_t rest = size - whole;
  std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  std::size_t tail_size = rest < 56 ? 64 : 128;
  const uint64_t bits = uint64_t{size} * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  for (std::size_t at = 0; at < tail_size; at += 64) {
    words_of(tail + at, words);
    kortab::Sha1Compress(state, words);
  }
}

// What the folder search pays at each opening of the file, the loader's and
// the verification's: the shell library loaded for its folder service, and freed.
double ShellRound() {
  double start = Now();
  HMODULE shell = LoadLibraryExA("Shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shell != nullptr) FreeLibrary(shell);
  return Now() - start;
}

double FloorRound(const std::string& path, std::vector<unsigned char>* bytes) {
  double start = Now();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::size_t size = std::fread(bytes->data(), 1, bytes->size(), file);
  std::fclose(file);
  uint32_t state[5];
  Sha1OfBytes(bytes->data(), size, state);
  double seconds = Now() - start;
  volatile uint32_t keep = state[0];
  (void)keep;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  char temp[MAX_PATH];
  if (GetTempPathA(sizeof temp, temp) == 0) return 2;
  const std::string folder = std::string(temp) + "kortab-bench-" + std::to_string(GetCurrentProcessId());
  const std::string path = folder + "\\DICO-FR.KOR";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 2;
  std::fwrite(kortab::kBuiltInDictionary, 1, kortab::kBuiltInDictionaryLength, file);
  std::fclose(file);
  // The DLL's runtime is this program's msvcrt, whose environment _putenv changes.
  _putenv(("WINDIR=" + folder).c_str());

  std::vector<double> with_query, without_query, shell, floor;
  std::vector<unsigned char> bytes(kortab::kBuiltInDictionaryLength + 1);
  for (int r = 0; r < rounds; ++r) {
    with_query.push_back(Round(true));
    without_query.push_back(Round(false));
    floor.push_back(FloorRound(path, &bytes));
    shell.push_back(ShellRound());
  }
  DeleteFileA(path.c_str());
  RemoveDirectoryA(folder.c_str());
  for (double seconds : with_query) {
    if (seconds < 0) {
      std::fprintf(stderr, "kortab_bench_windows: kortab.dll did not load the verified file (is a "
                           "coffre folder present in the common application-data folder?)\n");
      return 1;
    }
  }

  const double loaded = Median(with_query) * 1e6;
  const double bare = Median(without_query) * 1e6;
  const double query = loaded - bare;
  const double base = Median(floor) * 1e6;
#if KORTAB_SHA_EXTENSIONS
  const char* form = kortab::Sha1ShaExtensionsAvailable() ? "SHA extensions" : "portable";
#else
  const char* form = "portable";
#endif
  std::printf("medians of %d rounds, in microseconds (SHA-1: the %s form)\n", rounds, form);
  std::printf("%-58s %9.1f\n", "load kortab.dll, first query from a verified file, free", loaded);
  std::printf("%-58s %9.1f\n", "load kortab.dll and free it, no query", bare);
  std::printf("%-58s %9.1f\n", "the first query", query);
  std::printf("%-58s %9.1f\n", "  of which, twice: load and free Shell32.dll", Median(shell) * 1e6);
  std::printf("%-58s %9.1f\n", "floor: fopen, fread, fclose and the library's SHA-1", base);
  std::printf("%-58s %8.2fx\n", "first query / floor", query / base);
  return 0;
}
