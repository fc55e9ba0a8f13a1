// The Windows figures, run under Wine (or on Windows) by hand, never as a
// test: what a client pays for the DLL's first query from a verified file,
// beside the floor of the same work, fopen, fread and fclose of the file and
// the system's own SHA-1 (BCrypt) of its bytes.
//
// A first query happens once per loaded DLL, so each round loads kortab.dll
// afresh, makes its first query and frees it; the same round with the
// conversion in place of the query (which touches no dictionary) says what
// loading and freeing the DLL costs, and the difference is the cold first
// query. Both are measured twice: with Shell32.dll not loaded in the process,
// so that each load of the dictionary loads it for its searches and frees it
// again, and with the program holding it, as a client with a user interface
// does. The file is the
// built-in text written out unchanged, in a temporary folder that WINDIR
// names: the library's last resort, used while the coffre folder of the
// common application-data folder does not exist.
//
//   kortab_bench_windows [ROUNDS]     (default 200; medians are printed)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/builtin_dictionary.h"
#include "kortab.h"

namespace {

using VersionTables = decltype(&KORTAB_VersionTables);
using Conversion = decltype(&KORTAB_ISO8859EnEditable);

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

// The machine as the figures found it: its processors and, where the host's
// /proc shows through Wine's drive Z:, how busy others kept them.
void PrintMachine(const char* when) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  char load[64] = "unknown";
  if (std::FILE* file = std::fopen("Z:\\proc\\loadavg", "r")) {
    double one = 0, five = 0, fifteen = 0;
    if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3) {
      std::snprintf(load, sizeof load, "%.2f %.2f %.2f", one, five, fifteen);
    }
    std::fclose(file);
  }
  std::printf("%s: %lu processors, load average %s\n", when, static_cast<unsigned long>(system.dwNumberOfProcessors),
              load);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One round: load the DLL, make its first query (or only the conversion),
// free it. The seconds it took, or a negative value when the query did not
// load the file.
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
  } else {
    auto conversion = reinterpret_cast<Conversion>(
        reinterpret_cast<void*>(GetProcAddress(dll, "KORTAB_ISO8859EnEditable")));
    char converted[4];
    ok = conversion != nullptr && conversion("abc", 3, converted) == TAB_OK;
  }
  FreeLibrary(dll);
  double seconds = Now() - start;
  return ok ? seconds : -1;
}

// The floor: the file read once with the C runtime and digested with the
// system's SHA-1, whose provider is opened once beforehand, as any program
// that hashes keeps it.
double FloorRound(const std::string& path, BCRYPT_ALG_HANDLE sha1, std::vector<unsigned char>* bytes) {
  double start = Now();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::size_t size = std::fread(bytes->data(), 1, bytes->size(), file);
  std::fclose(file);
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[20];
  bool ok = BCryptCreateHash(sha1, &hash, nullptr, 0, nullptr, 0, 0) >= 0 &&
            BCryptHashData(hash, bytes->data(), static_cast<ULONG>(size), 0) >= 0 &&
            BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  double seconds = Now() - start;
  volatile unsigned char keep = digest[0];
  (void)keep;
  return ok ? seconds : -1;
}

struct Figures {
  double with_query;
  double with_conversion;
  double query() const { return with_query - with_conversion; }
};

struct Samples {
  std::vector<double> with_query, with_conversion;
  void Take() {
    with_query.push_back(Round(true));
    with_conversion.push_back(Round(false));
  }
  // The medians in microseconds; a negative first query when a round failed.
  Figures Medians() const {
    for (std::size_t r = 0; r < with_query.size(); ++r) {
      if (with_query[r] < 0 || with_conversion[r] < 0) return Figures{-1, 0};
    }
    return Figures{Median(with_query) * 1e6, Median(with_conversion) * 1e6};
  }
};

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

  BCRYPT_ALG_HANDLE sha1 = nullptr;
  if (BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0) < 0) {
    std::fprintf(stderr, "kortab_bench_windows: no SHA-1 provider\n");
    return 2;
  }
  // Every round takes each measure in turn, so that all of them see the same
  // machine: the floor, the two cycles alone, and the two cycles again with
  // Shell32.dll held by the program for the while.
  PrintMachine("at the start");
  std::vector<double> floor;
  Samples alone, held;
  std::vector<unsigned char> bytes(kortab::kBuiltInDictionaryLength + 1);
  for (int r = 0; r < rounds; ++r) {
    floor.push_back(FloorRound(path, sha1, &bytes));
    alone.Take();
    HMODULE shell = LoadLibraryExA("Shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    held.Take();
    if (shell != nullptr) FreeLibrary(shell);
  }
  BCryptCloseAlgorithmProvider(sha1, 0);
  const Figures alone_figures = alone.Medians();
  const Figures with_shell = held.Medians();

  DeleteFileA(path.c_str());
  RemoveDirectoryA(folder.c_str());
  if (alone_figures.with_query < 0 || with_shell.with_query < 0 || *std::min_element(floor.begin(), floor.end()) < 0) {
    std::fprintf(stderr, "kortab_bench_windows: kortab.dll did not load the verified file (is a "
                         "coffre folder present in the common application-data folder?)\n");
    return 1;
  }

  PrintMachine("at the end");
  const double base = Median(floor) * 1e6;
  std::printf("medians of %d rounds, in microseconds\n", rounds);
  std::printf("%-62s %9.1f\n", "floor: fopen, fread, fclose and BCrypt's SHA-1", base);
  const struct {
    const char* name;
    const Figures* figures;
  } kinds[] = {{"Shell32.dll not loaded by the program", &alone_figures}, {"Shell32.dll held by the program", &with_shell}};
  for (const auto& kind : kinds) {
    std::printf("%s\n", kind.name);
    std::printf("  %-60s %9.1f\n", "load kortab.dll, first query from a verified file, free", kind.figures->with_query);
    std::printf("  %-60s %9.1f\n", "load kortab.dll, conversion only, free", kind.figures->with_conversion);
    std::printf("  %-60s %9.1f\n", "cold first query", kind.figures->query());
    std::printf("  %-60s %8.2fx\n", "cold first query / floor", kind.figures->query() / base);
  }
  return 0;
}
