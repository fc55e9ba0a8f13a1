// The whole load from arbitrary file bytes, in memory: the bytes become the
// dictionary file of the fake platform, whose streams read them from memory
// behind the platform interface, and go through the real file source, loader
// and verification by a first query; then a round of queries on whatever was
// loaded (load_checks.h). The fake also scripts a fault of the input's
// choosing (load_checks.h says how byte 0 steers the run), and shows what a
// load leaves behind: no stream open, and nothing allocated once the store is
// emptied. fuzz_load_file runs the same inputs through real files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dictionary/loader.h"
#include "dictionary/store.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/library_state.h"

#include "load_checks.h"

using namespace kortab;
using namespace load_checks;

namespace {

const Snapshot& BuiltIn() {
  static const Snapshot snapshot = [] {
    test_support::StartFresh();
    Snapshot answers = BuiltInAnswers();
    test_support::StartFresh();
    return answers;
  }();
  return snapshot;
}

// Nothing of a load outlives the store: every area is released with it.
void CheckReleased() {
  CHECK(fake::OpenStreamCount() == 0);
  ResetStore(&g_store);
  CHECK(fake::OutstandingAllocations() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Snapshot& built_in = BuiltIn();
  if (size == 0) return 0;
  const FuzzInput input = ReadInput(data, size);

  test_support::StartFresh();
  fake::InstallDictionaryFile(input.file);
  switch (input.fault) {
    case 1: fake::FailAllocation(input.k); break;
    case 2: fake::FailByteReadAt(64 * static_cast<std::size_t>(input.k)); break;
    case 3: fake::FailBlockRead(input.k); break;
    default: break;
  }

  uint16_t status = 0, table_count = 0xFFFF;
  Output version, checksum;
  uint16_t result = FirstQuery(&status, &version, &checksum, &table_count);
  if (result == TAB_ERR_MEMORY) {
    // Nothing kept, nothing written, and the next query loads again.
    CHECK(input.fault == 1);
    CHECK(!test_support::IsLoaded());
    CHECK(fake::OpenStreamCount() == 0);
    CHECK(fake::OutstandingAllocations() == 0);
    CHECK(status == 0xFFFF && version.Untouched() && checksum.Untouched());
    result = FirstQuery(&status, &version, &checksum, &table_count);
  }
  CHECK(fake::OpenStreamCount() == 0);
  // A byte that cannot be read never lets the file through.
  if (input.fault == 2 && 64 * static_cast<std::size_t>(input.k) < input.file.size()) CHECK(status != TAB_OK);

  // For replaying one input: what it loaded.
  static const bool trace = std::getenv("KORTAB_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "status %u, %u tables\n", status, table_count);

  CheckLoad(result, status, version, checksum, table_count, built_in);
  CheckReleased();
  test_support::StartFresh();
  return 0;
}
