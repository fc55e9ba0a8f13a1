// The library's costs beside the least that the same work could cost, timed
// in one run on the real platform: each benchmark has a baseline, and the
// run ends with their ratios against the targets, the ratio last on each line.
//   cold first query from a verified file of 4 KiB, 16 KiB, 24 KB (the built-in
//   text) and 64 KiB, each
//                                         vs fopen, fread and fclose of that file and
//                                            OpenSSL's SHA-1 of its bytes
//   cold first query from the built-in text vs one pass that splits it into fields
//   the same two first queries in-process (below)
//   a label: last row of G00, a miss, the wildcard row of G102
//                                         vs a linear scan of the same rows in a flat array
//                                            (and, apart, with the table's search by name)
//   the conversion of 32,767 bytes        vs memcpy
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <openssl/sha.h>
#include <unistd.h>

#include "dictionary/builtin_dictionary.h"
#include "dictionary/loader.h"
#include "dictionary/reading.h"
#include "kortab.h"
#include "support/real_platform.h"
#include "support/seal.h"

using namespace kortab;

namespace {

using test_support::Unload;
using test_support::UseWindowsFolder;

// Folders for the library's last resort, WINDIR: one holding the dictionary
// file (the built-in text, which verifies), one empty.
std::string BuiltInString() {
  return std::string(reinterpret_cast<const char*>(kBuiltInDictionary), kBuiltInDictionaryLength);
}

const test_support::WindowsFolders& BenchFolders() {
  static const test_support::WindowsFolders folders = test_support::MakeWindowsFolders("kortab-bench", BuiltInString());
  return folders;
}

// The dictionaries of the cold first queries, by their size in bytes: the
// built-in text cut short or grown, and sealed so that it verifies. Each
// keeps the built-in text's mix of rows (about 33 bytes a line).
constexpr std::size_t kBuiltInSize = 0;  // the built-in text as it is, 23,966 bytes
constexpr std::size_t kFileSizes[] = {4096, 16384, kBuiltInSize, 65536};

// The built-in text's lines in front of its G999 rows, taken while they fit
// in `size` bytes with the Version row and the Checksum row; past the text's
// end, its lines again under tables of other names ("R1G00", ...). Then the
// Version row, and the Checksum row that seals the rest.
std::string SizedDictionary(std::size_t size) {
  const std::string text = BuiltInString();
  if (size == kBuiltInSize) return text;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  const std::string version = lines[lines.size() - 2];
  lines.resize(lines.size() - 2);  // the G999 rows
  const std::size_t checksum_line = test_support::ChecksumLine(test_support::ChecksumLabel("")).size();
  const std::size_t budget = size - version.size() - checksum_line;
  std::string body;
  for (int copy = 0;; ++copy) {
    for (const std::string& line : lines) {
      const std::string row = copy == 0 ? line : "R" + std::to_string(copy) + line;
      if (body.size() + row.size() > budget) return test_support::Seal(body + version);
      body += row;
    }
  }
}

std::string SizeName(std::size_t size) {
  return size == kBuiltInSize ? std::to_string(kBuiltInDictionaryLength) : std::to_string(size);
}

// A folder holding the dictionary of each size, and one empty.
struct SizedFolder {
  std::size_t size;
  test_support::WindowsFolders folders;
};

const std::vector<SizedFolder>& SizedFolders() {
  static const std::vector<SizedFolder> made = [] {
    std::vector<SizedFolder> folders;
    for (std::size_t size : kFileSizes) {
      folders.push_back({size, test_support::MakeWindowsFolders("kortab-bench-" + SizeName(size), SizedDictionary(size))});
    }
    return folders;
  }();
  return made;
}

uint16_t FirstQuery() {
  uint16_t status = 0xFFFF, tables = 0;
  char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
  if (KORTAB_VersionTables(&status, version, checksum, &tables) != TAB_OK) return 0xFFFF;
  return status;
}

// --- Cold first queries ---

// What a client pays for its first query: the shipped library loaded by the
// system's loader, its first query, and the unload, less the same cycle with
// the conversion in place of the query (which touches no dictionary). Each
// cycle starts from a freshly mapped library: nothing of a former load is
// cached in it, the processor's answer about SHA-1 included.

using VersionTablesFunction = decltype(&KORTAB_VersionTables);
using ConversionFunction = decltype(&KORTAB_ISO8859EnEditable);

void* OpenShippedLibrary() { return dlopen(KORTAB_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }

// One cycle with the first query; the source status it gave, 0xFFFF when the
// library or the query failed.
uint16_t ColdCycle() {
  void* library = OpenShippedLibrary();
  if (library == nullptr) return 0xFFFF;
  auto version_tables = reinterpret_cast<VersionTablesFunction>(dlsym(library, "KORTAB_VersionTables"));
  uint16_t status = 0xFFFF, tables = 0;
  char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
  if (version_tables == nullptr || version_tables(&status, version, checksum, &tables) != TAB_OK) status = 0xFFFF;
  dlclose(library);
  return status;
}

// The same cycle with the conversion in place of the query: what loading and
// unloading the library costs. False when the library or the conversion failed.
bool ConversionCycle() {
  void* library = OpenShippedLibrary();
  if (library == nullptr) return false;
  auto conversion = reinterpret_cast<ConversionFunction>(dlsym(library, "KORTAB_ISO8859EnEditable"));
  char converted[4];
  const bool ok = conversion != nullptr && conversion("abc", 3, converted) == TAB_OK;
  benchmark::DoNotOptimize(converted);
  dlclose(library);
  return ok;
}

// --- First queries in-process ---

// The same first queries inside a library that stays loaded, the store
// emptied between them: the processor's answer, the heap and the folders
// stay warm, so these are less than a client pays.

void InProcessFirstQueryFromBuiltInText(benchmark::State& state) {
  UseWindowsFolder(BenchFolders().empty);
  for (auto _ : state) {
    state.PauseTiming();
    Unload();
    state.ResumeTiming();
    if (FirstQuery() != TAB_ERR_FILE_OPEN) state.SkipWithError("not loaded from the built-in text");
  }
}
BENCHMARK(InProcessFirstQueryFromBuiltInText);

// The least a load of the text could do: one pass copying it into one pool
// with its separators turned into NULs, and a flat array of row starts.
void SplitBuiltInText() {
  char* pool = static_cast<char*>(std::malloc(kBuiltInDictionaryLength));
  const char** rows = static_cast<const char**>(std::malloc(1024 * sizeof(const char*)));
  std::size_t row_count = 0, fill = 0;
  const char* row_start = pool;
  for (std::size_t i = 0; i < kBuiltInDictionaryLength; ++i) {
    char c = static_cast<char>(kBuiltInDictionary[i]);
    if (c == '\r') continue;
    if (c == '\t' || c == '\n') c = '\0';
    pool[fill++] = c;
    if (kBuiltInDictionary[i] == '\n') {
      if (row_count < 1024) rows[row_count++] = row_start;
      row_start = pool + fill;
    }
  }
  benchmark::DoNotOptimize(rows);
  benchmark::DoNotOptimize(row_count);
  std::free(rows);
  std::free(pool);
}

void BuiltInText_Baseline(benchmark::State& state) {
  for (auto _ : state) SplitBuiltInText();
}
BENCHMARK(BuiltInText_Baseline);

// The first reading's own work, the line reader and the store, on the
// built-in text: a store built and emptied again, as the baseline takes its
// pool and gives it back.
void LineReaderAndStore(benchmark::State& state) {
  static DictionaryStore store;
  for (auto _ : state) {
    CharSource source = BuiltInCharSource();
    if (BuildStore(&store, &source) != TAB_OK) state.SkipWithError("the built-in text did not build");
    ResetStore(&store);
  }
}
BENCHMARK(LineReaderAndStore);

void InProcessFirstQueryFromFile(benchmark::State& state) {
  UseWindowsFolder(BenchFolders().with_file);
  for (auto _ : state) {
    state.PauseTiming();
    Unload();
    state.ResumeTiming();
    if (FirstQuery() != TAB_OK) state.SkipWithError("the file did not load with status 0");
  }
}
BENCHMARK(InProcessFirstQueryFromFile);

// The practical floor of a verified load: the file's bytes read once with the
// C runtime and digested with a fast SHA-1.
void ReadAndDigestFile(const std::string& path, std::vector<unsigned char>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::size_t size = std::fread(bytes->data(), 1, bytes->size(), file);
  std::fclose(file);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(bytes->data(), size, digest);
  benchmark::DoNotOptimize(digest);
}

void VerifiedFile_Baseline(benchmark::State& state) {
  const std::string path = BenchFolders().file.string();
  std::vector<unsigned char> bytes(kBuiltInDictionaryLength + 1);
  for (auto _ : state) ReadAndDigestFile(path, &bytes);
}
BENCHMARK(VerifiedFile_Baseline);

// --- Lookups, on the loaded built-in tables ---

struct Lookup {
  const char* table;
  const char* code;
  const char* key2;
};

constexpr Lookup kLastRowOfG00{"G00", "zu", ""};
constexpr Lookup kMissInG00{"G00", "xx", ""};
constexpr Lookup kWildcardRowOfG102{"G102", "99", "7"};

void EnsureBuiltInLoaded() {
  if (g_load_state.load() == kLoaded && g_source_status.load() == TAB_ERR_FILE_OPEN) return;
  UseWindowsFolder(BenchFolders().empty);
  Unload();
  FirstQuery();
}

void Label(benchmark::State& state, Lookup lookup, uint16_t expected) {
  EnsureBuiltInLoaded();
  char table[16], code[16], key2[16], key3[16] = "", label[KORTAB_TEXT_SIZE];
  std::strcpy(table, lookup.table);
  std::strcpy(code, lookup.code);
  std::strcpy(key2, lookup.key2);
  uint16_t status = 0, length = 0;
  for (auto _ : state) {
    uint16_t result = KORTAB_LectureLibelle(&status, table, code, key2, key3, &length, label);
    if (result != expected) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(label);
  }
}

// The same rows as plain pointers in one array, scanned with the same match.
struct FlatRow {
  const char* code;
  const char* key2;
  const char* key3;
  const char* label;
};

std::vector<FlatRow> FlatRows(const char* name) {
  std::vector<FlatRow> rows;
  for (uint16_t t = 0; t < g_store.table_count; ++t) {
    const TableEntry& table = g_store.directory[t];
    if (std::strcmp(table.name, name) != 0) continue;
    for (const RowNode* row = table.first_row; row != nullptr; row = row->next) {
      rows.push_back({row->code, row->key2, row->key3, row->label});
    }
    break;
  }
  return rows;
}

bool KeyMatches(const char* stored, const char* asked) {
  return stored[0] == '*' || std::strcmp(stored, asked) == 0;
}

void Label_Baseline(benchmark::State& state, Lookup lookup, uint16_t expected) {
  EnsureBuiltInLoaded();
  const std::vector<FlatRow> rows = FlatRows(lookup.table);
  char label[KORTAB_TEXT_SIZE];
  for (auto _ : state) {
    uint16_t result = TAB_NOT_FOUND;
    uint16_t length = 0;
    label[0] = '\0';
    for (const FlatRow& row : rows) {
      if (std::strcmp(row.code, lookup.code) == 0 && KeyMatches(row.key2, lookup.key2) &&
          KeyMatches(row.key3, "")) {
        std::size_t size = std::strlen(row.label);
        std::memcpy(label, row.label, size + 1);
        length = static_cast<uint16_t>(size);
        result = TAB_OK;
        break;
      }
    }
    if (result != expected) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(label);
    benchmark::DoNotOptimize(length);
  }
}

// The same scan, after finding the table by name as the queries must, with no
// index: the directory up to NOM_TABLE, its codes up to the name, the
// directory again up to the name; all of them as flat arrays too.
void Label_BaselineWithTableSearch(benchmark::State& state, Lookup lookup, uint16_t expected) {
  EnsureBuiltInLoaded();
  std::vector<const char*> directory;
  for (uint16_t t = 0; t < g_store.table_count; ++t) directory.push_back(g_store.directory[t].name);
  std::vector<const char*> listed;
  for (const FlatRow& row : FlatRows("NOM_TABLE")) listed.push_back(row.code);
  std::vector<std::vector<FlatRow>> tables;
  for (const char* name : directory) tables.push_back(FlatRows(name));
  auto find = [](const std::vector<const char*>& names, const char* name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (std::strcmp(names[i], name) == 0) return i;
    }
    return names.size();
  };
  char label[KORTAB_TEXT_SIZE];
  for (auto _ : state) {
    uint16_t result = TAB_ERR_NO_TABLE;
    uint16_t length = 0;
    label[0] = '\0';
    std::size_t table = directory.size();
    if (find(directory, "NOM_TABLE") < directory.size() && find(listed, lookup.table) < listed.size()) {
      table = find(directory, lookup.table);
    }
    if (table < directory.size()) {
      result = TAB_NOT_FOUND;
      for (const FlatRow& row : tables[table]) {
        if (std::strcmp(row.code, lookup.code) == 0 && KeyMatches(row.key2, lookup.key2) &&
            KeyMatches(row.key3, "")) {
          std::size_t size = std::strlen(row.label);
          std::memcpy(label, row.label, size + 1);
          length = static_cast<uint16_t>(size);
          result = TAB_OK;
          break;
        }
      }
    }
    if (result != expected) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(label);
    benchmark::DoNotOptimize(length);
  }
}

BENCHMARK_CAPTURE(Label, LastRowOfG00, kLastRowOfG00, TAB_OK);
BENCHMARK_CAPTURE(Label_Baseline, LastRowOfG00, kLastRowOfG00, TAB_OK);
BENCHMARK_CAPTURE(Label_BaselineWithTableSearch, LastRowOfG00, kLastRowOfG00, TAB_OK);
BENCHMARK_CAPTURE(Label, MissInG00, kMissInG00, TAB_NOT_FOUND);
BENCHMARK_CAPTURE(Label_Baseline, MissInG00, kMissInG00, TAB_NOT_FOUND);
BENCHMARK_CAPTURE(Label_BaselineWithTableSearch, MissInG00, kMissInG00, TAB_NOT_FOUND);
BENCHMARK_CAPTURE(Label, WildcardRowOfG102, kWildcardRowOfG102, TAB_OK);
BENCHMARK_CAPTURE(Label_Baseline, WildcardRowOfG102, kWildcardRowOfG102, TAB_OK);
BENCHMARK_CAPTURE(Label_BaselineWithTableSearch, WildcardRowOfG102, kWildcardRowOfG102, TAB_OK);

// --- Conversion ---

constexpr uint16_t kConversionLength = 32767;

// Where the two buffers of a conversion stand decides much of what a copy
// costs: a destination a small distance past its source modulo 4 KiB makes
// the processor take the stores for loads of the same place (4 KiB
// aliasing), and the C library's copy changes its method with the buffers'
// alignment. The conversion and its baseline both run on this one placement,
// chosen so that none of that weighs: both buffers start on a cache line,
// the source at a page boundary and the destination half a page past one,
// in an area of their own that stays put for the whole run.
struct ConversionBuffers {
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kDestinationOffset = 9 * kPage + kPage / 2;  // past the source's 8 pages
  char* area;
  char* source;
  char* destination;
  ConversionBuffers() {
    area = static_cast<char*>(std::aligned_alloc(kPage, 18 * kPage));
    source = area;
    destination = area + kDestinationOffset;
    for (std::size_t i = 0; i < kConversionLength; ++i) source[i] = static_cast<char>(i * 7);
    std::memset(destination, 0, kConversionLength + 1);
  }
  ~ConversionBuffers() { std::free(area); }
};

void Conversion(benchmark::State& state) {
  ConversionBuffers buffers;
  for (auto _ : state) {
    KORTAB_ISO8859EnEditable(buffers.source, kConversionLength, buffers.destination);
    benchmark::DoNotOptimize(buffers.destination);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kConversionLength);
}
BENCHMARK(Conversion);

void Conversion_Baseline(benchmark::State& state) {
  ConversionBuffers buffers;
  for (auto _ : state) {
    std::memcpy(buffers.destination, buffers.source, kConversionLength);
    buffers.destination[kConversionLength] = '\0';
    benchmark::DoNotOptimize(buffers.destination);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kConversionLength);
}
BENCHMARK(Conversion_Baseline);

// --- Cold first queries, measured ---

// The cycles of a cold first query, from the file of each size and from the
// built-in text, the cycle with the conversion only, and the floors, taken
// in turn in each round, so that all of them see the same machine; the
// medians of the rounds, under the names that the table of ratios uses. Two
// cycles of 70 to 150 us apiece measured in separate runs would leave their
// difference to the drift of a shared machine between the runs.
constexpr int kColdRounds = 2000;

bool MeasureColdFirstQueries(std::map<std::string, double>* seconds) {
  using Clock = std::chrono::steady_clock;
  struct FileMeasure {
    const SizedFolder* folder;
    std::string path;
    std::vector<unsigned char> bytes;
    std::vector<double> cycles, floors;
  };
  std::vector<FileMeasure> files;
  for (const SizedFolder& folder : SizedFolders()) {
    files.push_back({&folder, folder.folders.file.string(),
                     std::vector<unsigned char>(std::filesystem::file_size(folder.folders.file) + 1), {}, {}});
  }
  std::vector<double> from_text, conversion, text_floor;
  auto timed = [](auto&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (int round = 0; round < kColdRounds; ++round) {
    bool ok = true;
    for (FileMeasure& file : files) {
      UseWindowsFolder(file.folder->folders.with_file);
      file.cycles.push_back(timed([&] { ok = ok && ColdCycle() == TAB_OK; }));
      file.floors.push_back(timed([&] { ReadAndDigestFile(file.path, &file.bytes); }));
    }
    UseWindowsFolder(BenchFolders().empty);
    from_text.push_back(timed([&] { ok = ok && ColdCycle() == TAB_ERR_FILE_OPEN; }));
    conversion.push_back(timed([&] { ok = ok && ConversionCycle(); }));
    text_floor.push_back(timed([] { SplitBuiltInText(); }));
    if (!ok) {
      std::fprintf(stderr, "kortab_bench: a cold first query did not load as it should\n");
      return false;
    }
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  for (const FileMeasure& file : files) {
    const std::string size = SizeName(file.folder->size);
    (*seconds)["ColdFirstQueryFromFile/" + size] = median(file.cycles);
    (*seconds)["VerifiedFile_Floor/" + size] = median(file.floors);
  }
  (*seconds)["ColdFirstQueryFromBuiltInText"] = median(from_text);
  (*seconds)["LoadAndUnloadWithConversion"] = median(conversion);
  (*seconds)["BuiltInText_Floor"] = median(text_floor);
  return true;
}

// --- Ratios ---

// Keeps each benchmark's time per iteration, as the console shows it; with
// --benchmark_repetitions, the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !run.error_occurred) {
        seconds_[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

struct Target {
  const char* subject;
  const char* less;      // subtracted from the subject's time; null for none
  const char* baseline;
  double limit;  // 0: reported, no target
};

constexpr const char* kWithoutQuery = "LoadAndUnloadWithConversion";

const Target kTargets[] = {
    {"ColdFirstQueryFromFile/4096", kWithoutQuery, "VerifiedFile_Floor/4096", 0},
    {"ColdFirstQueryFromFile/16384", kWithoutQuery, "VerifiedFile_Floor/16384", 0},
    {"ColdFirstQueryFromFile/23966", kWithoutQuery, "VerifiedFile_Floor/23966", 3.5},
    {"ColdFirstQueryFromFile/65536", kWithoutQuery, "VerifiedFile_Floor/65536", 4},
    {"ColdFirstQueryFromBuiltInText", kWithoutQuery, "BuiltInText_Floor", 3},
    {"InProcessFirstQueryFromFile", nullptr, "VerifiedFile_Baseline", 0},
    {"InProcessFirstQueryFromBuiltInText", nullptr, "BuiltInText_Baseline", 3},
    {"LineReaderAndStore", nullptr, "BuiltInText_Baseline", 1.3},
    {"Label/LastRowOfG00", nullptr, "Label_Baseline/LastRowOfG00", 1.5},
    {"Label/MissInG00", nullptr, "Label_Baseline/MissInG00", 1.5},
    {"Label/WildcardRowOfG102", nullptr, "Label_Baseline/WildcardRowOfG102", 1.5},
    // What the table's search by name adds, which the first three leave out.
    {"Label/LastRowOfG00", nullptr, "Label_BaselineWithTableSearch/LastRowOfG00", 0},
    {"Label/MissInG00", nullptr, "Label_BaselineWithTableSearch/MissInG00", 0},
    {"Label/WildcardRowOfG102", nullptr, "Label_BaselineWithTableSearch/WildcardRowOfG102", 0},
    {"Conversion", nullptr, "Conversion_Baseline", 1.2},
};

// Prints each measure against its baseline, the ratio last, so that runs on
// machines of different speeds are compared by their ratios; false when a
// target is missed.
bool PrintRatios(const std::map<std::string, double>& seconds) {
  bool met = true;
  std::printf("\n%-46s %-44s %9s %9s %7s %8s\n", "benchmark", "baseline", "ns", "base ns", "target", "ratio");
  for (const Target& target : kTargets) {
    auto subject = seconds.find(target.subject);
    auto baseline = seconds.find(target.baseline);
    if (subject == seconds.end() || baseline == seconds.end()) continue;
    double time = subject->second;
    std::string name = target.subject;
    if (target.less != nullptr) {
      auto less = seconds.find(target.less);
      if (less == seconds.end()) continue;
      time -= less->second;
      name += " - load/unload";
    }
    double ratio = time / baseline->second;
    bool ok = target.limit == 0 || ratio <= target.limit;
    met = met && ok;
    char limit[16] = "-";
    if (target.limit != 0) std::snprintf(limit, sizeof limit, "%gx", target.limit);
    std::printf("%-46s %-44s %9.0f %9.0f %7s %7.2fx%s\n", name.c_str(), target.baseline, time * 1e9,
                baseline->second * 1e9, limit, ratio, ok ? "" : "  MISSED");
  }
  return met;
}

// The machine as the figures found it: its cores and how busy others kept them.
void PrintMachine(const char* when) {
  double load[3] = {0, 0, 0};
  const int known = getloadavg(load, 3);
  std::printf("%s: %ld cores online, load average %.2f %.2f %.2f%s\n", when, sysconf(_SC_NPROCESSORS_ONLN),
              load[0], load[1], load[2], known == 3 ? "" : " (unknown)");
}

}  // namespace

int main(int argc, char** argv) {
  if (test_support::CoffreFolderExists()) {
    std::fprintf(stderr, "kortab_bench: /var/lib/velmora/qem/coffre exists, so the library would "
                         "read its file instead of the benchmark's; move it away first\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PrintMachine("at the start");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::map<std::string, double> seconds = reporter.seconds();
  const bool measured = MeasureColdFirstQueries(&seconds);
  std::printf("\ncold first queries and their floors: medians of %d rounds, every measure taken in turn in each\n",
              kColdRounds);
  std::filesystem::remove_all(BenchFolders().root);
  for (const SizedFolder& folder : SizedFolders()) std::filesystem::remove_all(folder.folders.root);
  PrintMachine("at the end");
  return PrintRatios(seconds) && measured ? 0 : 1;
}
