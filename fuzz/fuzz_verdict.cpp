// The maintainer's check against the library: the same bytes, with the same
// platform fault scripted, go once to the loader by a first query and once to
// CheckDictionaryFile, on the fake platform. The check must give the status
// that the load left, a finding that agrees with it, and, on a file that
// loads, the rows the loader stored.
//
// Byte 0 steers the run: bit 0 seals the rest with a Checksum row (bit 1: its
// line ends with LF alone); bits 2 to 4 pick a fault, and byte 1 then gives
// k = byte + 1:
//   1 the kth allocation fails      2 the byte at 64 k fails in every stream
//   3 the kth block read fails      4 open 1 + (k - 1) % 3 fails
//   5 close 1 + (k - 1) % 2 fails   6 at the second open the file keeps its first 64 (k - 1) bytes
//   7 at the second open the file is gone
// Both readings see the file at the coffre path, so every fault is scripted
// for the check exactly as for the loader.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "maintenance/check.h"
#include "dictionary/loader.h"
#include "dictionary/store.h"
#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/library_state.h"
#include "support/seal.h"

#include "fuzz_check.h"

using namespace kortab;

namespace {

struct VerdictInput {
  std::string file;
  int fault = 0;
  int k = 1;
};

VerdictInput ReadVerdictInput(const uint8_t* data, std::size_t size) {
  VerdictInput input;
  const uint8_t control = data[0];
  input.fault = (control >> 2) & 7;
  const std::size_t skip = input.fault != 0 && size > 1 ? 2 : 1;
  input.k = skip == 2 ? data[1] + 1 : 1;
  input.file.assign(reinterpret_cast<const char*>(data) + skip, size - skip);
  if (control & 1) input.file = test_support::Seal(input.file, (control & 2) ? "\n" : "\r\n");
  return input;
}

// Arranges the input's fault; `allocations_before` allocations come first
// that the loader does not make.
void Script(const VerdictInput& input, int allocations_before) {
  switch (input.fault) {
    case 1: fake::FailAllocation(input.k + allocations_before); break;
    case 2: fake::FailByteReadAt(64 * static_cast<std::size_t>(input.k)); break;
    case 3: fake::FailBlockRead(input.k); break;
    case 4: fake::FailOpen(1 + (input.k - 1) % 3); break;
    case 5: fake::FailClose(1 + (input.k - 1) % 2); break;
    case 6: {
      const std::size_t kept = std::min(input.file.size(), 64 * static_cast<std::size_t>(input.k - 1));
      fake::ChangeFileAtOpen(2, fake::kCoffreFile, input.file.substr(0, kept));
      break;
    }
    case 7: fake::ChangeFileAtOpen(2, fake::kCoffreFile, std::nullopt); break;
    default: break;
  }
}

// The status that a load would leave for each finding, as the check documents it.
uint16_t StatusOfFinding(CheckFault fault) {
  switch (fault) {
    case CheckFault::kNone: return TAB_OK;
    case CheckFault::kLineTooLong: return TAB_ERR_LINE_TOO_LONG;
    case CheckFault::kTooFewTabs:
    case CheckFault::kTooManyTables:
    case CheckFault::kTooManyRows:
    case CheckFault::kPoolFull:
    case CheckFault::kReadError: return TAB_ERR_READ;
    case CheckFault::kTooLarge:
    case CheckFault::kNoChecksumRow:
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch:
    case CheckFault::kFileChanged: return TAB_ERR_CHECKSUM;
    case CheckFault::kCannotOpen: return TAB_ERR_FILE_OPEN;
    case CheckFault::kOutOfMemory: return TAB_ERR_MEMORY;
  }
  std::abort();
}

uint32_t StoredRows(const DictionaryStore& store) {
  uint32_t rows = 0;
  for (uint16_t t = 0; t < store.table_count; ++t) rows += store.directory[t].row_count;
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const VerdictInput input = ReadVerdictInput(data, size);

  // The library.
  test_support::StartFresh();
  fake::InstallDictionaryFile(input.file);
  Script(input, 0);
  uint16_t status = 0xFFFF, table_count = 0;
  char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
  const uint16_t result = KORTAB_VersionTables(&status, version, checksum, &table_count);
  // A load that ran out of memory leaves the status of the file it fell back from.
  const uint16_t source_status = g_source_status.load();
  const uint32_t stored_rows = StoredRows(g_store);
  CHECK(fake::OpenStreamCount() == 0);

  // The check, whose store is an allocation of its own before the loader's first.
  test_support::StartFresh();
  fake::InstallDictionaryFile(input.file);
  Script(input, 1);
  DictionaryCheck check;
  const uint16_t verdict = CheckDictionaryFile(fake::kCoffreFile.c_str(), &check);
  CHECK(verdict == check.status);
  CHECK(StatusOfFinding(check.fault) == check.status);
  CHECK(fake::OpenStreamCount() == 0);
  CHECK(fake::OutstandingAllocations() == 0);

  static const bool trace = std::getenv("KORTAB_FUZZ_TRACE") != nullptr;
  if (trace) {
    std::fprintf(stderr, "library: result %u status %u (source status %u); check: status %u fault %u line %u\n",
                 result, status, source_status, check.status, static_cast<unsigned>(check.fault), check.line);
  }

  if (result == TAB_ERR_MEMORY) {
    // Out of memory while the file was read or verified, and the check with
    // it; or only in the fallback to the built-in text, which the check does
    // not make: it then gives the fault that led there.
    CHECK(input.fault == 1);
    if (source_status == TAB_OK) {
      CHECK(check.fault == CheckFault::kOutOfMemory);
    } else {
      CHECK(check.status == source_status);
    }
  } else {
    CHECK(result == TAB_OK);
    CHECK(check.status == status);
    // What the check read as rows is what the loader stored.
    if (status == TAB_OK) CHECK(check.lines == stored_rows);
  }
  test_support::StartFresh();
  return 0;
}
